// vendra-post: runs a nest file through the plug-in as the CAM host does and
// writes the NC program, whole or not at all.
#include "command_line/command_line.h"
#include "host/host_abi.h"
#include "machine/limits.h"
#include "nest/checks.h"
#include "readback/background_checks.h"
#include "sim/host.h"
#include "nest/nest.h"
#include "platform/platform.h"
#include "picture/plot_program.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace vendra;

namespace {

enum exit_status {
    WRITTEN = 0,
    STOPPED = 1,
    REFUSED = 2,
    NO_PLUGIN = 3,
    NOT_WRITTEN = 4,   // the program was complete but could not be written
};

#ifdef _WIN32
#define PROGRAM_NAME "KORVANEX.exe"
#else
#define PROGRAM_NAME "vendra-post"
#endif
const char program_name[] = PROGRAM_NAME;
const char usage[] = "usage: " PROGRAM_NAME " NEST.json [-o FILE] [options]   (--help for every option)\n";

const char exit_statuses[] =
    "Exit status:\n"
    "  0  the program was written\n"
    "  1  the run stopped: a handler or a message answered with stop, or a block did\n"
    "     not fit in the block buffer\n"
    "  2  the nest was refused, could not be read, or the command line was wrong\n"
    "  3  the plug-in could not be loaded, lacks post_dll_set_pp_vars or left a slot empty\n"
    "  4  the program was complete but could not be written, or its picture (--plot, --svg)\n"
    "     could not\n";

// One line on standard error, whatever the names in it hold: a file name or
// an option may carry a line break or an escape sequence for the terminal.
void say(const std::string &line) { std::cerr << nest::one_line(line) << "\n"; }
void say(const std::string &line, const char *then) { std::cerr << nest::one_line(line) << "\n" << then; }

struct arguments {
    std::vector<std::string> nests;
    std::string output = "-";     // "-": standard output
    std::string out_dir;
    int jobs = 1;
    std::string plugin;
    std::string plot, svg;        // the picture of the program, when asked for
    bool stop_on_message = false, trace = false, strict = false;
    bool no_checks = false;
    // Every option given that is not about several nests, as the command
    // line of one nest's own run.
    std::vector<std::string> per_nest;
};

// Every option of the command, in the order --help lists them. A new option
// is one more line here and a field of `arguments`; the options that only
// make sense for the whole call join `batch_options`, every other one is
// handed on to each nest's own run as it was given.
void add_options(CLI::App &app, arguments &a, std::vector<const CLI::Option *> &batch_options)
{
    batch_options.push_back(
        app.add_option("nest", a.nests, "the nest files to post (JSON, see docs/nest-format.md)")
            ->type_name("NEST.json"));
    batch_options.push_back(
        app.add_option("-o,--output", a.output,
                       "write the program to FILE; - or no -o: standard output")
            ->type_name("FILE"));
    batch_options.push_back(
        app.add_option("--out-dir", a.out_dir,
                       "write the program of each nest A.json to DIR/A.nc (several nests)")
            ->type_name("DIR"));
    batch_options.push_back(
        app.add_option("-j,--jobs", a.jobs, "with --out-dir: run up to N nests at once, 1 to 256 (default 1)")
            ->type_name("N")
            ->check(CLI::Range(1, 256).description("")));
    app.add_option("--plugin", a.plugin,
                   "the plug-in to load (default: the one beside this command)")
        ->type_name("LIBRARY");
    app.add_flag("--stop-on-message", a.stop_on_message,
                 "answer every message of the plug-in with stop (exit 1)");
    app.add_flag("--trace", a.trace,
                 "on standard error, each element as it is run with the blocks it wrote");
    app.add_flag("--strict", a.strict, "refuse the nest on any warning (exit 2)");
    app.add_flag("--no-checks", a.no_checks,
                 "do not read the program back to check it against the sheet, table and clamps");
    app.add_option("--plot", a.plot,
                   "also write the picture of the program: one HTML page that needs nothing else "
                   "(docs/picture.md)")
        ->type_name("FILE.html");
    app.add_option("--svg", a.svg, "also write the picture as a static SVG")->type_name("FILE.svg");
    command_line::add_version_flag(app, program_name);
}

// 1 when the command line is fine, else the one error line is written.
bool parse_arguments(int argc, char **argv, arguments &a, int &exit_code)
{
    CLI::App app{"Posts a nest through the vendra plug-in as the CAM host does: writes the\n"
                 "NC program whole, or nothing at all. Several nests with --out-dir.",
                 program_name};
    command_line::add_help(app, exit_statuses);
    // Unknown options are reported here, in the command's own words.
    app.allow_extras();
    std::vector<const CLI::Option *> batch_options = {app.get_help_ptr()};
    add_options(app, a, batch_options);
    std::string error;
    if (!command_line::parse(app, argc, argv, REFUSED, exit_code, error)) {
        if (!error.empty())
            say(error, usage);
        return false;
    }
    for (const std::string &extra : app.remaining()) {
        if (extra != "--") {
            say("error: unknown option " + extra, usage);
            exit_code = REFUSED;
            return false;
        }
    }
    if (a.nests.empty()) {
        say("error: no nest file given", usage);
        exit_code = REFUSED;
        return false;
    }
    if (a.nests.size() > 1 && a.out_dir.empty()) {
        say("error: several nest files need --out-dir (also given: " + a.nests[1] + ")", usage);
        exit_code = REFUSED;
        return false;
    }
    if (a.nests.size() > 1 && (!a.plot.empty() || !a.svg.empty())) {
        std::cerr << "error: --plot and --svg draw one nest's program\n" << usage;
        exit_code = REFUSED;
        return false;
    }
    if (!a.out_dir.empty() && app.count("--output") > 0) {
        say("error: -o and --out-dir exclude each other", usage);
        exit_code = REFUSED;
        return false;
    }
    for (const CLI::Option *o : app.get_options()) {
        bool batch = false;
        for (const CLI::Option *b : batch_options)
            batch = batch || b == o;
        if (batch || o->count() == 0 || o->get_lnames().empty() || o->get_lnames().front() == "version")
            continue;
        const std::string name = "--" + o->get_lnames().front();
        if (o->get_expected_max() == 0) {
            a.per_nest.insert(a.per_nest.end(), o->count(), name);
        } else {
            for (const std::string &value : o->results())
                a.per_nest.push_back(name + "=" + value);
        }
    }
    return true;
}

// Every refusal at once, as a compiler reports, the first ones in file order.
void report_refusals(const std::string &nest_path, const nest::refusals &refused)
{
    std::string lines;
    for (const nest::refusal &r : refused.first)
        lines += "error: " + nest::describe(nest_path, r) + "\n";
    if (refused.total > refused.first.size())
        lines += "error: " + nest::one_line(nest_path) + ": and " +
                 std::to_string(refused.total - refused.first.size()) + " more\n";
    std::cerr << lines << std::flush;
}

// Refusals that need the whole nest, then the warnings (refusals too under
// --strict). False when the nest is refused.
bool report_checks(const std::string &nest_path, bool strict, const std::string &text,
                   const nest::nest &nest)
{
    nest::refusals refused = nest::nest_refusals(nest, text);
    if (refused.total > 0) {
        report_refusals(nest_path, refused);
        return false;
    }
    std::vector<nest::warning> warnings = nest::nest_warnings(nest);
    for (const std::string &line : nest::warning_lines(nest_path, text, warnings, strict))
        std::cerr << line << "\n";
    return !(strict && !warnings.empty());
}

// DIR/A.nc for A.json (or for A, or A.anything).
std::string program_path(const std::string &out_dir, const std::string &nest)
{
    std::size_t slash = nest.find_last_of("/\\");
    std::string name = slash == std::string::npos ? nest : nest.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    char last = out_dir.empty() ? '/' : out_dir.back();
    return out_dir + (last == '/' || last == '\\' ? "" : "/") + name + ".nc";
}

int post_nest(const arguments &a, const std::string &nest_path, const std::string &output);

// Several nests: each one in a run of its own, because the plug-in keeps
// one static state per loaded library and a new process gives every nest
// the start that a lone run has. Each run's messages are shown together,
// in the order of the nests, every line led by its nest's name; the exit
// status is the highest of them.
int post_nests(const arguments &a)
{
    // 1. One program path per nest, none twice.
    std::vector<std::string> outputs;
    for (std::size_t i = 0; i < a.nests.size(); ++i) {
        outputs.push_back(program_path(a.out_dir, a.nests[i]));
        for (std::size_t j = 0; j < i; ++j) {
            if (outputs[j] == outputs[i]) {
                say("error: " + a.nests[j] + " and " + a.nests[i] + " would both write " + outputs[i]);
                return REFUSED;
            }
        }
    }
    std::error_code failed;
    if (!std::filesystem::is_directory(a.out_dir, failed)) {
        say("error: cannot write to " + a.out_dir + ": " +
            (std::filesystem::exists(a.out_dir, failed) ? "it is not a folder" : "the folder does not exist"));
        return NOT_WRITTEN;
    }
    if (a.nests.size() == 1)
        return post_nest(a, a.nests.front(), outputs.front());

    // 2. Up to a.jobs runs at once; each one's lines when it and every nest
    //    before it are done.
    struct job {
        bool done = false;
        int status = 0;
        std::string errors;
    };
    std::vector<job> jobs(a.nests.size());
    std::vector<platform::process> running;
    std::vector<std::size_t> running_nest;
    std::size_t next = 0, shown = 0;
    int worst = WRITTEN;
    const std::string self = platform::self_path();
    while (shown < jobs.size()) {
        while (next < jobs.size() && running.size() < static_cast<std::size_t>(a.jobs)) {
            // The nest after "--": a file named like an option stays a file.
            std::vector<std::string> args = {self, "--output=" + outputs[next]};
            args.insert(args.end(), a.per_nest.begin(), a.per_nest.end());
            args.push_back("--");
            args.push_back(a.nests[next]);
            platform::process p;
            std::string why;
            if (platform::start_process(args, p, why)) {
                running.push_back(p);
                running_nest.push_back(next);
            } else {
                jobs[next] = {true, NOT_WRITTEN, nest::one_line("error: cannot run " + self + ": " + why) + "\n"};
            }
            ++next;
        }
        if (!running.empty()) {
            int status = 0, signal = 0;
            std::string errors;
            std::size_t at = platform::wait_any(running, status, signal, errors);
            if (status < 0) {
                errors += "error: the run ended by signal " + std::to_string(signal) + "\n";
                status = STOPPED;
            }
            jobs[running_nest[at]] = {true, status, errors};
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(at));
            running_nest.erase(running_nest.begin() + static_cast<std::ptrdiff_t>(at));
        }
        for (; shown < jobs.size() && jobs[shown].done; ++shown) {
            const job &j = jobs[shown];
            std::size_t from = 0;
            while (from < j.errors.size()) {
                std::size_t end = j.errors.find('\n', from);
                end = end == std::string::npos ? j.errors.size() : end + 1;
                std::cerr << nest::one_line(a.nests[shown]) << ": " << j.errors.substr(from, end - from);
                if (j.errors[end - 1] != '\n')
                    std::cerr << '\n';
                from = end;
            }
            worst = std::max(worst, j.status);
        }
    }
    std::cerr << std::flush;
    return worst;
}

