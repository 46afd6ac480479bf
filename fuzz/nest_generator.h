// A generator of nests that keep to the nest format: any bytes become a
// nest that the nest reader accepts most of the time, so that most inputs
// run a whole program. Shared by the nest fuzz target and the round-trip
// test of the viewer.
#ifndef VENDRA_FUZZ_NEST_GENERATOR_H
#define VENDRA_FUZZ_NEST_GENERATOR_H

#include "fuzz/fuzz_input.h"
#include "machine/variants.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

namespace nest_generator {

using json = nlohmann::ordered_json;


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
    if (kind < 176)
        return common[kind % 11];
    return static_cast<int16_t>(in.raw32() & 0xffff) / 100.0;
}

inline int count(fuzz::input &in, int most)
{
    uint8_t kind = in.byte();
    if (kind >= 250)
        return 10000;
    return kind % (most + 1);
}

// Descriptor texts from option letters, numbers, groups and stray bytes.
inline std::string descriptor(fuzz::input &in)
{
    static const char *const parts[] = {
        "F", "L", "H", "H1", "H7", "K", "K3", "K12", "K-3", "R", "R2", "R5", "R-2", "I", "I0.5",
        "I12.5", "I-2", "I10.0000005", "A", "A0", "A25", "B", "B2", "Q", "U", " ", ",",
        "Q1.5,-2,3,0.5,1,2", "U1,2,3,4,5,6", "Q1,2,3,4,5", "Q 1, 2, 3, 4, 5, 6", "Q1 ,2,3,4,5,6",
        "Q1e308,1e-308,2147483648,-0,1e400,5", "U.5,5.,1,2e3,3E-2,4", "Qnan,inf,1,2,3,4",
        "99999999999999999999", "1e", "-", "+", "x"};
    const size_t n_parts = sizeof parts / sizeof parts[0];
    std::string d;
    int n = in.byte() % 8;
    for (int i = 0; i < n; ++i) {
        uint8_t kind = in.byte();
        if (kind < 224)
            d += parts[kind % n_parts];
        else
            d += static_cast<char>(1 + in.byte() % 127);   // ASCII, no NUL
    }
    return d.size() > 618 ? d.substr(0, 618) : d;
}

inline std::string plain_text(fuzz::input &in, size_t most)
{
    std::string t;
    uint8_t kind = in.byte();
    int n = kind < 240 ? kind % 40 : kind == 255 ? 1023 : in.byte();
    for (int i = 0; i < n && t.size() < most; ++i) {
        t += static_cast<char>(32 + in.byte() % 95);
    }
    return t;
}

inline json pair(fuzz::input &in) { return json::array({length(in), length(in)}); }

struct library {
    std::vector<int> punching;   // tools a station holds, not laser tools
    std::vector<int> all;
    std::vector<int> subs;
};

inline json element(fuzz::input &in, const library &lib, bool may_call)
{
    static const char *const ops[] = {
        "hit", "move", "cut", "nibble_line", "nibble_circle", "nibble_arc", "grid",
        "bolt_circle", "stop", "flip", "turn", "trap_door", "tab_break", "dwell", "nc",
        "feedrate", "sheet_move", "reposition", "sub_call", "sub_repeat"};
    std::string op = ops[in.byte() % 20];
    bool punching = op == "hit" || op == "cut" || op.compare(0, 6, "nibble") == 0 ||
                    op == "grid" || op == "bolt_circle";
    if ((punching && lib.punching.empty()) ||
        ((op == "sub_call" || op == "sub_repeat") &&
         (!may_call || lib.subs.empty() || lib.all.empty())))
        op = "stop";
    json e;
    e["op"] = op;
    if (op == "stop" || op == "flip" || op == "turn" || op == "trap_door" || op == "tab_break" ||
        op == "dwell")
        return e;
    if (op == "nc") {
        e["text"] = plain_text(in, 451);
        return e;
    }
    if (op == "feedrate") {
        e["rate"] = length(in);
        return e;
    }
    e["x"] = length(in);
    e["y"] = length(in);
    if (op == "move" || op == "sheet_move")
        return e;
    if (op == "reposition") {
        e["distance"] = length(in);
        return e;
    }
    if (op == "sub_call" || op == "sub_repeat") {
        e["tool"] = lib.all[in.byte() % lib.all.size()];
        e["sub"] = lib.subs[in.byte() % lib.subs.size()];
        if (op == "sub_repeat") {
            e["pitch_x"] = length(in);
            e["pitch_y"] = in.byte() & 1 ? 0.0 : length(in);
            e["runs"] = count(in, 20);
        }
        return e;
    }
    e["tool"] = lib.punching[in.byte() % lib.punching.size()];
    if (op == "cut" || op == "nibble_line" || op == "nibble_arc" || op == "bolt_circle") {
        e["x2"] = length(in);
        e["y2"] = length(in);
    }
    if (op == "nibble_circle" || op == "nibble_arc" || op == "bolt_circle") {
        e["cx"] = length(in);
        e["cy"] = length(in);
        e["radius"] = length(in);
    }
    if (op == "nibble_circle" || op == "nibble_arc") {
        e["direction"] = static_cast<int>(in.byte() % 4) - 1;
        e["s_value"] = length(in) / 100.0;
    }
    if (op == "nibble_line")
        e["s_value"] = length(in) / 100.0;
    if (op == "cut") {
        e["hits"] = count(in, 6);
        e["pitch"] = length(in);
    }
    if (op == "grid") {
        e["dir1"] = angle(in);
        e["dir2"] = angle(in);
        e["count1"] = count(in, 5);
        e["pitch1"] = length(in);
        e["count2"] = count(in, 5);
        e["pitch2"] = length(in);
    }
    if (op == "bolt_circle") {
        e["pitch_angle"] = angle(in);
        e["holes"] = count(in, 12);
    }
    if (op == "hit")
        e["hit_off"] = (in.byte() & 1) != 0;
    if (op == "hit" || op == "cut" || op == "bolt_circle")
        e["value3"] = in.byte() % 8;
    if (op == "cut" || op == "bolt_circle")
        e["value1"] = in.byte() % 2;
    e["index"] = static_cast<int>(in.byte() % 4) - 1;
    e["angle"] = angle(in);
    return e;
}

