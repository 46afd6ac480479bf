// A generator of nests that keep to the nest format: any bytes become a
// nest that the nest reader accepts most of the time, so that most inputs
// run a whole program. Shared by the nest fuzz target and the round-trip
// test of the viewer.
#ifndef VENDRA_FUZZ_NEST_GENERATOR_H
#define VENDRA_FUZZ_NEST_GENERATOR_H

#include "fuzz/fuzz_input.h"
#include "machine/variants.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fuzz {

namespace nest_generator {

// Lengths and positions: mostly plain millimetres, now and then the limits.
inline double length(fuzz::input &in)
{
    uint8_t kind = in.byte();
    switch (kind % 16) {
    case 0: return 100000;
    case 1: return -100000;
    case 2: return 0.000001 * static_cast<int8_t>(in.byte());
    case 3: return static_cast<int32_t>(in.raw32()) % 100000 / 7.0;
    default: return static_cast<int16_t>(in.raw32() & 0xffff) / 64.0;
    }
}

inline double angle(fuzz::input &in)
{
    static const double common[] = {0, 90, 180, 270, -90, 360, 30, 120, 45, 89.9, 89.9999999};
    uint8_t kind = in.byte();
    if (kind < 176) return common[kind % 11];
    return static_cast<int16_t>(in.raw32() & 0xffff) / 100.0;
}

inline int count(fuzz::input &in, int most)
{
    uint8_t kind = in.byte();
    if (kind >= 250) return 10000;
    return kind % (most + 1);
}

// Descriptor texts from option letters, numbers, groups and stray bytes,
// into d.
inline void descriptor(fuzz::input &in, std::string &d)
{
    static const char *const parts[] = {"F",
                                        "L",
                                        "H",
                                        "H1",
                                        "H7",
                                        "K",
                                        "K3",
                                        "K12",
                                        "K-3",
                                        "R",
                                        "R2",
                                        "R5",
                                        "R-2",
                                        "I",
                                        "I0.5",
                                        "I12.5",
                                        "I-2",
                                        "I10.0000005",
                                        "A",
                                        "A0",
                                        "A25",
                                        "B",
                                        "B2",
                                        "Q",
                                        "U",
                                        " ",
                                        ",",
                                        "Q1.5,-2,3,0.5,1,2",
                                        "U1,2,3,4,5,6",
                                        "Q1,2,3,4,5",
                                        "Q 1, 2, 3, 4, 5, 6",
                                        "Q1 ,2,3,4,5,6",
                                        "Q1e308,1e-308,2147483648,-0,1e400,5",
                                        "U.5,5.,1,2e3,3E-2,4",
                                        "Qnan,inf,1,2,3,4",
                                        "99999999999999999999",
                                        "1e",
                                        "-",
                                        "+",
                                        "x"};
    const size_t n_parts = sizeof parts / sizeof parts[0];
    d.clear();
    int n = in.byte() % 8;
    for (int i = 0; i < n; ++i) {
        uint8_t kind = in.byte();
        if (kind < 224) d += parts[kind % n_parts];
        else d += static_cast<char>(1 + in.byte() % 127);   // ASCII, no NUL
    }
    if (d.size() > 618) d.resize(618);
}

// The nest is written as JSON text as it is drawn from the bytes: no
// document is built, so that a nest costs no more than its text. A writer
// appends to a text it does not own, so that the texts of one nest after
// another reuse the same memory.
class writer {
public:
    explicit writer(std::string &text) : text_(text) {}

