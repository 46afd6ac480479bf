#include "sim/loader.h"

#include "platform/platform.h"
#include "sim/host.h"

#include <cstring>
#include <vector>

namespace vendra::sim {

void *load_plugin(const std::string &path, std::string &error)
{
    std::string why;
    void *library = platform::open_library(path, why);
    if (!library) {
        error = "cannot load the plug-in " + path + ": " + why;
        return nullptr;
    }
    void *entry = platform::find_function(library, "post_dll_set_pp_vars");
    if (!entry) {
        error = "the plug-in " + path + " lacks post_dll_set_pp_vars";
        return nullptr;
    }
    void (*set_pp_vars)(void);
    std::memcpy(&set_pp_vars, &entry, sizeof set_pp_vars);
    clear_slots();
    set_pp_vars();
    std::vector<std::string> empty = empty_slots();
    if (!empty.empty()) {
        error = "the plug-in " + path + " left " + std::to_string(empty.size()) + " slot(s) empty, the first " +
                empty.front();
        return nullptr;
    }
    return library;
}

}
