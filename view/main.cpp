// vendra-view: reads an NC program of the press back and tells what it makes
// the machine do; checks it, and with a nest compares it with the job.
#include "command_line/command_line.h"
#include "machine/limits.h"
#include "reader/checks.h"
#include "reader/reader.h"
#include "nest/nest.h"
#include "platform/platform.h"
#include "picture/plot_program.h"
#include "readback/program_checks.h"
#include "readback/roundtrip.h"
#include "readback/summary.h"

#include <cstdio>
#include <iostream>
#include <new>
#include <set>
#include <string>
#include <vector>

using namespace vendra;

namespace {

enum exit_status {
    FINE = 0,
    FINDINGS = 1,       // round-trip differences, or warnings under --strict
    PROGRAM_REFUSED = 2,
    BAD_INPUT = 3,      // the command line, a file that cannot be read, a refused nest
};

const char program_name[] = "vendra-view";

const char usage[] = "usage: vendra-view PROGRAM.nc [--nest NEST.json] [--json] [--strict]   (--help for every option)\n";

const char exit_statuses[] =
    "Exit status:\n"
    "  0  the program was read (its warnings, if any, are on standard error)\n"
    "  1  the program differs from the nest (--nest), or it has warnings and --strict was given\n"
    "  2  the program was refused: the error names its line\n"
    "  3  the command line was wrong, a file could not be read or the picture written,\n"
    "     or the nest was refused\n";

struct arguments {
    std::vector<std::string> programs;
    std::string nest;
    std::string units;   // "", "mm" or "inch"
    std::string plot, svg;   // the picture's files, when asked for
    bool json = false, strict = false;
};

// Every option of the command, in the order --help lists them. A new option
// is one more line here and a field of `arguments`.
void add_options(CLI::App &app, arguments &a)
{
    app.add_option("program", a.programs, "the NC program to read")->type_name("PROGRAM.nc");
    app.add_option("--nest", a.nest,
                   "the nest the program was posted from: its sheet, table and clamps for the checks, "
                   "and a comparison of every hit and path with the job")
        ->type_name("NEST.json");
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
    command_line::add_version_flag(app, program_name);
}

// Every line on standard error stays one line, whatever a file name holds.
void say(const std::string &line) { std::cerr << nest::one_line(line) << "\n"; }

bool parse_arguments(int argc, char **argv, arguments &a, int &exit_code)
{
    CLI::App app{"Reads an NC program of the press back: what it makes the machine do, its\n"
                 "warnings, and with --nest every difference from the job.",
                 program_name};
    command_line::add_help(app, exit_statuses);
    add_options(app, a);
    std::string error;
    if (!command_line::parse(app, argc, argv, BAD_INPUT, exit_code, error)) {
        if (!error.empty()) {
            say(error);
            std::cerr << usage;
        }
        return false;
    }
    if (a.programs.size() != 1) {
        std::cerr << (a.programs.empty() ? "error: no program given\n" : "error: one program only\n") << usage;
        exit_code = BAD_INPUT;
        return false;
    }
    return true;
}

int run(int argc, char **argv)
{
    arguments a;
    int exit_code = FINE;
    if (!parse_arguments(argc, argv, a, exit_code))
        return exit_code;
    const std::string &file = a.programs.front();

    // The picture never takes the place of what is read.
    std::string clash;
    if (picture::picture_paths_clash(a.plot, a.svg, {file, a.nest}, clash)) {
        say("error: " + clash);
        return BAD_INPUT;
    }

    // 1. The nest, when given: it fixes the units and the limits.
    nest::nest nest;
    if (!a.nest.empty()) {
        std::string text, why;
        if (!platform::read_file(a.nest, text, why, machine::MAX_NEST_BYTES)) {
            say("error: cannot read " + a.nest + ": " + why);
            return BAD_INPUT;
        }
        nest::refusal refusal;
        if (!nest::read_nest(text, nest, refusal)) {
            say("error: " + nest::describe(a.nest, refusal));
            return BAD_INPUT;
        }
    }

    // 2. The program, read through the checks.
    std::string text, why;
    if (!platform::read_file(file, text, why, machine::MAX_PROGRAM_BYTES)) {
        say("error: cannot read " + file + ": " + why);
        return BAD_INPUT;
    }
    reader::options opt;
    if (!a.units.empty())
        opt.unit = a.units == "inch" ? reader::units::inch : reader::units::mm;
    else if (!a.nest.empty())
        opt.unit = nest.units == 1 ? reader::units::inch : reader::units::mm;
    else
        opt.unit = reader::guess_units(text);
    reader::limits lim;
    if (!a.nest.empty()) {
        lim = readback::limits_of(nest);
        reader::options from_nest = readback::reader_options_of(nest);
        opt.expect_end = from_nest.expect_end;
        opt.no_calls = from_nest.no_calls;
    }
    reader::collector kept;
    reader::checker checks(lim);
    reader::tee both(kept, checks);
    reader::reader reader(both, opt);
    if (!reader.feed(text) || !reader.finish()) {
        // A job the dialect cannot carry may be why: said first, as the
        // round trip says it.
        if (!a.nest.empty()) {
            std::vector<readback::explanation> explanations = readback::dialect_explanations(nest);
            if (const readback::explanation *x =
                    readback::explain_refusal(nest, text, reader.failure(), explanations))
                say("warning: " + a.nest + ": " + x->path + ": " + x->what + " (" + file + ":" +
                    std::to_string(reader.failure().line) + " reads so)");
        }
        say("error: " + reader::describe(file, reader.failure()));
        return PROGRAM_REFUSED;
    }
    const reader::program &program = kept.result;
    std::size_t warnings = checks.findings().size();
    for (const reader::finding &f : checks.findings())
        say(reader::warning_line(file, f));

    // 3. The round trip.
    std::vector<readback::difference> diffs;
    std::vector<readback::explanation> explanations;
    std::size_t faults = 0;
    if (!a.nest.empty()) {
        std::vector<readback::expected_item> expected;
        std::string why_not;
        if (!readback::expect(nest, expected, why_not)) {
            say("error: " + a.nest + ": cannot compare: " + why_not);
            return BAD_INPUT;
        }
        explanations = readback::dialect_explanations(nest);
        diffs = readback::compare(nest, expected, program, explanations);
        std::set<const readback::explanation *> told;
        for (const readback::difference &d : diffs) {
            if (d.explained_by) {
                if (told.insert(d.explained_by).second) {
                    ++warnings;
                    say("warning: " + a.nest + ": " + d.explained_by->path + ": " + d.explained_by->what +
                        " (" + file + ":" + std::to_string(d.at.line) + " reads so)");
                }
                continue;
            }
            ++faults;
            say("difference: " + file + ":" + std::to_string(d.at.line) + ": " +
                (d.where.empty() ? std::string("the program") : d.where) + ": " + d.what);
        }
    }

    // 4. The picture, each file whole or not at all.
    if (!a.plot.empty() || !a.svg.empty()) {
        std::string error;
        if (!picture::write_picture(program, text,
                                         picture::picture_options(file, lim, checks.findings(),
                                                                       a.nest.empty() ? nullptr : &nest),
                                         a.plot, a.svg, error)) {
            say("error: " + error);
            return BAD_INPUT;
        }
    }

    // 5. The summary.
    readback::summary s = readback::summarize(program);
    if (a.json) {
        std::cout << readback::summary_json(file, program, s, checks.findings(),
                                                a.nest.empty() ? nullptr : &diffs)
                         .dump(2)
                  << "\n";
    } else {
        std::cout << readback::summary_text(file, program, s);
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "error: cannot write the summary to standard output\n";
        return BAD_INPUT;
    }
    if (faults > 0 || (a.strict && warnings > 0))
        return FINDINGS;
    return FINE;
}

}

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::cerr << "error: out of memory\n";
        return BAD_INPUT;
    }
}
