// Every host variable and slot of the host interface, defined once for all the
// hosts this project builds (the simulated host, the test hosts, the probe),
// from the lists in host/slots.h and host/variables.h. Each takes its type
// from its declaration in host/host_abi.h.
#include "host/host_variables.h"

#include "host/host_abi.h"
#include "host/slots.h"

extern "C" {
#define VENDRA_DEFINE_SLOT(name) decltype(pp_##name) pp_##name = nullptr;
VENDRA_SLOTS(VENDRA_DEFINE_SLOT)
#undef VENDRA_DEFINE_SLOT

struct host_tool_library {
    int unused;
};
struct host_list {
    int unused;
};

#define VENDRA_DEFINE_SCALAR(type, name) type name;
#define VENDRA_DEFINE_TABLE(type, name, bound, count) type name[count];
#define VENDRA_DEFINE_OPAQUE(type, name) struct type name;
VENDRA_HOST_SCALARS(VENDRA_DEFINE_SCALAR)
VENDRA_HOST_TABLES(VENDRA_DEFINE_TABLE)
VENDRA_HOST_OPAQUE(VENDRA_DEFINE_OPAQUE)
#undef VENDRA_DEFINE_SCALAR
#undef VENDRA_DEFINE_TABLE
#undef VENDRA_DEFINE_OPAQUE
}
