// What a program of the press's dialect makes the machine do, as read back
// from its NC text: the header, the tool table, every hit and nibbled path
// where it lands, the moves, the sheet events and the spans in which each
// special function is on. Lengths are millimetres whatever the program's
// units; angles are degrees.
//
// This model is shared by the viewer, its checks, the round trip and the
// picture: extend it, do not rename what is here.
#ifndef VENDRA_READER_PROGRAM_H
#define VENDRA_READER_PROGRAM_H

#include "machine/shapes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vendra::reader {

enum class units { mm, inch };

// Where a thing comes from in the text: the block's N number (0 for the
// header lines, which have none) and its line, counted from 1.
struct place {
    std::int64_t block = 0;
    int line = 0;
};

// ---- header ----

// The sheet line: "O<number> X<size x> Y<size y> T<thickness> A<clamp> B<clamp> ..."
struct sheet_line {
    std::int64_t program_number = 0;
    double size_x = 0, size_y = 0;
    double thickness = 0;
    std::vector<double> clamps;   // X positions, clamp A first
    int line = 0;
};

struct header {
    bool has_program_number = false;
    std::int64_t program_number = 0;
    bool has_name = false, has_long_name = false, has_material = false;
    std::string name;   // O"..."  (as written: it may have been cut short)
    std::string long_name;   // OP"..."
    std::string material;   // OM"..."
    bool has_sheet = false;
    sheet_line sheet;
};

// The outline that a tool table line's F code gives the punch: F1 round (A
// the diameter), F3 square, F4 and F12 rectangle, F2 oblong (A along X, B
// along Y), F19 special (A a reference number), none without an F part.
using tool_shape = vendra::machine::outline;

// "T<station> S<s> K<1|2> [F<code> A<a> [B<b>]] [G<g>] H<h>"
struct tool_entry {
    int station = 0;
    int s = 0;
    int k = 1;
    int f_code = 0;   // 0: no F part
    tool_shape shape = tool_shape::none;
    bool qu = false;   // F23 (Q group) or F24 (U group): the shape is read from A and B
    bool has_a = false, has_b = false;
    double a = 0, b = 0;   // lengths in mm; for F19 `a` is the reference number
    bool has_g = false;
    double g = 0;   // the G value, never converted
    double h = 0;   // the station's H length
    int line = 0;
    // The punch's extent along X and Y (before the index angle): 0 when unknown.
    double width() const;
    double height() const;
};

// ---- machining ----

// Special functions of the press; bit i of a `specials` mask is function i.
enum class special { f, r, a, b, qu };
constexpr int SPECIAL_COUNT = 5;
constexpr unsigned special_bit(special s) { return 1u << static_cast<unsigned>(s); }
const char *special_name(special s);   // "F", "R", "A", "B", "Q/U"

// One span in which a special function is on: from the block that switches
// it on (or changes its values) to the block that switches it off or changes
// it again. `off.block` is 0 while it is still on at the end of the program.
struct special_span {
    special function = special::f;
    int code = 0;   // G code that switched it on: 30/140, 32/33/34, 97, 35, 130
    double values[3] = {0, 0, 0};   // F: H, K; R: I; A, B: V; Q/U: I, J, L
    place on;
    place off;
};

// The special functions in force at a hit or a path, and their values:
// what the press punches with. `on` holds a special_bit per function on;
// `code` and `values` are those of the block that switched it on (as in
// special_span), 0 while it is off. Q/U also says whether its nibbling has
// been started (G132, with its I) since the function went on.
struct function_state {
    unsigned on = 0;
    int code[SPECIAL_COUNT] = {0, 0, 0, 0, 0};
    double values[SPECIAL_COUNT][3] = {};
    bool qu_started = false;
    double qu_start_i = 0;
    bool operator==(const function_state &o) const;
    bool operator!=(const function_state &o) const { return !(*this == o); }
};

// Which run of which subroutine call placed a hit or a path; call < 0 for
// the main program's own blocks.
struct origin {
    int call = -1;   // index into program::calls
    int run = 0;   // run of that call, 0 first (H runs along X, then K along Y)
    // Within the run of a call from the main program: the place among all
    // that the call made the machine do. The machine's order of everything
    // is (order, step): a call's runs take the call's `order`.
    std::size_t step = 0;
};

enum class hit_kind {
    single,   // G02
    row,   // G71
    circle,   // G72, a bolt-hole circle
    grid,   // G73
};

struct hit {
    double x = 0, y = 0;   // where the punch lands, in the program's frame
    double shift_x = 0;   // clamp travel of the repositions before it (since the last sheet change)
    int side = 0;   // sheet changes (flip or turn) before it
    int station = 0;   // T number in force
    bool indexed = false;   // a C word (or M1 with C) gave an index angle
    double angle = 0;   // index angle
    hit_kind kind = hit_kind::single;
    int item = 0;   // which hit of its cycle block, 0 first
    unsigned specials = 0;   // special functions on at the hit
    std::uint32_t functions = 0;   // index into program::functions: those on, with their values
    double tolerance = 0;   // bound of the error the words' rounding allows, mm
    double feed = 0;   // the block's F word in m/min (inch/min read as such), 0 without one
    place at;   // the block that made it
    origin from;
    std::size_t order = 0;   // place in the machine's sequence of hits, paths and moves
    // Sheet coordinates: the program's frame moved by the clamp travel.
    double sheet_x() const { return x + shift_x; }
    double sheet_y() const { return y; }
};

enum class path_kind { line, circle, arc };

