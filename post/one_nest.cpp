// One nest from its file to its program, step by step; each step says what
// went wrong itself and gives the exit status, WRITTEN to go on.
#include "post/post.h"

#include "machine/limits.h"
#include "nest/checks.h"
#include "nest/nest.h"
#include "picture/plot_program.h"
#include "picture/setup_sheet.h"
#include "platform/platform.h"
#include "readback/background_checks.h"
#include "sim/host.h"
#include "sim/loader.h"

#include <cstddef>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace vendra::post {

void say(const std::string &line) { std::cerr << nest::one_line(line) << "\n"; }

namespace {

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
    std::map<nest::warning_kind, std::size_t> more;
    std::vector<nest::warning> warnings = nest::nest_warnings(nest, nest::MAX_WARNING_LINES, more);
    for (const std::string &line : nest::warning_lines(nest_path, text, warnings, strict, more))
        std::cerr << line << "\n";
    return !(strict && !warnings.empty());
}

// The nest, read and checked before anything is loaded. A nest that needs
// more memory than there is cannot be read: refused like one. Its text goes
// once it is read: the nest's records hold all the run needs.
int read_checked_nest(const std::string &nest_path, bool strict, nest::nest &nest)
{
    try {
        std::string text, why;
        if (!platform::read_file(nest_path, text, why, machine::MAX_NEST_BYTES)) {
            say("error: cannot read " + nest_path + ": " + why);
            return REFUSED;
        }
        nest::refusals refused;
        if (!nest::read_nest(text, nest, refused)) {
            report_refusals(nest_path, refused);
            return REFUSED;
        }
        if (!report_checks(nest_path, strict, text, nest))
            return REFUSED;
    } catch (const std::bad_alloc &) {
        say("error: cannot read " + nest_path + ": out of memory");
        return REFUSED;
    }
    return WRITTEN;
}

// Where the program and its picture go, checked before the run: never the
// nest itself.
int open_output(const options &a, const std::string &nest_path, const std::string &output,
                platform::output &out)
{
    std::string why;
    if (output != "-" && platform::same_file(nest_path, output)) {
        say("error: the output " + output + " is the nest file " + nest_path + " itself");
        return REFUSED;
    }
    if (picture::picture_paths_clash(a.plot, a.svg, {nest_path, output}, why) ||
        picture::setup_sheet_path_clashes(a.setup_sheet, {nest_path, output, a.plot, a.svg}, why)) {
        std::cerr << "error: " << why << "\n";
        return REFUSED;
    }
    if (!out.open(output, why)) {
        say("error: cannot write " + output + ": " + why);
        return NOT_WRITTEN;
    }
    return WRITTEN;
}

// The program on its way out: into the output, to the read-back checks on
// their own thread, and kept whole only for a picture.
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

// The run through the loaded plug-in, its program streamed into the sink.
int run_plugin(const options &a, const nest::nest &nest, void *library, const std::string &plugin,
               output_sink &sink)
{
    sim::host_options host;
    host.program = &sink;
    host.stop_on_message = a.stop_on_message;
    host.trace = a.trace;
    if (a.trace) {
        std::string version = platform::library_version(library);
        say("trace: " + a.version + ", plug-in " + plugin + (version.empty() ? "" : " version " + version));
    }
    sim::install_nest(nest, host);
    sim::run_result result = sim::run_program();
    if (result.stopped) {
        say(result.reason);
        return STOPPED;
    }
    return WRITTEN;
}

// The read-back checks' warnings before the program goes out; with --strict
// they refuse it.
int report_read_back(const options &a, readback::background_checks &checks, const std::string &output)
{
    std::vector<std::string> lines = checks.finish(output == "-" ? std::string("(standard output)") : output);
    for (const std::string &line : lines)
        say(a.strict ? "error" + line.substr(7) + " (--strict)" : line);
    return a.strict && !lines.empty() ? REFUSED : WRITTEN;
}

// The picture and the setup sheet of the program as it reads back, once the
// program is written: one that cannot be had, for want of memory too, is one
// not written.
int draw_posted(const options &a, std::string &program, const std::string &name, const nest::nest &nest)
{
    std::string why, clipped;
    bool drawn = false;
    try {
        drawn = picture::plot_posted(program, name, nest, a.plot, a.svg, why, &clipped, a.setup_sheet);
    } catch (const std::bad_alloc &) {
        std::string().swap(program);
        why = "cannot draw the picture of " + name + ": out of memory";
    }
    if (!drawn) {
        say("error: " + why);
        return NOT_WRITTEN;
    }
    if (!clipped.empty())
        say("warning: " + name + ": the picture: " + clipped);
    return WRITTEN;
}

}

int post_nest(const options &a, const std::string &nest_path, const std::string &output)
{
    const bool to_stdout = output == "-";
    nest::nest nest;
    int status = read_checked_nest(nest_path, a.strict, nest);
    if (status != WRITTEN)
        return status;
    platform::output out;
    if ((status = open_output(a, nest_path, output, out)) != WRITTEN)
        return status;

    std::string plugin = a.plugin.empty() ? platform::default_plugin_path() : a.plugin;
    std::string why;
    void *library = sim::load_plugin(plugin, why);
    if (!library) {
        say("error: " + why);
        return NO_PLUGIN;
    }

    // The program is read back as it goes out; for a picture or a setup
    // sheet its text is kept too.
    const bool plotting = !a.plot.empty() || !a.svg.empty() || !a.setup_sheet.empty();
    std::string written;
    std::unique_ptr<readback::background_checks> checks;
    if (!a.no_checks)
        checks.reset(new readback::background_checks(nest));
    output_sink sink(out, checks.get(), plotting ? &written : nullptr);
    if ((status = run_plugin(a, nest, library, plugin, sink)) != WRITTEN)
        return status;
    if (checks && (status = report_read_back(a, *checks, output)) != WRITTEN)
        return status;

    // The program, whole: a write failure is sticky and commit reports it.
    if (!out.commit(why)) {
        say("error: cannot write " + (to_stdout ? std::string("the program to standard output") : output) +
            ": " + why);
        return NOT_WRITTEN;
    }
    // What it makes the machine do and how long it runs, on standard error:
    // standard output may be the program itself.
    if (checks)
        if (const readback::estimate *e = checks->estimated())
            say(readback::estimate_line(to_stdout ? std::string("(standard output)") : output, *e));
    return plotting ? draw_posted(a, written, to_stdout ? nest_path : output, nest) : WRITTEN;
}

}
