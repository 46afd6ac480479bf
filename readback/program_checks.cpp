#include "readback/program_checks.h"

#include "machine/limits.h"
#include "machine/shapes.h"
#include "machine/units.h"
#include "machine/variants.h"
#include "nest/checks.h"
#include "readback/job.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace vendra::readback {

reader::limits limits_of(const nest::nest &n)
{
    reader::limits lim;
    lim.unit = n.units == machine::UNITS_INCH ? reader::units::inch : reader::units::mm;
    if (n.size[0] > 0 && n.size[1] > 0) {
        lim.has_sheet = true;
        lim.sheet[0] = n.size[0];
        lim.sheet[1] = n.size[1];
    }
    if (n.table_size[0] != 0 || n.table_size[1] != 0) {
        lim.has_table = true;
        lim.table[0] = n.table_size[0];
        lim.table[1] = n.table_size[1];
    }
    lim.has_clamps = true;
    lim.clamps = n.clamps;
    lim.has_clamp_zone = n.has_clamp_zone;
    lim.clamp_zone[0] = n.clamp_zone[0];
    lim.clamp_zone[1] = n.clamp_zone[1];
    // Each station's tool as its tool table line gives it: the last record
    // of the station that is no laser tool.
    lim.has_tools = true;
    std::map<int, reader::tool_outline> by_station;
    for (const nest::station_def &st : n.stations) {
        const nest::tool_def *t = n.find_tool(st.tool);
        if (!t || t->laser) continue;
        const nest::tool_def &tool = *t;
        machine::shape_form form = machine::shape_form_of(tool.shape);
        reader::tool_outline o;
        o.station = st.station;
        bool two = form.words == machine::F_WORDS_A_B;
        if ((form.words == machine::F_WORDS_A || two) && machine::f_code_outline(form.f_code, two, &o.shape)) {
            double a = tool.dims[form.a_dim], b = tool.dims[form.b_dim];
            o.width = machine::outline_width(o.shape, a);
            o.height = machine::outline_height(o.shape, a, two, b);
        } else {
            o.shape = form.words == machine::F_WORDS_NONE ? machine::outline::none : machine::outline::special;
        }
        by_station[st.station] = o;
    }
    for (const auto &s : by_station)
        lim.tools.push_back(s.second);
    lim.expected_hits =
        static_cast<std::size_t>(std::min<unsigned long long>(nest::nest_hits(n), machine::MAX_NEST_HITS));
    return lim;
}

void name_elements(const nest::nest &n, std::vector<reader::finding> &findings)
{
    // Where the program may place an item the nest asks for: its words'
    // rounding, in inches too, and the sums of a run's increments.
    constexpr double NEAR = 0.05;
    constexpr double CELL = 1.0;
    // Within ±2^62 cells: a cast of a double past a long long's range is undefined.
    auto cell_of = [](double v) {
        double c = std::floor(v / CELL);
        const double far = 4611686018427387904.0;
        return static_cast<long long>(c > -far && c < far ? c : c < 0 ? -far : far);
    };
    std::map<std::tuple<bool, int, long long, long long>, std::vector<std::size_t>> wanted;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const reader::finding &f = findings[i];
        if (!f.of_item) continue;
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                wanted[{f.is_path, f.station, cell_of(f.frame_x) + dx, cell_of(f.frame_y) + dy}].push_back(i);
    }
    if (wanted.empty()) return;
    // The nest's items placed one element at a time, only the places of
    // the first two that meet each finding kept (the first one, but for the
    // same place punched twice). The walk ends once every finding has its
    // own: the findings are few and most of them near the program's start.
    auto needs = [&](std::size_t i) -> std::size_t {
        return findings[i].kind == reader::finding_kind::punched_twice ? 2 : 1;
    };
    std::vector<std::vector<std::string>> found(findings.size());
    std::size_t waiting = 0;
    for (std::size_t i = 0; i < findings.size(); ++i)
        if (findings[i].of_item) ++waiting;
    struct all_found {};
    std::string why;
    try {
        expect_each(
            n,
            [&](const punch &p, const look &l, const job &j, const job_source &e) {
                auto w = wanted.find({l.is_path, l.station, cell_of(p.x), cell_of(p.y)});
                if (w == wanted.end()) return;
                for (std::size_t i : w->second) {
                    const reader::finding &f = findings[i];
                    if (found[i].size() < 2 && std::fabs(f.frame_x - p.x) <= NEAR &&
                        std::fabs(f.frame_y - p.y) <= NEAR) {
                        found[i].push_back(j.where(e));
                        if (found[i].size() == needs(i)) --waiting;
                    }
                }
                // The rest of the nest can name none of them otherwise.
                if (waiting == 0) throw all_found{};
            },
            why);
    } catch (const all_found &) {
    }
    for (std::size_t i = 0; i < findings.size(); ++i) {
        if (found[i].empty()) continue;
        reader::finding &f = findings[i];
        if (f.kind == reader::finding_kind::punched_twice && found[i].size() > 1) {
            f.element = found[i][1];
            f.what += " (first by " + found[i][0] + ")";
        } else {
            f.element = found[i][0];
        }
    }
}

reader::options reader_options_of(const nest::nest &n)
{
    reader::options o;
    o.unit = n.units == 1 ? reader::units::inch : reader::units::mm;
    o.expect_end = machine::ends_main_program(n.variant, n.rewind);
    o.no_calls = n.subroutines.empty();
    o.load_block_first = !machine::has_special_functions(n.variant);
    return o;
}

program_checks::program_checks(const nest::nest &n)
    : nest_(n), checks_(limits_of(n), diagnostics::info(diagnostics::kind::program_warning).cap),
      estimator_({n.timing}), both_(checks_, estimator_), reader_(both_, reader_options_of(n))
{
}

void program_checks::feed(const char *data, std::size_t size) { reader_.feed(std::string_view(data, size)); }

void say_findings(diagnostics::report &r, const std::string &program, const reader::checker &checks)
{
    using diagnostics::kind;
    for (const reader::finding &f : checks.findings())
        r.say_in<kind::program_warning>(reader::finding_name(f.kind), {program, f.at.line, 0, f.element}, f.what);
    for (reader::finding_kind k : reader::ALL_FINDING_KINDS)
        r.count(kind::program_warning, reader::finding_name(k), checks.more(k));
    r.say_counts(kind::program_warning, program);
}

void program_checks::finish(diagnostics::report &r, const std::string &program)
{
    if (!reader_.finish()) {
        const reader::error &e = reader_.failure();
        r.say_at<diagnostics::kind::program_not_read_back>({program, e.line, 0, {}}, reader::what_of(e));
        return;
    }
    name_elements(nest_, checks_.findings());
    read_back_ = true;
    say_findings(r, program, checks_);
}

}
