#include "readback/listing.h"

#include "readback/lengths.h"

namespace vendra::readback {

namespace {

const char *hit_kind_name(reader::hit_kind k)
{
    switch (k) {
    case reader::hit_kind::single: return "single";
    case reader::hit_kind::row: return "row";
    case reader::hit_kind::circle: return "circle";
    case reader::hit_kind::grid: return "grid";
    }
    return "single";
}

const char *path_kind_name(reader::path_kind k)
{
    switch (k) {
    case reader::path_kind::line: return "line";
    case reader::path_kind::circle: return "circle";
    case reader::path_kind::arc: return "arc";
    }
    return "line";
}

// How many values each function's block carries: F H K, R I, A V, B V, Q/U I J L.
constexpr int VALUES[reader::SPECIAL_COUNT] = {2, 1, 1, 1, 3};

void element_of(json_text &j, const round_trip *trip, const std::vector<std::uint32_t> &sources, std::size_t i)
{
    if (!trip) return;
    j.key("element");
    if (i >= sources.size() || sources[i] == NO_SOURCE) j.null();
    else j.string(trip->expected.where(trip->expected.sources[sources[i]]));
}

void run_of(json_text &j, const reader::origin &from)
{
    j.key("run");
    if (from.call < 0) {
        j.null();
        return;
    }
    j.begin_object();
    j.key("call").integer(from.call);
    j.key("run").integer(from.run);
    j.end_object();
}

void angle_of(json_text &j, bool indexed, double angle)
{
    j.key("angle");
    if (indexed) j.number(angle);
    else j.null();
}

}

void functions_json(json_text &j, const reader::function_state &f)
{
    j.begin_array();
    for (int i = 0; i < reader::SPECIAL_COUNT; ++i) {
        if (!(f.on & (1u << i))) continue;
        j.begin_object();
        j.key("function").string(reader::special_name(static_cast<reader::special>(i)));
        j.key("code").integer(f.code[i]);
        j.key("values").begin_array();
        for (int k = 0; k < VALUES[i]; ++k)
            j.number(f.values[i][k]);
        j.end_array();
        if (i == static_cast<int>(reader::special::qu)) {
            j.key("started");
            if (f.qu_started) j.number(f.qu_start_i);
            else j.null();
        }
        j.end_object();
    }
    j.end_array();
}

// Where an item is written: its line and block, the call run that makes it
// and, after a round trip (`sources`), the element it stands for.
void origin_of(json_text &j, const reader::place &at, const reader::origin &from, const round_trip *trip,
               std::vector<std::uint32_t> round_trip::*sources, std::size_t i)
{
    j.key("line").integer(at.line);
    j.key("block").integer(at.block);
    run_of(j, from);
    if (trip) element_of(j, trip, trip->*sources, i);
}

void hit_list(json_text &j, const reader::program &p, const round_trip *trip)
{
    const lengths l(p);
    j.begin_array();
    for (std::size_t i = 0; i < p.hits.size(); ++i) {
        const reader::hit &h = p.hits[i];
        j.begin_object();
        l.json(j, "x", h.x);
        l.json(j, "y", h.y);
        l.json(j, "sheet_x", h.sheet_x());
        j.key("side").integer(h.side);
        j.key("station").integer(h.station);
        angle_of(j, h.indexed, h.angle);
        j.key("functions");
        functions_json(j, p.functions.at(h.functions));
        j.key("kind").string(hit_kind_name(h.kind));
        origin_of(j, h.at, h.from, trip, &round_trip::hit_sources, i);
        j.end_object();
    }
    j.end_array();
}

void path_list(json_text &j, const reader::program &p, const round_trip *trip)
{
    const lengths l(p);
    j.begin_array();
    for (std::size_t i = 0; i < p.paths.size(); ++i) {
        const reader::path &q = p.paths[i];
        j.begin_object();
        j.key("kind").string(path_kind_name(q.kind));
        l.json(j, "x0", q.x0);
        l.json(j, "y0", q.y0);
        l.json(j, "x1", q.x1);
        l.json(j, "y1", q.y1);
        if (q.kind != reader::path_kind::line) {
            l.json(j, "cx", q.cx);
            l.json(j, "cy", q.cy);
            l.json(j, "radius", q.radius);
            j.key("sweep").number(q.sweep);
        }
        l.json(j, "length", q.length);
        l.json(j, "sheet_shift_x", q.shift_x);
        j.key("side").integer(q.side);
        j.key("station").integer(q.station);
        angle_of(j, q.indexed, q.angle);
        j.key("form").string(q.qu ? "qu" : "plain");
        if (q.qu) {
            j.key("qu").begin_object();
            j.key("i").number(q.qu_i);
            j.key("f").number(q.qu_f);
            j.key("k").integer(q.qu_k);
            j.end_object();
        } else {
            j.key("s_code").integer(q.s_code);
        }
        j.key("functions");
        functions_json(j, p.functions.at(q.functions));
        origin_of(j, q.at, q.from, trip, &round_trip::path_sources, i);
        j.end_object();
    }
    j.end_array();
}

}
