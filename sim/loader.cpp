#include "sim/loader.h"

#include "platform/platform.h"
#include "sim/host.h"

#include <cstring>
#include <vector>

namespace vendra::sim {

void *load_plugin(const std::string &path, diagnostics::report &r)
{
    std::string why;
    void *library = platform::open_library(path, why);
    if (!library) {
        r.say<diagnostics::kind::plugin_not_loaded>(path, why);
        return nullptr;
    }
    void *entry = platform::find_function(library, "post_dll_set_pp_vars");
    if (!entry) {
        r.say<diagnostics::kind::plugin_lacks_entry>(path);
        return nullptr;
    }
    void (*set_pp_vars)(void);
    std::memcpy(&set_pp_vars, &entry, sizeof set_pp_vars);
    clear_slots();
    set_pp_vars();
    std::vector<std::string> empty = empty_slots();
    if (!empty.empty()) {
        r.say<diagnostics::kind::plugin_slot_empty>(path, empty.size(), empty.front());
        return nullptr;
    }
    return library;
}

}
