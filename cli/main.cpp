// vendra-post: runs a nest file through the plug-in as the CAM host does and
// writes the NC program, whole or not at all.
#include "host/host_abi.h"
#include "sim/checks.h"
#include "sim/host.h"
#include "sim/nest.h"
#include "sim/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

enum exit_status {
    WRITTEN = 0,
    STOPPED = 1,
    REFUSED = 2,
    NO_PLUGIN = 3,
    NOT_WRITTEN = 4,   // the program was complete but could not be written
};

const char usage[] =
    "usage: vendra-post NEST.json [-o FILE] [--plugin LIBRARY] [--stop-on-message] [--trace] [--strict]\n";

struct arguments {
    std::string nest, output, plugin;
    bool has_output = false, stop_on_message = false, trace = false, strict = false;
};

bool parse_arguments(int argc, char **argv, arguments &a)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-o" || arg == "--plugin") {
            if (i + 1 >= argc) {
                std::cerr << "error: " << arg << " needs a value\n" << usage;
                return false;
            }
            (arg == "-o" ? a.output : a.plugin) = argv[++i];
            a.has_output = a.has_output || arg == "-o";
        } else if (arg == "--stop-on-message") {
            a.stop_on_message = true;
        } else if (arg == "--trace") {
            a.trace = true;
        } else if (arg == "--strict") {
            a.strict = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << usage;
            std::exit(0);
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::cerr << "error: unknown option " << arg << "\n" << usage;
            return false;
        } else if (a.nest.empty()) {
            a.nest = arg;
        } else {
            std::cerr << "error: one nest file only (also given: " << arg << ")\n" << usage;
            return false;
        }
    }
    if (a.nest.empty()) {
        std::cerr << "error: no nest file given\n" << usage;
        return false;
    }
    return true;
}

// Refusals that need the whole nest, then the warnings (refusals too under
// --strict). False when the nest is refused.
bool report_checks(const arguments &a, const std::string &text, const sim::nest &nest)
{
    const std::size_t shown = 20;
    std::vector<sim::refusal> refusals = sim::nest_refusals(nest, text);
    for (std::size_t i = 0; i < refusals.size() && i < shown; ++i)
        std::cerr << "error: " << sim::describe(a.nest, refusals[i]) << "\n";
    if (refusals.size() > shown)
        std::cerr << "error: " << a.nest << ": and " << refusals.size() - shown << " more\n";
    if (!refusals.empty())
        return false;
    std::vector<sim::warning> warnings = sim::nest_warnings(nest);
    for (const std::string &line : sim::warning_lines(a.nest, text, warnings, a.strict))
        std::cerr << line << "\n";
    return !(a.strict && !warnings.empty());
}

int run(int argc, char **argv)
{
    arguments a;
    if (!parse_arguments(argc, argv, a))
        return REFUSED;

    // 1. The nest, read and checked before anything is loaded.
    std::string text, why;
    if (!platform::read_file(a.nest, text, why)) {
        std::cerr << "error: cannot read " << a.nest << ": " << why << "\n";
        return REFUSED;
    }
    sim::nest nest;
    sim::refusal refusal;
    if (!sim::read_nest(text, nest, refusal)) {
        std::cerr << "error: " << sim::describe(a.nest, refusal) << "\n";
        return REFUSED;
    }
    if (!report_checks(a, text, nest))
        return REFUSED;

    // 2. The plug-in, loaded the way the CAM host loads it.
    std::string plugin = a.plugin.empty() ? platform::default_plugin_path() : a.plugin;
    void *library = platform::open_library(plugin, why);
    if (!library) {
        std::cerr << "error: cannot load the plug-in " << plugin << ": " << why << "\n";
        return NO_PLUGIN;
    }
    void *entry = platform::find_function(library, "post_dll_set_pp_vars");
    if (!entry) {
        std::cerr << "error: the plug-in " << plugin << " lacks post_dll_set_pp_vars\n";
        return NO_PLUGIN;
    }
    void (*set_pp_vars)(void);
    std::memcpy(&set_pp_vars, &entry, sizeof set_pp_vars);
    sim::clear_slots();
    set_pp_vars();
    std::vector<std::string> empty = sim::empty_slots();
    if (!empty.empty()) {
        std::cerr << "error: the plug-in " << plugin << " left " << empty.size()
                  << " slot(s) empty, the first " << empty.front() << "\n";
        return NO_PLUGIN;
    }

    // 3. The run.
    sim::host_options options;
    options.stop_on_message = a.stop_on_message;
    options.trace = a.trace;
    sim::install_nest(nest, options);
    sim::run_result result = sim::run_program();
    if (result.stopped) {
        std::cerr << result.reason << "\n";
        return STOPPED;
    }

    // 4. The program, whole.
    const std::string &program = sim::state().program;
    if (a.has_output) {
        if (!platform::replace_file(a.output, program, why)) {
            std::cerr << "error: cannot write " << a.output << ": " << why << "\n";
            return NOT_WRITTEN;
        }
        return WRITTEN;
    }
    platform::binary_stdout();
    if (std::fwrite(program.data(), 1, program.size(), stdout) != program.size() ||
        std::fflush(stdout) != 0) {
        std::cerr << "error: cannot write the program to standard output\n";
        return NOT_WRITTEN;
    }
    return WRITTEN;
}

}

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::cerr << "error: out of memory\n";
        return STOPPED;
    }
}