// A nibbled path: G80/G81 (plain) or G161/G162 (Q/U form).
struct path {
    path_kind kind = path_kind::line;
    bool qu = false;   // G161/G162
    double x0 = 0, y0 = 0;   // start point
    double x1 = 0, y1 = 0;   // end point (the start point again for a circle)
    double cx = 0, cy = 0;   // centre (circle, arc)
    double radius = 0;   // unsigned
    double start_angle = 0;   // circle, arc: A word; line: direction
    double sweep = 0;   // circle, arc: signed sweep, counter-clockwise positive
    double length = 0;   // along the path
    double shift_x = 0;
    int side = 0;
    int station = 0;
    bool indexed = false;
    double angle = 0;
    int s_code = 0;   // plain form: S word
    double qu_i = 0, qu_f = 0;
    int qu_k = 0;   // Q/U form: I, F and K words
    unsigned specials = 0;
    std::uint32_t functions = 0;   // as hit::functions
    double tolerance = 0;
    double feed = 0;   // as a hit's; 0 for the Q/U form, whose F word is no feed rate
    place at;
    origin from;
    std::size_t order = 0;
};

enum class move_kind {
    rapid,   // G01: positioning move, sheet move, or a hit written with its hit off
    load,   // G05: to the load position (Y only)
};

struct move {
    move_kind kind = move_kind::rapid;
    bool has_from = false;   // false for the first position of the program
    double x0 = 0, y0 = 0;
    double x = 0, y = 0;   // the load position keeps X, Y is the Y word
    double shift_x = 0;
    int side = 0;
    int station = 0;
    double length = 0;   // 0 without a known start
    double feed = 0;   // as a hit's
    bool indexed = false;   // the block's C word: the machine indexes for it
    double angle = 0;
    place at;
    origin from;
    std::size_t order = 0;
};

enum class event_kind {
    clamp_check,   // G14
    program_stop,   // G00 on its own
    sheet_change,   // G05 ... M0 C0 then G00 inside the program: flip or turn
    reposition,   // G10: value is the X word (the clamp travel, negated)
    program_end,   // G03
    rewind,   // G99
    special_on,   // value[0..2] as in special_span, code the G code
    special_off,
    qu_nibble_start,   // G132: value is the I word
    sub_call,   // G83: see program::calls
    nc_text,   // a block that is no word of the dialect: passed through
    m_function,   // a block of M words only: code the (first) M number
    tool_change,   // a new T number: code the station
    start_stop,   // G00 after the start blocks (the clamp check, the first load block)
};

struct event {
    event_kind kind = event_kind::program_stop;
    int code = 0;
    special function = special::f;   // special_on / special_off
    double value[3] = {0, 0, 0};
    double x = 0, y = 0;   // where the machine is
    std::string text;   // nc_text: the block after its N word
    double feed = 0;   // reposition: the F word, as a hit's
    place at;
    origin from;
    std::size_t order = 0;   // as a hit's: its place in the machine's sequence
};

// A G83 block and what it runs.
struct sub_call {
    double x = 0, y = 0;   // first run's point
    double pitch_x = 0, pitch_y = 0;   // I, J
    int runs_x = 1, runs_y = 1;   // H, K
    std::int64_t first_block = 0, last_block = 0;   // V, W
    int subroutine = -1;   // index into program::subroutines, -1 for an empty one
    bool in_subroutine = false;   // a call written inside a subroutine: x, y are relative
    place at;
    origin from;   // unused for now: calls are listed once, as written
    std::size_t order = 0;   // main program calls: their place in the machine's order
};

// The blocks after the main program that a G83 names by their numbers.
struct subroutine {
    std::int64_t first_block = 0, last_block = 0;
    int first_line = 0, last_line = 0;
};

struct program {
    units unit = units::mm;   // as the reader was told (see reader.h)
    header head;
    std::vector<tool_entry> tools;
    std::vector<hit> hits;
    std::vector<path> paths;
    std::vector<move> moves;
    std::vector<event> events;
    std::vector<special_span> specials;
    // Every set of special functions that a hit or path was made with, each
    // once: functions[0] is all off.
    std::vector<function_state> functions = std::vector<function_state>(1);
    std::vector<sub_call> calls;
    std::vector<subroutine> subroutines;
    std::size_t blocks = 0;   // numbered blocks in the text
    std::size_t lines = 0;   // lines of text, the trailer included
    long long called_blocks = 0;   // blocks that the subroutine calls ran, every run counted
    bool has_end = false;   // G03 or G99 ended the main program
    bool has_trailer = false;   // the closing "%"

    const tool_entry *find_tool(int station) const;
};

// A line of a program edited by hand that the dialect writes otherwise but
// the control reads all the same: blanks beyond the one before each word (a
// tab, two blanks, blanks at the start or the end of a line), a comment in
// parentheses in a block or a header line, or as a line of its own, an
// empty line. The control reads the words as if written one blank apart and
// skips the rest. A pass-through text is the control's and is not looked into.
struct hand_edit {
    enum found_bits : unsigned { extra_blanks = 1, comment = 2, empty_line = 4 };
    unsigned found = 0;
    std::string comment_text;   // the first comment, its parentheses included
    place at;
};

// Why a text was refused: its line (from 1), the line's text and what is wrong.
struct error {
    int line = 0;
    std::string text;
    std::string what;
};

// "WHAT: TEXT", the text where there is one.
std::string what_of(const error &e);

// "FILE:LINE: WHAT: TEXT" by the one-line rule (diagnostics/one_line.h).
std::string describe(const std::string &file, const error &e);

// The one text of a number in messages, summaries, pictures and JSON: at
// most `decimals` decimals, trailing zeros dropped, whatever the locale; with
// `decimals` below 0 the shortest text that reads back as the same number
// ("600", "0.1", "1e+61"). Never more than it wrote, whatever the value.
std::string number_text(double v, int decimals = 3);

}

#endif
