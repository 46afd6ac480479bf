// The picture of a program: what the reader found, laid out for drawing,
// and the two forms it is written in (a page that runs in any browser on its
// own, and a static SVG).
#pragma once

#include "machine/footprint.h"
#include "machine/shapes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vendra::picture {

// How a tool's outline is drawn. The program's tool table gives the F code
// and its A/B words; a tool that it lacks or that carries no size (a special
// tool's number) is drawn as a marker of the drawing's own size (none: no
// outline is known).
using PlotShape = machine::outline;

struct PlotTool {
    int station = 0;
    PlotShape shape = PlotShape::none;
    double width = 0;   // along X at index angle 0 (the diameter when round)
    double height = 0;   // along Y at index angle 0
    std::string label;   // the tool table's words, e.g. "F4 A50 B5"
    std::string color;   // "#rrggbb"; empty: the palette's colour by position
    double strokes = 0;   // the estimate's: its strokes, and its seconds of punching and positioning
    double seconds = 0;
};

// Every item carries the program line that made it (0-based, an index into
// PlotScene::lines) and its step: the place of the block that made it in the
// order the machine runs them, so that a subroutine's hits appear when it is
// called; and its time: the seconds of machine time at which it is punched
// (a path: its first stroke), reached or happens.
struct PlotHit {
    double x = 0, y = 0;
    int tool = 0;   // index into PlotScene::tools
    double angle = 0;   // index angle, degrees counter-clockwise
    int line = 0;
    int step = 0;
    int side = 0;   // flips or turns of the sheet before it: above 0, the other face
    double time = 0;
};

// The corners of a footprint, x y x y ..., held in place: an arc's strokes
// are many pieces, none of which takes memory of its own.
class PlotCorners {
public:
    std::size_t size() const { return n_; }
    double operator[](std::size_t i) const { return v_[i]; }
    void push_back(double v)
    {
        if (n_ < sizeof v_ / sizeof v_[0]) v_[n_++] = v;
    }

private:
    double v_[2 * machine::FOOTPRINT_POINTS] = {};
    std::size_t n_ = 0;
};

// A part of what a nibbled path removes (machine/footprint.h): a convex
// polygon, its corners counter-clockwise, grown by a radius.
struct PlotPiece {
    PlotCorners xy;
    double radius = 0;
};

struct PlotPath {
    enum Kind { segment, arc } kind = segment;
    int tool = 0;
    double angle = 0;   // the tool's index angle, degrees counter-clockwise
    // segment: from (x0, y0) to (x1, y1); arc: centre (x0, y0), radius r,
    // from start degrees through sweep degrees (counter-clockwise when
    // positive; +-360 is a whole circle).
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double r = 0, start = 0, sweep = 0;
    int line = 0;
    int step = 0;
    double time = 0, end = 0;   // its first stroke and the end of its last
    // What the strokes remove, for a tool whose outline is known and not
    // round: the drawing fills these. A round tool's band is its centre line
    // drawn as wide as the tool, with round ends, which is the same area.
    std::vector<PlotPiece> outline;
};

// One position of the head on its way through the program.
struct PlotPoint {
    double x = 0, y = 0;
    int line = 0;
    int step = 0;
    bool moved = true;   // a move led here; false: a nibbled path did, which shows its own way
    double time = 0;
};

struct PlotEvent {
    enum Kind { reposition, flip, stop, load } kind = stop;
    double x = 0, y = 0;   // where the head stood
    int line = 0;
    int step = 0;
    std::string text;   // what the drawing says of it
    double time = 0;
};

struct PlotWarning {
    bool placed = true;   // false: the finding has no place on the sheet, only a line
    double x = 0, y = 0;
    int line = 0;
    int step = 0;
    std::string text;
};

struct PlotSize {
    double x = 0, y = 0;
};

// The warnings that the page marks and tells, the first of them; the lines
// of the others still turn red, and the legend counts them all.
constexpr std::size_t PAGE_WARNINGS = 1000;

// The farthest a length of the drawing reaches from the origin, in mm: ten
// times the farthest that a nest may reach. A length past it is drawn at it
// (an angle is drawn modulo a turn), and the scene says so once.
constexpr double PLOT_REACH = 1e6;
// The longest machine time that the drawing writes, in seconds (eleven days,
// more than any sheet takes): a longer one is said to be past it.
constexpr double PLOT_TIME_REACH = 1e6;
// The estimate of the program's time (docs/timing.md): its total and the
// parts that are no tool's.
struct PlotTiming {
    double total = 0;
    double moves = 0, tool_changes = 0, indexing = 0, repositions = 0;
    std::size_t tool_change_count = 0, index_count = 0, reposition_count = 0;
    std::string profile;   // where the profile came from; empty: the defaults
};

struct PlotScene {
    std::string title;
    // The units the texts give lengths in, the program's: the scene's own
    // lengths are mm, and a length in the texts is mm / unit_mm.
    std::string units = "mm";
    double unit_mm = 1;
    std::vector<std::string> lines;   // the program's text, one entry a line
    std::vector<long> line_block;   // block number of each line, -1 when none
    std::optional<PlotSize> sheet;
    std::optional<PlotSize> table;   // the table's travel
    std::vector<double> clamps;   // X of each clamp on the sheet's lower edge
    // The clamps stay put while repositions move the sheet: from each step
    // on, the clamps stand this much further along the sheet's X. Empty: 0.
    struct ClampShift {
        double shift = 0;
        int step = 0;
    };
    std::vector<ClampShift> clamp_shifts;
    std::optional<PlotSize> clamp_zone;   // dead zone: width along X, depth into the sheet
    std::vector<PlotTool> tools;
    std::vector<PlotHit> hits;
    std::vector<PlotPath> paths;
    std::vector<PlotPoint> travel;
    std::vector<PlotEvent> events;
    std::vector<PlotWarning> warnings;
    // The lengths that were past the reach and are drawn at it, and the
    // program line (from 0) of the first.
    std::size_t clipped = 0;
    int first_clipped_line = -1;
    std::optional<PlotTiming> timing;
};

// A length as the drawing writes it: to a thousandth, no trailing zeros,
// the same in every locale.
std::string plot_number(double v);

// The colour of the tool at this position, when it brings none.
std::string palette_color(std::size_t index);

// The colour of a scene's tool: its own, else the palette's by position.
std::string tool_color(const PlotScene &scene, std::size_t index);

// Text for HTML and SVG: valid UTF-8 (a stray byte becomes U+FFFD) with
// every character that markup reads escaped.
std::string markup_text(const std::string &text);

// A tool's outline as SVG path data at the origin, index angle 0, in SVG's
// downward Y: the size it has, or a diamond `marker` wide for a tool
// without one. Its size as the legend writes it ("\u2300" 10, "20 \u00d7 5").
std::string tool_outline_path(const PlotTool &tool, double marker);
std::string tool_size_text(const PlotTool &tool, double unit_mm = 1);
const char *tool_shape_name(PlotShape shape);

// A page's template with its @NAME@ fields filled in one pass, so that no
// inserted text is read as a field.
std::string fill_page(const char *templ, const std::vector<std::pair<std::string, const std::string *>> &fields);

// One HTML document with its script, style and data inside: no network.
std::string render_html(const PlotScene &scene);

// The same drawing as one SVG document, for printing and reports; or, to
// sit inside another page that lists the tools itself, as an <svg> element
// alone: no XML declaration, no legend, its size the page's.
enum class SvgForm { document, embedded };
std::string render_svg(const PlotScene &scene, SvgForm form = SvgForm::document);

}   // namespace vendra::picture