// One nest, in this process: its program to `output` ("-": standard output).
int post_nest(const arguments &a, const std::string &nest_path, const std::string &output)
{
    const bool to_stdout = output == "-";

    // 1. The nest, read and checked before anything is loaded. A nest that
    //    needs more memory than there is cannot be read: refused like one.
    //    Its text goes once it is read: the nest's records hold all the
    //    run needs.
    std::string why;
    nest::nest nest;
    try {
        std::string text;
        if (!platform::read_file(nest_path, text, why, machine::MAX_NEST_BYTES)) {
            say("error: cannot read " + nest_path + ": " + why);
            return REFUSED;
        }
        nest::refusals refused;
        if (!nest::read_nest(text, nest, refused)) {
            report_refusals(nest_path, refused);
            return REFUSED;
        }
        if (!report_checks(nest_path, a.strict, text, nest))
            return REFUSED;
    } catch (const std::bad_alloc &) {
        say("error: cannot read " + nest_path + ": out of memory");
        return REFUSED;
    }

    // 2. Where the program goes, checked before the run: never the nest itself.
    if (!to_stdout && platform::same_file(nest_path, output)) {
        say("error: the output " + output + " is the nest file " + nest_path + " itself");
        return REFUSED;
    }
    if (picture::picture_paths_clash(a.plot, a.svg, {nest_path, output}, why)) {
        std::cerr << "error: " << why << "\n";
        return REFUSED;
    }
    platform::output out;
    if (!out.open(output, why)) {
        say("error: cannot write " + output + ": " + why);
        return NOT_WRITTEN;
    }

    // 3. The plug-in, loaded the way the CAM host loads it.
    std::string plugin = a.plugin.empty() ? platform::default_plugin_path() : a.plugin;
    void *library = platform::open_library(plugin, why);
    if (!library) {
        say("error: cannot load the plug-in " + plugin + ": " + why);
        return NO_PLUGIN;
    }
    void *entry = platform::find_function(library, "post_dll_set_pp_vars");
    if (!entry) {
        say("error: the plug-in " + plugin + " lacks post_dll_set_pp_vars");
        return NO_PLUGIN;
    }
    void (*set_pp_vars)(void);
    std::memcpy(&set_pp_vars, &entry, sizeof set_pp_vars);
    sim::clear_slots();
    set_pp_vars();
    std::vector<std::string> empty = sim::empty_slots();
    if (!empty.empty()) {
        say("error: the plug-in " + plugin + " left " + std::to_string(empty.size()) +
            " slot(s) empty, the first " + empty.front());
        return NO_PLUGIN;
    }

    // 4. The run, its program streamed into the output as it is written.
    // The program is read back as it goes out, by the checks of vendra-view
    // on a thread of their own; for a picture its text is kept too.
    const bool plotting = !a.plot.empty() || !a.svg.empty();
    std::string written;
    struct output_sink : sim::program_sink {
        platform::output &out;
        readback::background_checks *checks;
        std::string *kept;
        output_sink(platform::output &o, readback::background_checks *c, std::string *k)
            : out(o), checks(c), kept(k) {}
        void write(const char *data, std::size_t size) override
        {
            out.write(data, size);
            if (checks)
                checks->feed(data, size);
            if (kept)
                kept->append(data, size);
        }
    };
    std::unique_ptr<readback::background_checks> checks;
    if (!a.no_checks)
        checks.reset(new readback::background_checks(nest));
    output_sink sink(out, checks.get(), plotting ? &written : nullptr);
    sim::host_options options;
    options.program = &sink;
    options.stop_on_message = a.stop_on_message;
    options.trace = a.trace;
    if (a.trace) {
        std::string version = platform::library_version(library);
        say("trace: " + command_line::version_text(program_name) + ", plug-in " + plugin +
            (version.empty() ? "" : " version " + version));
    }
    sim::install_nest(nest, options);
    sim::run_result result = sim::run_program();
    if (result.stopped) {
        say(result.reason);
        return STOPPED;
    }

    // 5. Its warnings before it goes out; with --strict they refuse it.
    if (checks) {
        std::vector<std::string> lines = checks->finish(to_stdout ? std::string("(standard output)") : output);
        for (const std::string &line : lines)
            say(a.strict ? "error" + line.substr(7) + " (--strict)" : line);
        if (a.strict && !lines.empty())
            return REFUSED;
    }

    // 6. The program, whole: a write failure is sticky and commit reports it.
    if (!out.commit(why)) {
        say("error: cannot write " + (to_stdout ? std::string("the program to standard output") : output) +
            ": " + why);
        return NOT_WRITTEN;
    }

    // 7. The picture of the program as it reads back.
    if (plotting) {
        if (!picture::plot_posted(written, to_stdout ? nest_path : output, nest, a.plot, a.svg, why)) {
            say("error: " + why);
            return NOT_WRITTEN;
        }
    }
    return WRITTEN;
}

int run(int argc, char **argv)
{
    arguments a;
    int exit_code = WRITTEN;
    if (!parse_arguments(argc, argv, a, exit_code))
        return exit_code;
    if (!a.out_dir.empty())
        return post_nests(a);
    return post_nest(a, a.nests.front(), a.output);
}

}

int main(int argc, char **argv)
{
    platform::hold_standard_streams();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::cerr << "error: out of memory\n";
        return STOPPED;
    }
}
