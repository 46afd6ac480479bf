// vendra-post: runs a nest file through the plug-in as the CAM host does and
// writes the NC program, whole or not at all.
#include "cli/command_line.h"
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

// A nest file is read up to this and refused past it: no real nest comes
// near, and a device or an endless pipe given as the nest ends here.
const std::size_t MAX_NEST_BYTES = std::size_t(256) << 20;

const char program_name[] = "vendra-post";
const char usage[] = "usage: vendra-post NEST.json [-o FILE] [options]   (--help for every option)\n";

const char exit_statuses[] =
    "Exit status:\n"
    "  0  the program was written\n"
    "  1  the run stopped: a handler or a message answered with stop, or a block did\n"
    "     not fit in the block buffer\n"
    "  2  the nest was refused, could not be read, or the command line was wrong\n"
    "  3  the plug-in could not be loaded, lacks post_dll_set_pp_vars or left a slot empty\n"
    "  4  the program was complete but could not be written\n";

struct arguments {
    std::vector<std::string> nests;
    std::string output = "-";     // "-": standard output
    std::string plugin;
    bool stop_on_message = false, trace = false, strict = false;
};

// Every option of the command, in the order --help lists them. A new option
// is one more line here and a field of `arguments`.
void add_options(CLI::App &app, arguments &a)
{
    app.add_option("nest", a.nests, "the nest file to post (JSON, see docs/nest-format.md)")
        ->type_name("NEST.json");
    app.add_option("-o,--output", a.output,
                   "write the program to FILE; - or no -o: standard output")
        ->type_name("FILE");
    app.add_option("--plugin", a.plugin,
                   "the plug-in to load (default: the one beside this command)")
        ->type_name("LIBRARY");
    app.add_flag("--stop-on-message", a.stop_on_message,
                 "answer every message of the plug-in with stop (exit 1)");
    app.add_flag("--trace", a.trace,
                 "on standard error, each element as it is run with the blocks it wrote");
    app.add_flag("--strict", a.strict, "refuse the nest on any warning (exit 2)");
    cli::add_version_flag(app, program_name);
}

// 1 when the command line is fine, else the one error line is written.
bool parse_arguments(int argc, char **argv, arguments &a, int &exit_code)
{
    CLI::App app{"Posts a nest through the vendra plug-in as the CAM host does: writes the\n"
                 "NC program whole, or nothing at all.",
                 program_name};
    app.set_help_flag("-h,--help", "print this help with the exit statuses, then exit");
    app.footer(exit_statuses);
    app.get_formatter()->column_width(26);
    // Unknown options are reported here, in the command's own words.
    app.allow_extras();
    add_options(app, a);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        exit_code = app.exit(e);
        return false;
    } catch (const CLI::CallForVersion &e) {
        exit_code = app.exit(e);
        return false;
    } catch (const CLI::ParseError &e) {
        std::cerr << cli::describe(e, argc, argv) << "\n" << usage;
        exit_code = REFUSED;
        return false;
    }
    for (const std::string &extra : app.remaining()) {
        if (extra != "--") {
            std::cerr << "error: unknown option " << extra << "\n" << usage;
            exit_code = REFUSED;
            return false;
        }
    }
    if (a.nests.empty()) {
        std::cerr << "error: no nest file given\n" << usage;
        exit_code = REFUSED;
        return false;
    }
    if (a.nests.size() > 1) {
        std::cerr << "error: one nest file only (also given: " << a.nests[1] << ")\n" << usage;
        exit_code = REFUSED;
        return false;
    }
    return true;
}

// Refusals that need the whole nest, then the warnings (refusals too under
// --strict). False when the nest is refused.
bool report_checks(const std::string &nest_path, bool strict, const std::string &text,
                   const sim::nest &nest)
{
    const std::size_t shown = 20;
    std::vector<sim::refusal> refusals = sim::nest_refusals(nest, text);
    for (std::size_t i = 0; i < refusals.size() && i < shown; ++i)
        std::cerr << "error: " << sim::describe(nest_path, refusals[i]) << "\n";
    if (refusals.size() > shown)
        std::cerr << "error: " << nest_path << ": and " << refusals.size() - shown << " more\n";
    if (!refusals.empty())
        return false;
    std::vector<sim::warning> warnings = sim::nest_warnings(nest);
    for (const std::string &line : sim::warning_lines(nest_path, text, warnings, strict))
        std::cerr << line << "\n";
    return !(strict && !warnings.empty());
}

int run(int argc, char **argv)
{
    arguments a;
    int exit_code = WRITTEN;
    if (!parse_arguments(argc, argv, a, exit_code))
        return exit_code;
    const std::string &nest_path = a.nests.front();
    const bool to_stdout = a.output == "-";

    // 1. The nest, read and checked before anything is loaded.
    std::string text, why;
    if (!platform::read_file(nest_path, text, why, MAX_NEST_BYTES)) {
        std::cerr << "error: cannot read " << nest_path << ": " << why << "\n";
        return REFUSED;
    }
    sim::nest nest;
    sim::refusal refusal;
    if (!sim::read_nest(text, nest, refusal)) {
        std::cerr << "error: " << sim::describe(nest_path, refusal) << "\n";
        return REFUSED;
    }
    if (!report_checks(nest_path, a.strict, text, nest))
        return REFUSED;

    // 2. Where the program goes, checked before the run: never the nest itself.
    if (!to_stdout && platform::same_file(nest_path, a.output)) {
        std::cerr << "error: the output " << a.output << " is the nest file " << nest_path
                  << " itself\n";
        return REFUSED;
    }
    platform::output out;
    if (!out.open(a.output, why)) {
        std::cerr << "error: cannot write " << a.output << ": " << why << "\n";
        return NOT_WRITTEN;
    }

    // 3. The plug-in, loaded the way the CAM host loads it.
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

    // 4. The run.
    sim::host_options options;
    options.stop_on_message = a.stop_on_message;
    options.trace = a.trace;
    if (a.trace)
        std::cerr << "trace: " << cli::version_text(program_name) << ", plug-in " << plugin << "\n";
    sim::install_nest(nest, options);
    sim::run_result result = sim::run_program();
    if (result.stopped) {
        std::cerr << result.reason << "\n";
        return STOPPED;
    }

    // 5. The program, whole.
    out.write(sim::state().program);   // a failure is sticky: commit reports it
    if (!out.commit(why)) {
        std::cerr << "error: cannot write "
                  << (to_stdout ? std::string("the program to standard output") : a.output) << ": "
                  << why << "\n";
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
