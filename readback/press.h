// What the press does, as the round trip and `vendra-view --against`
// compare it: every hit and nibbled path with the way it is made (its look:
// the station, the index angle, the special functions on, the nibbling
// form and pitch words), the frame of the sheet it lands in (the
// repositions, flips and turns before it), the sheet events themselves, and
// the header with the tool table. Made from a program read back (made_of)
// or from a nest's job (expect_job, in job.h).
//
// A hit or path is a 32-byte punch; what made it is the side's own record
// (a source), one per element run of the job and one per hit or path of a
// program read back.
#ifndef VENDRA_READBACK_PRESS_H
#define VENDRA_READBACK_PRESS_H

#include "reader/program.h"
#include "reader/reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vendra::readback {

// How a hit or a path is made. A hit leaves the Q/U function out: it is the
// nibbling's, and the press punches a hit alike with it on or off. Values
// are as the program writes them.
struct look {
    bool is_path = false;
    int station = 0;
    bool indexed = false;
    double angle = 0;
    reader::function_state functions;
    bool qu_form = false;   // paths: G161/G162, else G80/G81
    int s_code = 0;   // plain form: S
    double qu_i = 0, qu_f = 0;   // Q/U form: I, F, K
    int qu_k = 0;
    bool operator==(const look &o) const;
};

// The looks of both sides of a comparison, each numbered once.
class look_table {
public:
    std::uint32_t number(const look &l);
    const look &operator[](std::uint32_t i) const { return looks_[i]; }
    std::size_t size() const { return looks_.size(); }

private:
    struct hash {
        std::size_t operator()(const look &l) const;
    };
    std::vector<look> looks_;
    std::unordered_map<look, std::uint32_t, hash> numbers_;
    // Runs of hits made alike are the rule: the last look asked for is
    // compared before any hash is made.
    std::uint32_t last_ = 0xffffffffu;
};

struct punch {
    double x = 0, y = 0;   // a hit: where it lands; a path: its start
    float tolerance = 0;   // the rounding its words allow, mm
    std::uint32_t look = 0;   // look_table number
    std::uint32_t frame = 0;   // 1 + the side's event of the last reposition or sheet change before it; 0: none
    std::uint32_t source = 0;   // the side's record of what made it
};
static_assert(sizeof(punch) == 32, "a punch is 32 bytes");

// Where a nibbled path runs besides its start.
struct path_shape {
    reader::path_kind kind = reader::path_kind::line;
    double x1 = 0, y1 = 0, cx = 0, cy = 0, radius = 0, sweep = 0;
};

enum class sheet_event_kind { reposition, sheet_change, stop };

struct sheet_event {
    sheet_event_kind kind = sheet_event_kind::stop;
    double value = 0;   // a reposition: its X word (the clamp travel negated), mm
    float tolerance = 0;
    std::uint32_t source = 0;
    bool frames() const { return kind != sheet_event_kind::stop; }
};

// One line of the tool table.
struct tool_line {
    int station = 0, s = 0, k = 1, f_code = 0;
    bool has_a = false, has_b = false, has_g = false;
    double a = 0, b = 0, g = 0, h = 0;   // lengths in mm; the A of F19 a number
    std::uint32_t source = 0;   // job: the station record; program: the line
};

struct press_header {
    bool has_number = false;
    std::int64_t number = 0;
    bool has_name = false, has_long_name = false, has_material = false;
    std::string name, long_name, material;
    bool has_sheet = false;
    std::int64_t sheet_number = 0;
    double size_x = 0, size_y = 0, thickness = 0;
    std::vector<double> clamps;
    bool has_table = false;
    std::vector<tool_line> tools;
    int line = 0;   // a program's sheet line
};

// What one side does, in the machine's order.
struct press {
    std::vector<punch> punches;
    std::vector<sheet_event> events;
    press_header head;
};

// What made a hit, path or event of a program read back.
struct made_source {
    reader::place at;
    std::uint64_t outer = 0;   // one key for all that one call of the main program makes, else the block's
    std::uint32_t item = 0;   // the program's hit, path or event
    std::uint32_t shape = 0;   // a path's: made::shapes
};

struct made {
    press does;
    bool inch = false;   // an inch program: its differences tell lengths in inches
    std::vector<made_source> sources;
    std::vector<path_shape> shapes;
    const path_shape *shape_of(const punch &p) const { return &shapes[sources[p.source].shape]; }
};

// The program's hits, paths, sheet events, header and tool table.
made made_of(const reader::program &p, look_table &looks);

// The same made while the program is read, none of its hits or paths kept
// but as punches: `result` once the reader has finished.
class made_sink : public reader::sink {
public:
    explicit made_sink(look_table &looks);
    void on_tool(const reader::tool_entry &t) override { tools_.push_back(t); }
    void on_functions(const reader::function_state &f) override { functions_.push_back(f); }
    void on_hit(const reader::hit &h) override;
    void on_path(const reader::path &p) override;
    void on_event(const reader::event &e) override;
    void on_finish(const reader::program &summary) override;
    void reserve(std::size_t punches, std::size_t paths)
    {
        punches_.reserve(punches);
        result.sources.reserve(punches);
        result.shapes.reserve(paths);
    }
    std::size_t hits() const { return hits_; }
    std::size_t paths() const { return paths_; }
    made result;

private:
    // The machine's order: (order, step), then hits, paths, events, each
    // kind in the order read.
    struct order_key {
        std::uint64_t order, step;
        std::uint32_t kind, item;
        bool operator<(const order_key &o) const
        {
            return order != o.order ? order < o.order
                : step != o.step    ? step < o.step
                : kind != o.kind    ? kind < o.kind
                                    : item < o.item;
        }
    };
    struct pending {
        order_key key;
        punch p;
    };
    struct pending_event {
        order_key key;
        sheet_event e;
    };
    std::uint32_t source_of(const reader::place &at, const reader::origin &from, std::size_t order, std::size_t item);

    look_table &looks_;
    std::vector<reader::tool_entry> tools_;
    std::vector<reader::function_state> functions_ = std::vector<reader::function_state>(1);
    std::vector<pending> punches_;
    std::vector<pending_event> sheet_events_;
    std::uint32_t hits_ = 0, paths_ = 0, events_ = 0;
    struct last_hit {
        bool known = false;
        int station = 0;
        bool indexed = false;
        std::uint32_t functions = 0;
        double angle = 0;
        std::uint32_t look = 0;
    } last_hit_;
};

// The functions as a hit counts them: without Q/U.
reader::function_state hit_functions(const reader::function_state &f);

}

#endif