    void key(const char *name)
    {
        comma();
        text_ += '"';
        text_ += name;
        text_ += "\":";
        fresh_ = true;
    }
    void open(char bracket)
    {
        comma();
        text_ += bracket;
        fresh_ = true;
    }
    void close(char bracket)
    {
        text_ += bracket;
        fresh_ = false;
    }
    void number(double v)
    {
        comma();
        char digits[64];
        std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v);
        text_.append(digits, r.ec == std::errc() ? r.ptr : digits);
    }
    void integer(long long v)
    {
        comma();
        char digits[24];
        std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v);
        text_.append(digits, r.ptr);
    }
    void boolean(bool v)
    {
        comma();
        text_ += v ? "true" : "false";
    }
    // Any bytes, as a JSON string: the runs that need no escape in one piece.
    void string(std::string_view s)
    {
        static const char hex[] = "0123456789abcdef";
        comma();
        text_ += '"';
        std::size_t from = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            unsigned char u = static_cast<unsigned char>(s[i]);
            if (u >= 0x20 && u != '"' && u != '\\') continue;
            text_.append(s.data() + from, i - from);
            from = i + 1;
            if (u < 0x20) {
                text_ += "\\u00";
                text_ += hex[u >> 4];
                text_ += hex[u & 15];
            } else {
                text_ += '\\';
                text_ += static_cast<char>(u);
            }
        }
        text_.append(s.data() + from, s.size() - from);
        text_ += '"';
    }
    // Up to `most` printable ASCII characters drawn from the bytes, as a
    // JSON string.
    void printable(fuzz::input &in, std::size_t most)
    {
        uint8_t kind = in.byte();
        int n = kind < 240 ? kind % 24 : kind == 255 ? 1023 : in.byte();
        comma();
        char escaped[2 * 1023 + 2];
        std::size_t length = 0;
        escaped[length++] = '"';
        for (std::size_t i = 0; i < static_cast<std::size_t>(n) && i < most && i < 1023; ++i) {
            char c = static_cast<char>(32 + in.byte() % 95);
            if (c == '"' || c == '\\') escaped[length++] = '\\';
            escaped[length++] = c;
        }
        escaped[length++] = '"';
        text_.append(escaped, length);
    }
    void pair(double a, double b)
    {
        open('[');
        number(a);
        number(b);
        close(']');
    }
    // Appends what another writer wrote, as the next value.
    void value(const std::string &text)
    {
        comma();
        text_ += text;
    }

private:
    void comma()
    {
        if (!fresh_ && !text_.empty()) text_ += ',';
        fresh_ = false;
    }
    std::string &text_;
    bool fresh_ = true;
};

struct library {
    std::vector<int> punching;   // tools a station holds, not laser tools
    std::vector<int> all;
    std::vector<int> subs;
};

enum class op {
    hit,
    move,
    cut,
    nibble_line,
    nibble_circle,
    nibble_arc,
    grid,
    bolt_circle,
    stop,
    flip,
    turn,
    trap_door,
    tab_break,
    dwell,
    nc,
    feedrate,
    sheet_move,
    reposition,
    sub_call,
    sub_repeat,
};

inline const char *op_name(op o)
{
    static const char *const names[] = {"hit",        "move",       "cut",         "nibble_line", "nibble_circle",
                                        "nibble_arc", "grid",       "bolt_circle", "stop",        "flip",
                                        "turn",       "trap_door",  "tab_break",   "dwell",       "nc",
                                        "feedrate",   "sheet_move", "reposition",  "sub_call",    "sub_repeat"};
    return names[static_cast<int>(o)];
}

inline bool is_punching(op o) { return o != op::move && o <= op::bolt_circle; }
inline bool has_no_values(op o) { return o >= op::stop && o <= op::dwell; }
inline bool is_call(op o) { return o == op::sub_call || o == op::sub_repeat; }

inline void punching_keys(writer &w, fuzz::input &in, op o);

inline void element(writer &w, fuzz::input &in, const library &lib, bool may_call)
{
    op o = static_cast<op>(in.byte() % 20);
    if ((is_punching(o) && lib.punching.empty()) || (is_call(o) && (!may_call || lib.subs.empty() || lib.all.empty())))
        o = op::stop;
    w.open('{');
    w.key("op");
    w.string(op_name(o));
    auto done = [&] { w.close('}'); };
    if (has_no_values(o)) return done();
    if (o == op::nc) {
        w.key("text");
        w.printable(in, 451);
        return done();
    }
    if (o == op::feedrate) {
        w.key("rate");
        w.number(length(in));
        return done();
    }
    w.key("x");
    w.number(length(in));
    w.key("y");
    w.number(length(in));
    if (o == op::move || o == op::sheet_move) return done();
    if (o == op::reposition) {
        w.key("distance");
        w.number(length(in));
        return done();
    }
    if (is_call(o)) {
        w.key("tool");
        w.integer(lib.all[in.byte() % lib.all.size()]);
        w.key("sub");
        w.integer(lib.subs[in.byte() % lib.subs.size()]);
        if (o == op::sub_repeat) {
            w.key("pitch_x");
            w.number(length(in));
            w.key("pitch_y");
            w.number(in.byte() & 1 ? 0.0 : length(in));
            w.key("runs");
            w.integer(count(in, 20));
        }
        return done();
    }
    w.key("tool");
    w.integer(lib.punching[in.byte() % lib.punching.size()]);
    punching_keys(w, in, o);
    done();
}

