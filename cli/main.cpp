// vendra-post: runs a nest file through the plug-in as the CAM host does and
// writes the NC program, whole or not at all. Here only its command line;
// the posting is post/'s.
#include "command_line/command_line.h"
#include "diagnostics/report.h"
#include "platform/platform.h"
#include "post/post.h"

#include <iostream>
#include <string>
#include <vector>

using namespace vendra;
using namespace vendra::post;

namespace {

using diagnostics::kind;

#ifdef _WIN32
#define PROGRAM_NAME "KORVANEX.exe"
#else
#define PROGRAM_NAME "vendra-post"
#endif
const char program_name[] = PROGRAM_NAME;
const char usage[] = "usage: " PROGRAM_NAME " NEST.json [-o FILE] [options]   (--help for every option)\n";

// Every option of the command, in the order --help lists them. A new option
// is one more line here and a field of post::options; the options that only
// make sense for the whole call join `batch_options`, every other one is
// handed on to each nest's own run as it was given.
void add_options(CLI::App &app, options &a, std::vector<const CLI::Option *> &batch_options)
{
    batch_options.push_back(app.add_option("nest", a.nests, "the nest files to post (JSON, see docs/nest-format.md)")
                                ->type_name("NEST.json"));
    batch_options.push_back(
        app.add_option("-o,--output", a.output, "write the program to FILE; - or no -o: standard output")
            ->type_name("FILE"));
    batch_options.push_back(
        app.add_option("--out-dir", a.out_dir, "write the program of each nest A.json to DIR/A.nc (several nests)")
            ->type_name("DIR"));
    batch_options.push_back(
        app.add_option("-j,--jobs", a.jobs, "with --out-dir: run up to N nests at once, 1 to 256 (default 1)")
            ->type_name("N")
            ->check(CLI::Range(1, 256).description("")));
    app.add_option("--plugin", a.plugin, "the plug-in to load (default: the one beside this command)")
        ->type_name("LIBRARY");
    app.add_flag("--stop-on-message", a.stop_on_message, "answer every message of the plug-in with stop (exit 1)");
    app.add_flag("--trace", a.trace, "on standard error, each element as it is run with the blocks it wrote");
    app.add_flag("--strict", a.strict, "refuse the nest on any warning (exit 2)");
    app.add_flag("--no-checks", a.no_checks,
                 "do not read the program back to check it against the sheet, table and clamps");
    command_line::add_picture_options(app, a.plot, a.svg, a.setup_sheet, true);
    command_line::add_version_flag(app, program_name);
}

// An option as the command line spells it: "-j" or "--jobs".
std::string as_typed(int argc, char **argv, const std::string &short_name, const std::string &long_name)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind(long_name, 0) == 0) return long_name;
        if (arg.rfind(short_name, 0) == 0) return short_name;
    }
    return long_name;
}

// What the options given cannot do together, said.
void say_disagreement(const CLI::App &app, const options &a, int argc, char **argv, diagnostics::report &r)
{
    if (a.nests.empty()) r.say<kind::no_nest>();
    else if (a.nests.size() > 1 && a.out_dir.empty()) r.say<kind::several_nests>(a.nests[1]);
    else if (a.nests.size() > 1 && (!a.plot.empty() || !a.svg.empty() || !a.setup_sheet.empty()))
        r.say<kind::picture_of_several>();
    else if (!a.out_dir.empty() && app.count("--output") > 0) r.say<kind::output_and_out_dir>();
    else if (a.out_dir.empty() && app.count("--jobs") > 0)
        r.say<kind::needs_option>(as_typed(argc, argv, "-j", "--jobs"), "--out-dir",
                                  "it runs that many nests at once, each posted to DIR/NAME.nc");
}

// True when the command line is fine, else its one error line is said.
bool parse_arguments(int argc, char **argv, options &a, diagnostics::report &r, int &exit_code)
{
    CLI::App app{"Posts a nest through the vendra plug-in as the CAM host does: writes the\n"
                 "NC program whole, or nothing at all. Several nests with --out-dir.",
                 program_name};
    command_line::add_help(app, diagnostics::command::post);
    // Unknown options are reported here, in the command's own words.
    app.allow_extras();
    std::vector<const CLI::Option *> batch_options = {app.get_help_ptr()};
    add_options(app, a, batch_options);
    if (!command_line::parse(app, argc, argv, r, exit_code)) return false;
    if (!command_line::say_unknown_option(app, r)) say_disagreement(app, a, argc, argv, r);
    if (r.errored()) {
        exit_code = r.exit_code();
        return false;
    }
    for (const CLI::Option *o : app.get_options()) {
        bool batch = false;
        for (const CLI::Option *b : batch_options)
            batch = batch || b == o;
        if (batch || o->count() == 0 || o->get_lnames().empty() || o->get_lnames().front() == "version") continue;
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

int run(int argc, char **argv, diagnostics::report &r)
{
    options a;
    int exit_code = 0;
    if (!parse_arguments(argc, argv, a, r, exit_code)) return exit_code;
    r.set_strict(a.strict);
    a.version = command_line::version_text(program_name);
    if (!a.out_dir.empty()) return post_nests(a, r);
    return post_nest(a, r, a.nests.front(), a.output);
}

}

int main(int argc, char **argv)
{
    platform::hold_standard_streams();
    platform::end_with_parent();
    diagnostics::report r(std::cerr, {diagnostics::command::post, false, usage});
    return command_line::run_guarded<kind::run_out_of_memory>(r, [&] { return run(argc, argv, r); });
}
