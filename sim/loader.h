// The plug-in loaded the way the CAM host loads it: the library opened with
// every symbol bound now, its entry point called, every slot filled.
#ifndef VENDRA_SIM_LOADER_H
#define VENDRA_SIM_LOADER_H

#include "diagnostics/report.h"

#include <string>

namespace vendra::sim {

// The opened library, ready to run; null, said on `r`, when it cannot be
// opened, lacks post_dll_set_pp_vars or leaves a slot empty.
void *load_plugin(const std::string &path, diagnostics::report &r);

}

#endif