// The keys of a punching element after its tool, each as its op has it.
inline void punching_keys(writer &w, fuzz::input &in, op o)
{
    bool nibble_round = o == op::nibble_circle || o == op::nibble_arc;
    if (o == op::cut || o == op::nibble_line || o == op::nibble_arc || o == op::bolt_circle) {
        w.key("x2");
        w.number(length(in));
        w.key("y2");
        w.number(length(in));
    }
    if (nibble_round || o == op::bolt_circle) {
        w.key("cx");
        w.number(length(in));
        w.key("cy");
        w.number(length(in));
        w.key("radius");
        w.number(length(in));
    }
    if (nibble_round) {
        w.key("direction");
        w.integer(static_cast<int>(in.byte() % 4) - 1);
        w.key("s_value");
        w.number(length(in) / 100.0);
    }
    if (o == op::nibble_line) {
        w.key("s_value");
        w.number(length(in) / 100.0);
    }
    if (o == op::cut) {
        w.key("hits");
        w.integer(count(in, 6));
        w.key("pitch");
        w.number(length(in));
    }
    if (o == op::grid) {
        w.key("dir1");
        w.number(angle(in));
        w.key("dir2");
        w.number(angle(in));
        w.key("count1");
        w.integer(count(in, 5));
        w.key("pitch1");
        w.number(length(in));
        w.key("count2");
        w.integer(count(in, 5));
        w.key("pitch2");
        w.number(length(in));
    }
    if (o == op::bolt_circle) {
        w.key("pitch_angle");
        w.number(angle(in));
        w.key("holes");
        w.integer(count(in, 12));
    }
    if (o == op::hit) {
        w.key("hit_off");
        w.boolean((in.byte() & 1) != 0);
    }
    if (o == op::hit || o == op::cut || o == op::bolt_circle) {
        w.key("value3");
        w.integer(in.byte() % 8);
    }
    if (o == op::cut || o == op::bolt_circle) {
        w.key("value1");
        w.integer(in.byte() % 2);
    }
    w.key("index");
    w.integer(static_cast<int>(in.byte() % 4) - 1);
    w.key("angle");
    w.number(angle(in));
}

inline void body(writer &b, fuzz::input &in, const library &lib, bool may_call)
{
    b.open('[');
    int n = in.byte() % 8;
    for (int i = 0; i < n; ++i)
        element(b, in, lib, may_call);
    b.close(']');
}

inline void machine_section(writer &machine, fuzz::input &in)
{
    machine.open('{');
    uint8_t variant = in.byte();
    machine.key("variant");
    machine.integer(variant % 4 == 0       ? vendra::machine::VARIANT_AXIS_GRIDS
                        : variant % 4 == 3 ? in.integer()
                                           : vendra::machine::VARIANT_SPECIAL_FUNCTIONS);
    machine.key("units");
    machine.string(in.byte() & 1 ? "inch" : "mm");
    machine.key("block_step");
    machine.integer(1 + in.byte() % 20);
    uint8_t limit = in.byte();
    machine.key("max_blocks");
    machine.integer(limit < 16 ? 1 + limit : 99999);
    if (in.byte() & 1) {
        machine.key("program_number");
        machine.integer(in.integer() & 0x7fffffff);
    }
    machine.key("clamp_check");
    machine.boolean((in.byte() & 1) != 0);
    machine.key("rewind");
    machine.boolean((in.byte() & 1) != 0);
    machine.key("table_size");
    double tx = length(in);
    machine.pair(tx, length(in));
    machine.key("load_position_y");
    machine.number(length(in));
    machine.key("initial_feedrate");
    machine.number(length(in));
    machine.key("sim_draw_type");
    machine.integer(in.byte() % 3);
    machine.close('}');
}

// The texts of one nest's parts, drawn in the order of the bytes and joined
// in the order of the file.
struct parts {
    std::string tools, stations, turret, main_body, subroutines, sheet, descriptor;
    library lib;

    void clear()
    {
        for (std::string *s : {&tools, &stations, &turret, &main_body, &subroutines, &sheet, &descriptor})
            s->clear();
        lib.punching.clear();
        lib.all.clear();
        lib.subs.clear();
    }
};

