#include "reader/checks.h"

#include <algorithm>
#include <cmath>

namespace vendra::reader {

namespace {

constexpr double RAD = 0.017453292519943295;

// Points enough to follow an arc within a fraction of its radius.
constexpr int ARC_SAMPLES = 64;

}

const char *finding_name(finding_kind k)
{
    switch (k) {
    case finding_kind::outside_sheet: return "outside-sheet";
    case finding_kind::outside_table: return "outside-table";
    case finding_kind::clamp_zone: return "clamp-zone";
    case finding_kind::unknown_tool: return "unknown-tool";
    }
    return "?";
}

checker::checker(const limits &l, std::size_t keep) : lim_(l), keep_(keep) {}

void checker::on_header(const header &h)
{
    // The nest's values, where given, stand for the sheet line's.
    if (h.has_sheet) {
        if (!lim_.has_sheet) {
            lim_.has_sheet = true;
            lim_.sheet[0] = h.sheet.size_x;
            lim_.sheet[1] = h.sheet.size_y;
        }
        if (!lim_.has_clamps) {
            lim_.has_clamps = true;
            lim_.clamps = h.sheet.clamps;
        }
    }
}

void checker::on_tool(const tool_entry &t)
{
    has_tool_table_ = true;
    stations_.insert(t.station);
}

bool checker::keeping(finding_kind k, const place &at)
{
    std::size_t i = static_cast<std::size_t>(k);
    if (kept_[i] < keep_)
        return true;
    if (more_line_[i] != at.line && !reported_.count({static_cast<int>(k), at.line})) {
        ++more_[i];
        more_line_[i] = at.line;
    }
    return false;
}

void checker::report(finding_kind k, const place &at, double x, double y, std::string what)
{
    if (!reported_.emplace(static_cast<int>(k), at.line).second)
        return;
    ++kept_[static_cast<std::size_t>(k)];
    finding f;
    f.kind = k;
    f.at = at;
    f.has_place = true;
    f.x = x;
    f.y = y;
    f.what = std::move(what);
    found_.push_back(std::move(f));
}

void checker::check_point(const place &at, double x, double y, double shift, double tol,
                          const char *what)
{
    if (lim_.has_sheet) {
        double sx = x + shift;
        if ((sx < -tol || y < -tol || sx > lim_.sheet[0] + tol || y > lim_.sheet[1] + tol) &&
            keeping(finding_kind::outside_sheet, at))
            report(finding_kind::outside_sheet, at, sx, y,
                   std::string(what) + " at X" + number_text(sx) + " Y" + number_text(y) +
                       " is outside the sheet (0 to " + number_text(lim_.sheet[0]) + " by 0 to " +
                       number_text(lim_.sheet[1]) + ")");
    }
    if (lim_.has_table) {
        if ((x < -tol || y < -tol || x > lim_.table[0] + tol || y > lim_.table[1] + tol) &&
            keeping(finding_kind::outside_table, at))
            report(finding_kind::outside_table, at, x + shift, y,
                   std::string(what) + " at X" + number_text(x) + " Y" + number_text(y) +
                       " is outside the table's travel (0 to " + number_text(lim_.table[0]) +
                       " by 0 to " + number_text(lim_.table[1]) + ")");
    }
    if (lim_.has_clamp_zone && lim_.has_clamps) {
        // The clamps hold the sheet at its edge and travel with the
        // program's frame, so the zones stay where the sheet line puts them.
        double half = lim_.clamp_zone[0] / 2, depth = lim_.clamp_zone[1];
        for (std::size_t i = 0; i < lim_.clamps.size(); ++i) {
            double c = lim_.clamps[i];
            if (std::fabs(x - c) < half - tol && y < depth - tol) {
                if (keeping(finding_kind::clamp_zone, at))
                    report(finding_kind::clamp_zone, at, x + shift, y,
                           std::string(what) + " at X" + number_text(x) + " Y" + number_text(y) +
                               " is in the dead zone of clamp " +
                               std::string(1, static_cast<char>('A' + (i % 26))) + " (X" +
                               number_text(c - half) + " to " + number_text(c + half) +
                               ", Y below " + number_text(depth) + ")");
                break;
            }
        }
    }
}

// Once a station, at the first block that uses it.
void checker::check_station(int station, const place &at)
{
    if (has_tool_table_ && !stations_.count(station) && unknown_reported_.insert(station).second &&
        keeping(finding_kind::unknown_tool, at)) {
        ++kept_[static_cast<std::size_t>(finding_kind::unknown_tool)];
        finding f;
        f.kind = finding_kind::unknown_tool;
        f.at = at;
        f.what = "T" + std::to_string(station) + " is not in the tool table (first block that uses it)";
        found_.push_back(std::move(f));
    }
}

void checker::on_hit(const hit &h)
{
    check_point(h.at, h.x, h.y, h.shift_x, h.tolerance, "hit");
    check_station(h.station, h.at);
}

void checker::on_path(const path &p)
{
    // Along the path: its ends, and for circles and arcs points along them.
    check_point(p.at, p.x0, p.y0, p.shift_x, p.tolerance, "nibbled path");
    check_point(p.at, p.x1, p.y1, p.shift_x, p.tolerance, "nibbled path");
    if (p.kind == path_kind::line) {
        for (int i = 1; i < ARC_SAMPLES; ++i) {
            double t = static_cast<double>(i) / ARC_SAMPLES;
            check_point(p.at, p.x0 + t * (p.x1 - p.x0), p.y0 + t * (p.y1 - p.y0), p.shift_x,
                        p.tolerance, "nibbled path");
        }
    } else {
        for (int i = 1; i < ARC_SAMPLES; ++i) {
            double a = (p.start_angle + p.sweep * i / ARC_SAMPLES) * RAD;
            check_point(p.at, p.cx + p.radius * std::cos(a), p.cy + p.radius * std::sin(a),
                        p.shift_x, p.tolerance + p.radius * 0.002, "nibbled path");
        }
    }
    check_station(p.station, p.at);
}

void checker::on_finish(const program &)
{
    std::stable_sort(found_.begin(), found_.end(),
                     [](const finding &a, const finding &b) { return a.at.line < b.at.line; });
}

std::string warning_line(const std::string &file, const finding &f)
{
    return "warning: " + file + ":" + std::to_string(f.at.line) + ": " + f.what;
}

}
