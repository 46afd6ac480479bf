// One nest from its file to its program, step by step; each step says what
// went wrong itself, on the report that keeps the exit status, and answers
// whether to go on.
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
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace vendra::post {
namespace {

using diagnostics::kind;

// Refusals that need the whole nest, then the warnings (refusals too under
// --strict). False when the nest is refused.
bool check_nest(diagnostics::report &r, const std::string &nest_path, const std::string &text, const nest::nest &nest)
{
    nest::refusals refused = nest::nest_refusals(nest, text);
    if (refused.total > 0) {
        nest::say_refusals(r, nest_path, refused);
        return false;
    }
    std::map<nest::warning_kind, std::size_t> more;
    std::vector<nest::warning> warnings =
        nest::nest_warnings(nest, diagnostics::info(diagnostics::kind::nest_warning).cap, more);
    nest::say_warnings(r, nest_path, text, warnings, more, &nest.places);
    return !r.errored();
}

// The nest, read and checked before anything is loaded. A nest that needs
// more memory than there is cannot be read: refused like one. Its text goes
// once it is read: the nest's records hold all the run needs.
bool read_checked_nest(diagnostics::report &r, const std::string &nest_path, nest::nest &nest)
{
    try {
        std::string text, why;
        if (!platform::read_file(nest_path, text, why, machine::MAX_NEST_BYTES)) {
            r.say<kind::cannot_read>(nest_path, why);
            return false;
        }
        return nest::read_nest(r, nest_path, text, nest) && check_nest(r, nest_path, text, nest);
    } catch (const std::bad_alloc &) {
        r.say<kind::cannot_read>(nest_path, "out of memory");
        return false;
    }
}

// Where the program and its picture go, checked before the run: never the
// nest itself.
bool open_output(const options &a, diagnostics::report &r, const std::string &nest_path, const std::string &output,
                 platform::output &out)
{
    std::string why;
    if (output != "-" && platform::same_file(nest_path, output)) r.say<kind::output_is_nest>(output, nest_path);
    else if (picture::picture_paths_clash(a.plot, a.svg, {nest_path, output}, why) ||
             picture::setup_sheet_path_clashes(a.setup_sheet, {nest_path, output, a.plot, a.svg}, why))
        r.say<kind::picture_paths>(why);
    else if (!out.open(output, why)) r.say<kind::cannot_write>(output, why);
    return !r.errored();
}

// The program on its way out: into the output, to the read-back checks on
// their own thread, and kept whole only for a picture.
struct output_sink : sim::program_sink {
    platform::output &out;
    readback::background_checks *checks;
    std::string *kept;
    output_sink(platform::output &o, readback::background_checks *c, std::string *k) : out(o), checks(c), kept(k) {}
    void write(const char *data, std::size_t size) override
    {
        out.write(data, size);
        if (checks) checks->feed(data, size);
        if (kept) kept->append(data, size);
    }
};

// The run through the loaded plug-in, its program streamed into the sink.
bool run_plugin(const options &a, diagnostics::report &r, const nest::nest &nest, void *library,
                const std::string &plugin, output_sink &sink)
{
    sim::host_options host;
    host.program = &sink;
    host.stop_on_message = a.stop_on_message;
    host.trace = a.trace;
    if (a.trace) {
        std::string version = platform::library_version(library);
        r.say<kind::trace>(a.version + ", plug-in " + plugin + (version.empty() ? "" : " version " + version));
    }
    sim::install_nest(nest, host);
    sim::run_result result = sim::run_program();
    if (result.stopped) r.say<kind::run_stopped>(result.reason);
    return !result.stopped;
}

// The picture and the setup sheet of the program as it reads back, once the
// program is written: one that cannot be had, for want of memory too, is one
// not written.
void draw_posted(const options &a, diagnostics::report &r, std::string &program, const std::string &name,
                 const nest::nest &nest)
{
    std::string why, clipped;
    bool drawn = false;
    try {
        drawn = picture::plot_posted(program, name, nest, a.plot, a.svg, why, &clipped, a.setup_sheet);
    } catch (const std::bad_alloc &) {
        std::string().swap(program);
        why = "cannot draw the picture of " + name + ": out of memory";
    }
    if (!drawn) r.say<kind::picture_not_written>(why);
    else if (!clipped.empty()) r.say_at<kind::posted_picture_clipped>({name, 0, 0, {}}, clipped);
}

}

int post_nest(const options &a, diagnostics::report &r, const std::string &nest_path, const std::string &output)
{
    const bool to_stdout = output == "-";
    nest::nest nest;
    platform::output out;
    if (!read_checked_nest(r, nest_path, nest) || !open_output(a, r, nest_path, output, out)) return r.exit_code();
    std::string plugin = a.plugin.empty() ? platform::default_plugin_path() : a.plugin;
    void *library = sim::load_plugin(plugin, r);
    if (!library) return r.exit_code();

    // The program is read back as it goes out; for a picture or a setup
    // sheet its text is kept too.
    const bool plotting = !a.plot.empty() || !a.svg.empty() || !a.setup_sheet.empty();
    std::string written;
    std::unique_ptr<readback::background_checks> checks;
    if (!a.no_checks) checks.reset(new readback::background_checks(nest));
    output_sink sink(out, checks.get(), plotting ? &written : nullptr);
    if (!run_plugin(a, r, nest, library, plugin, sink)) return r.exit_code();
    // The read-back's warnings before the program goes out; with --strict
    // they refuse it.
    if (checks) {
        checks->finish(r, to_stdout ? std::string("(standard output)") : output);
        if (r.errored()) return r.exit_code();
    }

    // The program, whole: a write failure is sticky and commit reports it.
    std::string why;
    if (!out.commit(why)) {
        r.say<kind::cannot_write>(to_stdout ? std::string("the program to standard output") : output, why);
        return r.exit_code();
    }
    // What it makes the machine do and how long it runs, on standard error:
    // standard output may be the program itself.
    if (checks)
        if (const readback::estimate *e = checks->estimated())
            r.say<kind::estimate>(readback::estimate_line(to_stdout ? std::string("(standard output)") : output, *e));
    if (plotting) draw_posted(a, r, written, to_stdout ? nest_path : output, nest);
    return r.exit_code();
}

}
