// The reading back step by step; each step says what went wrong itself and
// gives the exit status, FINE to go on.
#include "review/review.h"

#include "machine/limits.h"
#include "nest/checks.h"
#include "nest/nest.h"
#include "picture/plot_program.h"
#include "picture/setup_sheet.h"
#include "platform/platform.h"
#include "reader/checks.h"
#include "reader/reader.h"
#include "readback/estimate.h"
#include "readback/listing.h"
#include "readback/program_checks.h"
#include "readback/roundtrip.h"
#include "readback/summary.h"

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace vendra::review {

void say(const std::string &line) { std::cerr << nest::one_line(line) << "\n"; }

namespace {

// The nest, when given: it fixes the units and the limits.
int read_nest_file(const std::string &path, nest::nest &nest)
{
    std::string text, why;
    if (!platform::read_file(path, text, why, machine::MAX_NEST_BYTES)) {
        say("error: cannot read " + path + ": " + why);
        return BAD_INPUT;
    }
    nest::refusal refusal;
    if (!nest::read_nest(text, nest, refusal)) {
        say("error: " + nest::describe(path, refusal));
        return BAD_INPUT;
    }
    return FINE;
}

// The timing profile: the file's, else the nest's, else the defaults; and
// where it came from, for the summary ("" for the defaults).
int read_timing(const options &a, const nest::nest *nest, machine::timing_profile &profile, std::string &from)
{
    if (nest) {
        profile = nest->timing;
        if (nest->has_timing)
            from = a.nest + " machine.timing";
    }
    if (a.timing.empty())
        return FINE;
    std::string text, why;
    if (!platform::read_file(a.timing, text, why, machine::MAX_NEST_BYTES)) {
        say("error: cannot read " + a.timing + ": " + why);
        return BAD_INPUT;
    }
    nest::refusals refused;
    if (!nest::read_timing_profile(text, profile, refused)) {
        for (const nest::refusal &r : refused.first)
            say("error: " + nest::describe(a.timing, r));
        if (refused.total > refused.first.size())
            say("error: " + a.timing + ": and " + std::to_string(refused.total - refused.first.size()) + " more");
        return BAD_INPUT;
    }
    from = a.timing;
    return FINE;
}

// The hits and paths that a program read against its nest may make beyond
// the nest's own (and beyond twice them).
constexpr unsigned long long MORE_THAN_THE_JOB = 1000000;

// The units asked for, else the nest's, else as the text reads; with a
// nest, how a program posted from it ends and whether it may call.
reader::options reading_options(const options &a, const nest::nest *nest, const std::string &text)
{
    reader::options opt;
    if (!a.units.empty())
        opt.unit = a.units == "inch" ? reader::units::inch : reader::units::mm;
    else if (nest)
        opt.unit = nest->units == 1 ? reader::units::inch : reader::units::mm;
    else
        opt.unit = reader::guess_units(text);
    if (nest) {
        reader::options from_nest = readback::reader_options_of(*nest);
        opt.expect_end = from_nest.expect_end;
        opt.no_calls = from_nest.no_calls;
        opt.load_block_first = from_nest.load_block_first;
        // Against a nest, a program that makes far more than the job (a typo
        // of a grid's counts) is refused at the block that asks for it, before
        // its hits take memory: it could not be the job's program.
        unsigned long long job = nest::nest_hits(*nest);
        unsigned long long most = job + std::max<unsigned long long>(job, MORE_THAN_THE_JOB);
        opt.max_items = static_cast<long long>(std::min<unsigned long long>(most, machine::MAX_NEST_HITS));
    }
    return opt;
}

// The program read through the checks and the estimate of its time, the
// findings said. A refusal that a job the dialect cannot carry explains is
// said first, as the round trip says it.
int read_through_checks(const options &a, const nest::nest *nest, const std::string &text,
                        const reader::options &opt, reader::collector &kept, reader::checker &checks,
                        readback::estimator &estimate)
{
    reader::tee checked(checks, estimate);
    reader::tee both(kept, checked);
    reader::reader reader(both, opt);
    if (!reader.feed(text) || !reader.finish()) {
        if (nest) {
            std::vector<readback::explanation> explanations = readback::dialect_explanations(*nest);
            if (const readback::explanation *x = readback::explain_refusal(*nest, text, reader.failure(), explanations))
                say("warning: " + a.nest + ": " + x->path + ": " + x->what + " (" + a.program + ":" +
                    std::to_string(reader.failure().line) + " reads so)");
        }
        say("error: " + reader::describe(a.program, reader.failure()));
        return PROGRAM_REFUSED;
    }
    if (nest)
        readback::name_elements(*nest, checks.findings());
    for (const reader::finding &f : checks.findings())
        say(reader::warning_line(a.program, f));
    return FINE;
}

// A difference line: "difference: PROGRAM.nc:LINE: PATH: what", a note
// "note: ...".
void say_difference(const std::string &program, const readback::difference &d)
{
    std::string at = program + (d.at.line > 0 ? ":" + std::to_string(d.at.line) : std::string()) + ": ";
    std::string where = d.where.empty() ? std::string() : d.where + ": ";
    say(std::string(d.note ? "note: " : "difference: ") + at + where + d.what);
}

// What the program makes the press do against the nest's job: each
// difference said, the dialect's reason for one said once as a warning
// where the program reads so, a change of order alone as a note.
int report_round_trip(const options &a, const nest::nest &nest, const reader::program &program,
                      readback::round_trip &trip, std::size_t &warnings, std::size_t &faults)
{
    std::string why_not;
    if (!readback::compare(nest, program, trip, why_not)) {
        say("error: " + a.nest + ": cannot compare: " + why_not);
        return BAD_INPUT;
    }
    std::set<const readback::explanation *> told;
    for (const readback::difference &d : trip.differences) {
        if (d.explained_by) {
            if (told.insert(d.explained_by).second) {
                ++warnings;
                say("warning: " + a.nest + ": " + d.explained_by->path + ": " + d.explained_by->what + " (" +
                    a.program + ":" + std::to_string(d.at.line) + " reads so)");
            }
            continue;
        }
        faults += !d.note;
        say_difference(a.program, d);
    }
    return FINE;
}

// What the press does differently with the program than with the other one
// (--against), read as the program is.
int report_against(const options &a, const nest::nest *nest, const reader::program &program,
                   std::vector<readback::difference> &diffs, std::size_t &faults)
{
    std::string text, why;
    if (!platform::read_file(a.against, text, why, machine::MAX_PROGRAM_BYTES)) {
        say("error: cannot read " + a.against + ": " + why);
        return BAD_INPUT;
    }
    reader::program other;
    reader::error refused;
    if (!reader::read_program(text, other, refused, reading_options(a, nest, text))) {
        say("error: " + reader::describe(a.against, refused));
        return PROGRAM_REFUSED;
    }
    diffs = readback::against(program, other, a.against);
    for (const readback::difference &d : diffs) {
        faults += !d.note;
        say_difference(a.program, d);
    }
    return FINE;
}

// The differences of --against as JSON: those of the summary's form.
void against_json(readback::json_text &j, const options &a, const std::vector<readback::difference> &diffs)
{
    j.begin_object();
    j.key("program").string(a.against);
    j.key("differences").begin_array();
    for (const readback::difference &d : diffs) {
        j.begin_object();
        j.key("line").integer(d.at.line);
        j.key("block").integer(d.at.block);
        j.key("other_line").integer(d.other.line);
        j.key("what").string(d.what);
        j.key("note").boolean(d.note);
        j.end_object();
    }
    j.end_array();
    j.end_object();
}

// The summary and the estimate on standard output, as text or as one JSON
// document.
int write_summary(const options &a, const reader::program &program, const readback::summary &s,
                  const std::vector<reader::finding> &findings, const readback::round_trip *trip,
                  const std::vector<readback::difference> *against, const readback::estimate &estimate,
                  const std::string &profile_from)
{
    if (a.json) {
        std::cout << readback::summary_json(a.program, program, s, findings, trip ? &trip->differences : nullptr,
                                            [&](readback::json_text &j) {
                                                j.key("estimate");
                                                readback::estimate_json(j, estimate, profile_from);
                                                j.key("hit_list");
                                                readback::hit_list(j, program, trip);
                                                j.key("path_list");
                                                readback::path_list(j, program, trip);
                                                if (against) {
                                                    j.key("against");
                                                    against_json(j, a, *against);
                                                }
                                            })
                  << "\n";
    } else {
        std::cout << readback::summary_text(a.program, program, s) << readback::estimate_text(estimate, profile_from);
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "error: cannot write the summary to standard output\n";
        return BAD_INPUT;
    }
    return FINE;
}

}

int review_program(const options &a)
{
    // The picture never takes the place of what is read.
    std::string why;
    if (picture::picture_paths_clash(a.plot, a.svg, {a.program, a.nest, a.timing, a.against}, why) ||
        picture::setup_sheet_path_clashes(a.setup_sheet, {a.program, a.nest, a.timing, a.against, a.plot, a.svg},
                                          why)) {
        say("error: " + why);
        return BAD_INPUT;
    }
    nest::nest nest;
    const nest::nest *job = a.nest.empty() ? nullptr : &nest;
    int status = job ? read_nest_file(a.nest, nest) : FINE;
    if (status != FINE)
        return status;
    machine::timing_profile profile;
    std::string profile_from;
    if ((status = read_timing(a, job, profile, profile_from)) != FINE)
        return status;

    std::string text;
    if (!platform::read_file(a.program, text, why, machine::MAX_PROGRAM_BYTES)) {
        say("error: cannot read " + a.program + ": " + why);
        return BAD_INPUT;
    }
    reader::limits lim = job ? readback::limits_of(nest) : reader::limits{};
    reader::options reading = reading_options(a, job, text);
    lim.unit = reading.unit;
    // The summary alone needs no hit kept: it counts them as they are read.
    bool summary_only = !job && !a.json && a.plot.empty() && a.svg.empty() && a.setup_sheet.empty() &&
                        a.against.empty();
    readback::summary_sink counted;
    reader::collector whole;
    reader::collector &kept = summary_only ? counted : whole;
    reader::checker checks(lim);
    readback::estimate_options timing;
    timing.profile = profile;
    readback::estimator estimate(timing);
    if ((status = read_through_checks(a, job, text, reading, kept, checks, estimate)) != FINE)
        return status;
    const reader::program &program = kept.result;

    readback::round_trip trip;
    std::size_t warnings = checks.findings().size(), faults = 0;
    if (job && (status = report_round_trip(a, nest, program, trip, warnings, faults)) != FINE)
        return status;

    // The picture and the setup sheet, each file whole or not at all.
    picture::PlotOptions drawing = picture::picture_options(a.program, lim, checks.findings(), job);
    std::string clipped;
    drawing.timing = profile;
    drawing.timing_from = profile_from;
    if ((!a.plot.empty() || !a.svg.empty()) &&
        !picture::write_picture(program, text, drawing, a.plot, a.svg, why, &clipped)) {
        say("error: " + why);
        return BAD_INPUT;
    }
    if (!a.setup_sheet.empty() &&
        !picture::write_setup_sheet(picture::setup_sheet(program, text, drawing, job, &estimate.result()),
                                    a.setup_sheet, why)) {
        say("error: " + why);
        return BAD_INPUT;
    }
    if (!clipped.empty()) {
        ++warnings;
        say("warning: " + a.program + ": the picture: " + clipped);
    }
    std::vector<readback::difference> against;
    if (!a.against.empty() && (status = report_against(a, job, program, against, faults)) != FINE)
        return status;
    readback::summary summed = summary_only ? counted.result_summary() : readback::summarize(program);
    if ((status = write_summary(a, program, summed, checks.findings(), job ? &trip : nullptr,
                                a.against.empty() ? nullptr : &against, estimate.result(), profile_from)) != FINE)
        return status;
    return faults > 0 || (a.strict && warnings > 0) ? FINDINGS : FINE;
}

}
