// The reading back step by step; each step says what went wrong itself, on
// the report that keeps the exit status, and answers whether to go on.
#include "review/review.h"

#include "diagnostics/one_line.h"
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
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vendra::review {
namespace {

using diagnostics::kind;

// The nest, when given: it fixes the units and the limits. Refused, it says
// every refusal as vendra-post does.
bool read_nest_file(diagnostics::report &r, const std::string &path, nest::nest &nest)
{
    std::string text, why;
    if (!platform::read_file(path, text, why, machine::MAX_NEST_BYTES)) {
        r.say<kind::cannot_read>(path, why);
        return false;
    }
    return nest::read_nest(r, path, text, nest);
}

// The timing profile: the file's, else the nest's, else the defaults; and
// where it came from, for the summary ("" for the defaults).
bool read_timing(const options &a, diagnostics::report &r, const nest::nest *nest, machine::timing_profile &profile,
                 std::string &from)
{
    if (nest) {
        profile = nest->timing;
        if (nest->has_timing) from = a.nest + " machine.timing";
    }
    if (a.timing.empty()) return true;
    std::string text, why;
    if (!platform::read_file(a.timing, text, why, machine::MAX_NEST_BYTES)) {
        r.say<kind::cannot_read>(a.timing, why);
        return false;
    }
    nest::refusals refused;
    if (!nest::read_timing_profile(text, profile, refused)) {
        nest::say_refusals(r, a.timing, refused);
        return false;
    }
    from = a.timing;
    return true;
}

// The hits and paths that a program read against its nest may make beyond
// the nest's own (and beyond twice them).
constexpr unsigned long long MORE_THAN_THE_JOB = 1000000;

// Whether the text may hold a subroutine call: a G word of 83 anywhere
// (G83, G083, ...), in a block or not. Without one the reader keeps no
// block for calls.
bool may_call(std::string_view text)
{
    for (std::size_t g = text.find('G'); g != std::string_view::npos; g = text.find('G', g + 1)) {
        std::size_t i = g + 1;
        while (i < text.size() && text[i] == '0')
            ++i;
        if (text.substr(i, 2) == "83" && (i + 2 == text.size() || text[i + 2] < '0' || text[i + 2] > '9')) return true;
    }
    return false;
}

// What the reading needs of the text before it reads it: the units as the
// text tells them and whether it may call. Each is asked for only where
// neither the command line nor the nest tells it.
struct text_facts {
    std::function<reader::units_reading()> units;
    std::function<bool()> calls;
};

text_facts facts_of(std::string_view text)
{
    return {[text] { return reader::read_units(text); }, [text] { return may_call(text); }};
}

// The units asked for, else the nest's, else as the text reads (`unsure`
// then says why the text does not tell, if it does not); with a nest, how a
// program posted from it ends and whether it may call.
reader::options reading_options(const options &a, const nest::nest *nest, const text_facts &text,
                                std::string *unsure = nullptr)
{
    reader::options opt;
    if (!a.units.empty()) {
        opt.unit = a.units == "inch" ? reader::units::inch : reader::units::mm;
    } else if (nest) {
        opt.unit = nest->units == 1 ? reader::units::inch : reader::units::mm;
    } else {
        reader::units_reading read = text.units();
        opt.unit = read.unit;
        if (!read.told && unsure) *unsure = read.because;
    }
    if (!nest) opt.no_calls = !text.calls();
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

// The program's text for the reader: whole, or piece by piece from its
// file. False with `why` when the file cannot be read (again); false with
// `why` empty when the reader refused it.
using feeder = std::function<bool(reader::reader &, std::string &why)>;

// The program read through the checks and the estimate of its time, the
// findings said. A refusal that a job the dialect cannot carry explains is
// said first, as the round trip says it.
bool read_through_checks(const options &a, diagnostics::report &r, const nest::nest *nest,
                         const readback::round_trip *placed, const std::string &text, const feeder &feed,
                         const reader::options &opt, reader::collector &kept, reader::checker &checks,
                         readback::estimator &estimate, const std::string &unsure, reader::sink *made)
{
    reader::tee checked(checks, estimate);
    reader::tee both(kept, checked);
    // The round trip's press made as the program is read, when asked for.
    std::unique_ptr<reader::tee> with_made = made ? std::make_unique<reader::tee>(*made, both) : nullptr;
    reader::reader reader(made ? static_cast<reader::sink &>(*with_made) : both, opt);
    std::string unread;
    bool fed = feed(reader, unread);
    if (!unread.empty()) {
        r.say<kind::cannot_read>(a.program, unread);
        return false;
    }
    if (!fed || !reader.finish()) {
        const reader::error &e = reader.failure();
        if (nest) {
            std::vector<readback::explanation> explanations = readback::dialect_explanations(*nest);
            if (const readback::explanation *x = readback::explain_refusal(*nest, text, e, explanations))
                r.say_at<kind::dialect_warning>({a.nest, 0, 0, x->path}, x->what, a.program, e.line);
        }
        r.say_at<kind::program_refused>({a.program, e.line, 0, {}}, reader::what_of(e));
        return false;
    }
    // Once, before the findings whose lengths it may put wrong.
    if (!unsure.empty()) r.say_at<kind::units_unknown>({a.program, 0, 0, {}}, unsure);
    // Told as lines alone (no JSON, no picture), a finding past its kind's
    // lines needs no element.
    std::size_t lines = diagnostics::info(kind::program_warning).cap;
    if (placed)
        readback::name_findings(*placed, checks.findings(), made && lines > 0 ? lines : static_cast<std::size_t>(-1));
    else if (nest) readback::name_elements(*nest, checks.findings());
    readback::say_findings(r, a.program, checks);
    return true;
}

// What a first reading of a file in pieces tells of it: whether it is a
// nest, its units, whether it may call; and whether a line longer than the
// window keeps the pieces from telling it (then it is read whole).
struct first_look {
    bool started = false, nest = false, calls = false, cut_line = false, whole = false;
    reader::units_reader units;
};

bool look_in_pieces(const options &a, diagnostics::report &r, first_look &look)
{
    bool first = true;
    auto each = [&](std::string_view piece) {
        if (look.cut_line) {
            look.whole = true;
            return false;
        }
        look.cut_line = piece.back() != '\n';
        if (!look.started) {
            std::string_view t = piece;
            if (first && t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
            std::size_t start = t.find_first_not_of(" \t\r\n");
            if (start != std::string_view::npos) {
                look.started = true;
                look.nest = t[start] == '{';
            }
        }
        first = false;
        bool more = a.units.empty() && look.units.feed(piece);
        if (!look.calls) look.calls = may_call(piece);
        return !look.started || !look.calls || more;
    };
    std::string why;
    if (!platform::read_in_pieces(a.program, machine::MAX_PROGRAM_BYTES, a.window, each, why) && !why.empty()) {
        r.say<kind::cannot_read>(a.program, why);
        return false;
    }
    return true;
}

// A difference line, "difference: PROGRAM.nc:LINE: PATH: what", or a note,
// "note: ...": the first of each, then how many more.
void say_difference(diagnostics::report &r, const std::string &program, const readback::difference &d)
{
    const diagnostics::at where{program, d.at.line, 0, d.where};
    if (d.note) r.say_in<kind::note>("", where, d.what);
    else r.say_in<kind::difference>("", where, d.what);
}

void say_difference_counts(diagnostics::report &r, const std::string &program)
{
    r.say_counts(kind::difference, program);
    r.say_counts(kind::note, program);
}

// What the program makes the press do against the nest's job (placed
// before the program is read, unless `why_not` says why it cannot be): each
// difference said, the dialect's reason for one said once as a warning
// where the program reads so, a change of order alone as a note.
bool report_round_trip(const options &a, diagnostics::report &r, bool placed, const std::string &why_not,
                       const reader::program &program, const readback::made_sink *made, readback::round_trip &trip)
{
    if (!placed) {
        r.say_at<kind::cannot_compare>({a.nest, 0, 0, {}}, why_not);
        return false;
    }
    if (made) readback::compare_made(made->result, made->hits(), made->paths(), trip);
    else readback::compare_expected(program, trip);
    std::set<const readback::explanation *> told;
    for (const readback::difference &d : trip.differences) {
        if (!d.explained_by) {
            say_difference(r, a.program, d);
        } else if (told.insert(d.explained_by).second) {
            const readback::explanation &x = *d.explained_by;
            r.say_in<kind::dialect_warning>(x.kind, {a.nest, 0, 0, x.path}, x.what, a.program, d.at.line);
        }
    }
    r.say_counts(kind::dialect_warning, a.nest);
    say_difference_counts(r, a.program);
    return true;
}

// What the press does differently with the program than with the other one
// (--against), read as the program is.
bool report_against(const options &a, diagnostics::report &r, const nest::nest *nest, const reader::program &program,
                    std::vector<readback::difference> &diffs)
{
    std::string text, why;
    if (!platform::read_file(a.against, text, why, machine::MAX_PROGRAM_BYTES)) {
        r.say<kind::cannot_read>(a.against, why);
        return false;
    }
    reader::program other;
    reader::error refused;
    if (!reader::read_program(text, other, refused, reading_options(a, nest, facts_of(text)))) {
        r.say_at<kind::program_refused>({a.against, refused.line, 0, {}}, reader::what_of(refused));
        return false;
    }
    diffs = readback::against(program, other, a.against);
    for (const readback::difference &d : diffs)
        say_difference(r, a.program, d);
    say_difference_counts(r, a.program);
    return true;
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
// document. Their texts come from the program and the file names: a header
// text with an escape sequence is shown escaped, as on standard error.
void write_summary(const options &a, diagnostics::report &r, const reader::program &program, const readback::summary &s,
                   const std::vector<reader::finding> &findings, const readback::round_trip *trip,
                   const std::vector<readback::difference> *against, const readback::estimate &estimate,
                   const std::string &profile_from)
{
    if (a.list && a.list->written++ > 0) std::cout << (a.json ? ",\n" : "\n");
    else if (a.list && a.json) std::cout << "[\n";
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
                                            });
        if (!a.list) std::cout << "\n";
    } else {
        std::cout << diagnostics::shown_lines(readback::summary_text(a.program, program, s) +
                                              readback::estimate_text(estimate, profile_from));
    }
    std::cout.flush();
    if (!std::cout) r.say<kind::summary_not_written>();
}

}

int review_program(const options &a, diagnostics::report &r)
{
    // The picture never takes the place of what is read.
    std::string why;
    if (picture::picture_paths_clash(a.plot, a.svg, {a.program, a.nest, a.timing, a.against}, why) ||
        picture::setup_sheet_path_clashes(a.setup_sheet, {a.program, a.nest, a.timing, a.against, a.plot, a.svg},
                                          why)) {
        r.say<kind::picture_paths>(why);
        return r.exit_code();
    }
    nest::nest nest;
    const nest::nest *job = a.nest.empty() ? nullptr : &nest;
    machine::timing_profile profile;
    std::string profile_from;
    if ((job && !read_nest_file(r, a.nest, nest)) || !read_timing(a, r, job, profile, profile_from))
        return r.exit_code();

    // The summary alone needs no hit kept: it counts them as they are read;
    // so does the round trip, made a press of as the program is read.
    bool summary_only = !a.json && a.plot.empty() && a.svg.empty() && a.setup_sheet.empty() && a.against.empty();
    // Nor, without a nest, the text: a file is then read twice through one
    // window, for what the reading must know first and for the reading.
    first_look look;
    bool in_pieces = summary_only && !job && a.window > 0 && platform::is_regular_file(a.program);
    if (in_pieces && !look_in_pieces(a, r, look)) return r.exit_code();
    in_pieces = in_pieces && !look.whole;
    std::string text;
    if (!in_pieces && !platform::read_file(a.program, text, why, machine::MAX_PROGRAM_BYTES)) {
        r.say<kind::cannot_read>(a.program, why);
        return r.exit_code();
    }
    // A nest given as the program is named, not read as text of the dialect.
    if (in_pieces ? look.nest : nest::looks_like_nest(text)) {
        r.say<kind::program_is_nest>(a.program);
        return r.exit_code();
    }
    text_facts facts =
        in_pieces ? text_facts{[&] { return look.units.finish(); }, [&] { return look.calls; }} : facts_of(text);
    feeder feed = [&](reader::reader &rd, std::string &unread) {
        if (!in_pieces) return rd.feed(text);
        auto each = [&](std::string_view piece) { return rd.feed(piece); };
        return platform::read_in_pieces(a.program, machine::MAX_PROGRAM_BYTES, a.window, each, unread);
    };
    reader::limits lim = job ? readback::limits_of(nest) : reader::limits{};
    std::string unsure;
    reader::options reading = reading_options(a, job, facts, &unsure);
    lim.unit = reading.unit;
    readback::summary_sink counted;
    reader::collector whole;
    reader::collector &kept = summary_only ? counted : whole;
    // The summary alone prints no more findings of a kind than their cap:
    // the checks keep no more either.
    reader::checker checks(
        lim, summary_only ? diagnostics::info(kind::program_warning).cap : std::numeric_limits<std::size_t>::max());
    readback::estimate_options timing;
    timing.profile = profile;
    readback::estimator estimate(timing);
    // The job placed once: it names the findings' elements, then the program
    // is compared with it.
    readback::round_trip trip;
    std::string why_not;
    bool placed = job && readback::expect_job(nest, trip.looks, trip.expected, why_not);
    std::unique_ptr<readback::made_sink> made;
    if (placed && summary_only) {
        made = std::make_unique<readback::made_sink>(trip.looks);
        made->reserve(trip.expected.does.punches.size(), trip.expected.shapes.size());
    }
    if (!read_through_checks(a, r, job, placed ? &trip : nullptr, text, feed, reading, kept, checks, estimate, unsure,
                             made.get()))
        return r.exit_code();
    const reader::program &program = kept.result;

    if (job && !report_round_trip(a, r, placed, why_not, program, made.get(), trip)) return r.exit_code();

    // The picture and the setup sheet, each file whole or not at all.
    picture::PlotOptions drawing = picture::picture_options(a.program, lim, checks.findings(), job,
                                                            a.svg.empty() ? picture::PAGE_WARNINGS : SIZE_MAX);
    std::string clipped;
    drawing.timing = profile;
    drawing.timing_from = profile_from;
    if ((!a.plot.empty() || !a.svg.empty()) &&
        !picture::write_picture(program, text, drawing, a.plot, a.svg, why, &clipped)) {
        r.say<kind::picture_not_written>(why);
        return r.exit_code();
    }
    if (!a.setup_sheet.empty() &&
        !picture::write_setup_sheet(picture::setup_sheet(program, text, drawing, job, &estimate.result()),
                                    a.setup_sheet, why)) {
        r.say<kind::picture_not_written>(why);
        return r.exit_code();
    }
    if (!clipped.empty()) r.say_at<kind::picture_clipped>({a.program, 0, 0, {}}, clipped);
    std::vector<readback::difference> against;
    if (!a.against.empty() && !report_against(a, r, job, program, against)) return r.exit_code();
    readback::summary summed = summary_only ? counted.result_summary() : readback::summarize(program);
    write_summary(a, r, program, summed, checks.findings(), job ? &trip : nullptr,
                  a.against.empty() ? nullptr : &against, estimate.result(), profile_from);
    return r.exit_code();
}

void end_list(const options &a, diagnostics::report &r, const summary_list &list)
{
    if (!a.json) return;
    std::cout << (list.written > 0 ? "\n]\n" : "[]\n");
    std::cout.flush();
    if (!std::cout) r.say<kind::summary_not_written>();
}

}