inline json body(fuzz::input &in, const library &lib, bool may_call)
{
    json b = json::array();
    int n = in.byte() % 24;
    for (int i = 0; i < n; ++i)
        b.push_back(element(in, lib, may_call));
    return b;
}

inline std::string generate_nest(fuzz::input &in)
{
    json nest;
    json &machine = nest["machine"];
    uint8_t variant = in.byte();
    machine["variant"] = variant % 4 == 0   ? vendra::machine::VARIANT_AXIS_GRIDS
                         : variant % 4 == 3 ? in.integer()
                                            : vendra::machine::VARIANT_SPECIAL_FUNCTIONS;
    machine["units"] = in.byte() & 1 ? "inch" : "mm";
    machine["block_step"] = 1 + in.byte() % 20;
    uint8_t limit = in.byte();
    machine["max_blocks"] = limit < 16 ? 1 + limit : 99999;
    if (in.byte() & 1)
        machine["program_number"] = in.integer() & 0x7fffffff;
    machine["clamp_check"] = (in.byte() & 1) != 0;
    machine["rewind"] = (in.byte() & 1) != 0;
    machine["table_size"] = pair(in);
    machine["load_position_y"] = length(in);
    machine["initial_feedrate"] = length(in);
    machine["sim_draw_type"] = in.byte() % 3;

    library lib;
    json tools = json::array(), stations = json::array(), turret = json::array();
    int n_tools = in.byte() % 7;
    for (int t = 1; t <= n_tools; ++t) {
        json tool;
        tool["tool"] = t;
        tool["shape"] = static_cast<int>(in.byte() % 20) - 2;
        tool["dims"] = pair(in);
        tool["ref"] = in.integer();
        if (in.byte() & 1)
            tool["g_value"] = angle(in);
        tool["special_ref"] = in.integer();
        bool laser = in.byte() < 24;
        tool["laser"] = laser;
        tools.push_back(tool);
        lib.all.push_back(t);
        // One or two stations each; station numbers may repeat.
        int holders = in.byte() % 3;
        for (int i = 0; i < holders; ++i) {
            json station;
            station["tool"] = t;
            station["station"] = 1 + in.byte() % 8;
            station["h_length"] = length(in);
            station["descriptor"] = descriptor(in);
            stations.push_back(station);
        }
        if (holders > 0 && !laser)
            lib.punching.push_back(t);
    }
    int n_turret = in.byte() % 6;
    for (int i = 0; i < n_turret; ++i)
        turret.push_back({{"station", 1 + in.byte() % 8}, {"s", in.integer()},
                          {"k2", (in.byte() & 1) != 0}});

    // The machining before the texts, so that short inputs have a body.
    int n_subs = in.byte() % 3;
    for (int i = 0; i < n_subs; ++i)
        lib.subs.push_back(10 + i);
    json main_body = body(in, lib, true);
    json subs = json::array();
    for (int id : lib.subs)
        subs.push_back({{"id", id}, {"body", body(in, lib, true)}});

    json &sheet = nest["sheet"];
    sheet["name"] = plain_text(in, 1023);
    sheet["material"] = plain_text(in, 1023);
    sheet["size"] = pair(in);
    sheet["thickness"] = length(in);
    json clamps = json::array();
    int n_clamps = count(in, 26) % 27;
    for (int i = 0; i < n_clamps; ++i)
        clamps.push_back(length(in));
    sheet["clamps"] = clamps;
    nest["tools"] = tools;
    nest["stations"] = stations;
    nest["turret"] = turret;

    uint8_t messages = in.byte();
    if (messages & 0x80) {
        static const char *const formats[] = {"%d", "%05d!", "%s", "%n%d", "%%d %d", "%d %d",
                                              "%ld", "%.3i", "%-8d|", "no number"};
        json &m = nest["messages"] = json::object();
        if (messages & 1) m["836"] = formats[in.byte() % 10];
        if (messages & 2) m["837"] = formats[in.byte() % 10];
        if (messages & 4) m["1338"] = formats[in.byte() % 10];
    }

    nest["subroutines"] = subs;
    nest["body"] = main_body;
    return nest.dump();
}

}

// The nest that the bytes of `in` describe, as JSON text.
inline std::string generate_nest(input &in) { return nest_generator::generate_nest(in); }

}

#endif