// The tools, each held by up to two stations, and the turret's records.
inline void tool_tables(fuzz::input &in, parts &p)
{
    writer tools(p.tools), stations(p.stations), turret(p.turret);
    tools.open('[');
    stations.open('[');
    turret.open('[');
    int n_tools = in.byte() % 5;
    for (int tool = 1; tool <= n_tools; ++tool) {
        writer &w = tools;
        w.open('{');
        w.key("tool");
        w.integer(tool);
        w.key("shape");
        w.integer(static_cast<int>(in.byte() % 20) - 2);
        w.key("dims");
        double d0 = length(in);
        w.pair(d0, length(in));
        w.key("ref");
        w.integer(in.integer());
        if (in.byte() & 1) {
            w.key("g_value");
            w.number(angle(in));
        }
        w.key("special_ref");
        w.integer(in.integer());
        bool laser = in.byte() < 24;
        w.key("laser");
        w.boolean(laser);
        w.close('}');
        p.lib.all.push_back(tool);
        // One or two stations each; station numbers may repeat.
        int holders = in.byte() % 3;
        for (int i = 0; i < holders; ++i) {
            writer &s = stations;
            s.open('{');
            s.key("tool");
            s.integer(tool);
            s.key("station");
            s.integer(1 + in.byte() % 8);
            s.key("h_length");
            s.number(length(in));
            s.key("descriptor");
            descriptor(in, p.descriptor);
            s.string(p.descriptor);
            s.close('}');
        }
        if (holders > 0 && !laser) p.lib.punching.push_back(tool);
    }
    int n_turret = in.byte() % 6;
    for (int i = 0; i < n_turret; ++i) {
        writer &w = turret;
        w.open('{');
        w.key("station");
        w.integer(1 + in.byte() % 8);
        w.key("s");
        w.integer(in.integer());
        w.key("k2");
        w.boolean((in.byte() & 1) != 0);
        w.close('}');
    }
    tools.close(']');
    stations.close(']');
    turret.close(']');
}

inline void sheet_section(writer &sheet, fuzz::input &in)
{
    sheet.open('{');
    sheet.key("name");
    sheet.printable(in, 1023);
    sheet.key("material");
    sheet.printable(in, 1023);
    sheet.key("size");
    double sx = length(in);
    sheet.pair(sx, length(in));
    sheet.key("thickness");
    sheet.number(length(in));
    sheet.key("clamps");
    sheet.open('[');
    int n_clamps = count(in, 26) % 27;
    for (int i = 0; i < n_clamps; ++i)
        sheet.number(length(in));
    sheet.close(']');
    sheet.close('}');
}

// The message texts of the nest, now and then, printf's directives among them.
inline void messages(writer &nest, fuzz::input &in)
{
    uint8_t which = in.byte();
    if (!(which & 0x80)) return;
    static const char *const formats[] = {"%d",    "%05d!", "%s",   "%n%d",  "%%d %d",
                                          "%d %d", "%ld",   "%.3i", "%-8d|", "no number"};
    static const char *const numbers[] = {"836", "837", "1338"};
    nest.key("messages");
    nest.open('{');
    for (int k = 0; k < 3; ++k)
        if (which & (1 << k)) {
            nest.key(numbers[k]);
            nest.string(formats[in.byte() % 10]);
        }
    nest.close('}');
}

inline void generate_nest(fuzz::input &in, std::string &out, parts &p)
{
    out.clear();
    p.clear();
    writer nest(out);
    nest.open('{');
    nest.key("machine");
    machine_section(nest, in);
    tool_tables(in, p);

    // The machining before the texts, so that short inputs have a body.
    int n_subs = in.byte() % 3;
    for (int i = 0; i < n_subs; ++i)
        p.lib.subs.push_back(10 + i);
    writer main_body(p.main_body);
    body(main_body, in, p.lib, true);
    writer subs(p.subroutines);
    subs.open('[');
    for (int id : p.lib.subs) {
        subs.open('{');
        subs.key("id");
        subs.integer(id);
        subs.key("body");
        body(subs, in, p.lib, true);
        subs.close('}');
    }
    subs.close(']');
    writer sheet(p.sheet);
    sheet_section(sheet, in);

    nest.key("sheet");
    nest.value(p.sheet);
    nest.key("tools");
    nest.value(p.tools);
    nest.key("stations");
    nest.value(p.stations);
    nest.key("turret");
    nest.value(p.turret);
    messages(nest, in);
    nest.key("subroutines");
    nest.value(p.subroutines);
    nest.key("body");
    nest.value(p.main_body);
    nest.close('}');
}

}

// The nest that the bytes of `in` describe, as JSON text, into `out`; `parts`
// holds the pieces in between, so that one nest after another allocates
// nothing once they have grown.
inline void generate_nest(input &in, std::string &out, nest_generator::parts &parts)
{
    nest_generator::generate_nest(in, out, parts);
}

// The same as a text of its own.
inline std::string generate_nest(input &in)
{
    std::string out;
    nest_generator::parts parts;
    nest_generator::generate_nest(in, out, parts);
    return out;
}

}

#endif
