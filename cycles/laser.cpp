// Laser cycles: this punch writes nothing for them.
#include "cycles/handlers.h"

#include "host/host_abi.h"

extern "C" {

int handle_laser_line(void) { return HANDLER_GO_ON; }
int handle_laser_arc(void) { return HANDLER_GO_ON; }
int handle_laser_tech_table(void) { return HANDLER_GO_ON; }
}
