// vendra-view: reads an NC program of the press back and tells what it makes
// the machine do; checks it, and with a nest compares it with the job. Here
// only its command line; the reading back is review/'s.
#include "command_line/command_line.h"
#include "platform/platform.h"
#include "review/review.h"

#include <iostream>
#include <new>
#include <string>
#include <vector>

using namespace vendra;
using namespace vendra::review;

namespace {

const char program_name[] = "vendra-view";
const char usage[] =
    "usage: vendra-view PROGRAM.nc [--nest NEST.json] [--against OTHER.nc] [--json] [--strict]   (--help for every option)\n";

const char exit_statuses[] =
    "Exit status:\n"
    "  0  the program was read (its warnings, if any, are on standard error)\n"
    "  1  the program differs from the nest (--nest) or from the other program (--against),\n"
    "     or it has warnings and --strict was given\n"
    "  2  the program was refused: the error names its line\n"
    "  3  the command line was wrong, a file could not be read or the picture or the\n"
    "     setup sheet written, the nest was refused, or memory ran out\n";

// Every option of the command, in the order --help lists them. A new option
// is one more line here and a field of review::options.
void add_options(CLI::App &app, options &a, std::vector<std::string> &programs)
{
    app.add_option("program", programs, "the NC program to read")->type_name("PROGRAM.nc");
    app.add_option("--nest", a.nest,
                   "the nest the program was posted from: its sheet, table and clamps for the checks, "
                   "and a comparison of every hit and path with the job")
        ->type_name("NEST.json");
    app.add_option("--against", a.against,
                   "another program: what the press does differently with PROGRAM.nc than with it (hits "
                   "and paths added, removed, moved or made another way, sheet events, header and tool "
                   "table lines)")
        ->type_name("OTHER.nc");
    app.add_flag("--json", a.json, "print the summary as one JSON document (docs/vendra-view.md)");
    app.add_flag("--strict", a.strict, "exit 1 when there is any warning");
    app.add_option("--units", a.units, "the program's units; default: the nest's, else read from the text")
        ->type_name("mm|inch")
        ->check(CLI::IsMember({"mm", "inch"}).description(""));
    app.add_option("--plot", a.plot,
                   "write the picture of the program: one HTML page that needs nothing else "
                   "(docs/picture.md)")
        ->type_name("FILE.html");
    app.add_option("--svg", a.svg, "write the same picture as a static SVG")->type_name("FILE.svg");
    app.add_option("--timing", a.timing,
                   "the machine's timing profile for the estimate of the program's time: the keys of the "
                   "nest's machine.timing (docs/timing.md); default: the nest's, else a typical servo turret punch")
        ->type_name("FILE.json");
    app.add_option("--setup-sheet", a.setup_sheet,
                   "write the setup sheet: one printable A4 page with the sheet, the clamps, every "
                   "station's tool at scale with its hits and time, and the estimate (docs/vendra-view.md)")
        ->type_name("FILE.html");
    command_line::add_version_flag(app, program_name);
}

bool parse_arguments(int argc, char **argv, options &a, int &exit_code)
{
    CLI::App app{"Reads an NC program of the press back: what it makes the machine do, its\n"
                 "warnings, with --nest every difference from the job, with --against every\n"
                 "difference from another program.",
                 program_name};
    command_line::add_help(app, exit_statuses);
    std::vector<std::string> programs;
    add_options(app, a, programs);
    std::string error;
    if (!command_line::parse(app, argc, argv, BAD_INPUT, exit_code, error)) {
        if (!error.empty()) {
            say(error);
            std::cerr << usage;
        }
        return false;
    }
    if (programs.size() != 1) {
        std::cerr << (programs.empty() ? "error: no program given\n" : "error: one program only\n") << usage;
        exit_code = BAD_INPUT;
        return false;
    }
    a.program = programs.front();
    return true;
}

int run(int argc, char **argv)
{
    options a;
    int exit_code = FINE;
    if (!parse_arguments(argc, argv, a, exit_code))
        return exit_code;
    return review_program(a);
}

}

int main(int argc, char **argv)
{
    platform::binary_standard_streams();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::cerr << "error: out of memory\n";
        return BAD_INPUT;
    }
}
