// vendra-view: reads an NC program of the press back and tells what it makes
// the machine do; checks it, and with a nest compares it with the job. Here
// only its command line; the reading back is review/'s.
#include "command_line/command_line.h"
#include "diagnostics/report.h"
#include "platform/platform.h"
#include "review/review.h"

#include <iostream>
#include <string>
#include <vector>

using namespace vendra;
using namespace vendra::review;

namespace {

using diagnostics::kind;

const char program_name[] = "vendra-view";
const char usage[] =
    "usage: vendra-view PROGRAM.nc... [--nest NEST.json] [--against OTHER.nc] [--json] [--strict]   (--help for every option)\n";

// Every option of the command, in the order --help lists them. A new option
// is one more line here and a field of review::options.
void add_options(CLI::App &app, options &a, std::vector<std::string> &programs)
{
    app.add_option("program", programs,
                   "the NC programs to read, each with its summary and checks; a folder: every program "
                   "in it (*.nc)")
        ->type_name("PROGRAM.nc");
    app.add_option("--nest", a.nest,
                   "the nest the program was posted from: its sheet, table and clamps for the checks, "
                   "and a comparison of every hit and path with the job")
        ->type_name("NEST.json");
    app.add_option("--against", a.against,
                   "another program: what the press does differently with PROGRAM.nc than with it (hits "
                   "and paths added, removed, moved or made another way, sheet events, header and tool "
                   "table lines)")
        ->type_name("OTHER.nc");
    app.add_flag("--json", a.json,
                 "print the summary as one JSON document (docs/vendra-view.md); of several programs, "
                 "one array of them");
    app.add_flag("--strict", a.strict, "exit 1 when there is any warning");
    app.add_option("--units", a.units, "the program's units; default: the nest's, else read from the text")
        ->type_name("mm|inch")
        ->check(CLI::IsMember({"mm", "inch"}).description(""));
    app.add_option("--timing", a.timing,
                   "the machine's timing profile for the estimate of the program's time: the keys of the "
                   "nest's machine.timing (docs/timing.md); default: the nest's, else a typical servo turret punch")
        ->type_name("FILE.json");
    command_line::add_picture_options(app, a.plot, a.svg, a.setup_sheet, false);
    command_line::add_version_flag(app, program_name);
}

// The programs named: each file as it is, each folder as the programs in
// it. A folder that cannot be read or holds none is said and passed over.
std::vector<std::string> programs_named(const std::vector<std::string> &named, diagnostics::report &r)
{
    std::vector<std::string> programs;
    for (const std::string &n : named) {
        if (!platform::is_folder(n)) {
            programs.push_back(n);
            continue;
        }
        std::vector<std::string> in;
        std::string why;
        if (!platform::files_in(n, ".nc", in, why)) r.say<kind::cannot_read>(n, why);
        else if (in.empty()) r.say<kind::no_program_in_folder>(n);
        programs.insert(programs.end(), in.begin(), in.end());
    }
    return programs;
}

bool parse_arguments(int argc, char **argv, options &a, std::vector<std::string> &programs, diagnostics::report &r,
                     int &exit_code)
{
    CLI::App app{"Reads NC programs of the press back: what each makes the machine do, its\n"
                 "warnings, with --nest every difference from the job, with --against every\n"
                 "difference from another program.",
                 program_name};
    command_line::add_help(app, diagnostics::command::view);
    // Unknown options are reported here, with the one most likely meant.
    app.allow_extras();
    add_options(app, a, programs);
    if (!command_line::parse(app, argc, argv, r, exit_code)) return false;
    if (!command_line::say_unknown_option(app, r)) {
        if (programs.empty()) r.say<kind::no_program>();
        else if (programs.size() > 1 && (!a.plot.empty() || !a.svg.empty() || !a.setup_sheet.empty()))
            r.say<kind::picture_of_several_programs>(programs.size());
    }
    exit_code = r.exit_code();
    return !r.errored();
}

// Each program read back on its own, with its own caps of lines; the exit
// status is the worst of them.
int run(int argc, char **argv, diagnostics::report &r)
{
    options a;
    std::vector<std::string> named;
    int exit_code = 0;
    if (!parse_arguments(argc, argv, a, named, r, exit_code)) return exit_code;
    r.set_strict(a.strict);
    std::vector<std::string> programs = programs_named(named, r);
    if (programs.size() == 1 && named.size() == 1 && named.front() == programs.front()) {
        a.program = programs.front();
        return review_program(a, r);
    }
    if ((!a.plot.empty() || !a.svg.empty() || !a.setup_sheet.empty()) && programs.size() > 1) {
        r.say<kind::picture_of_several_programs>(programs.size());
        return r.exit_code();
    }
    summary_list list;
    a.list = &list;
    for (const std::string &p : programs) {
        diagnostics::report each(std::cerr, {diagnostics::command::view, a.strict, usage});
        a.program = p;
        review_program(a, each);
        r.raise(each.status());
    }
    end_list(a, r, list);
    return r.exit_code();
}

}

int main(int argc, char **argv)
{
    platform::binary_standard_streams();
    diagnostics::report r(std::cerr, {diagnostics::command::view, false, usage});
    return command_line::run_guarded<kind::out_of_memory>(r, [&] { return run(argc, argv, r); });
}
