// How long a program runs on the press: the timing rules of machine/timing.h
// applied to what the reader hands on, block by block in the machine's
// order (docs/timing.md). A sink, so that a program is estimated in the same
// pass that reads, checks or sums it up; it keeps nothing per hit.
#ifndef VENDRA_READBACK_ESTIMATE_H
#define VENDRA_READBACK_ESTIMATE_H

#include "machine/timing.h"
#include "reader/program.h"
#include "reader/reader.h"
#include "readback/json_text.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vendra::readback {

// One tool's part: its strokes (hits, and the strokes of its nibbling) and
// the seconds of punching (strokes × stroke) and of positioning (to its hits
// and paths and between their strokes).
struct tool_time {
    int station = 0;
    std::size_t hits = 0, paths = 0;
    double strokes = 0;
    double punching = 0;
    double positioning = 0;
    double seconds() const { return punching + positioning; }
};

// A kind of block that is a line of its own: how many and their seconds.
struct counted_time {
    std::size_t count = 0;
    double seconds = 0;
};

// The estimate of one program. Its parts add up to the total: a block that
// turns the turret or the index while it positions counts its positioning
// to the tool (or the moves), and only what the turret takes beyond it to
// the tool changes, what the index takes beyond both to the indexing.
struct estimate {
    machine::timing_profile profile;   // as used: turret_stations is the one the turret had
    std::vector<tool_time> tools;   // in station order: every station punched or in the tool table
    counted_time moves;   // G01 and G05 positionings
    counted_time tool_changes;   // turret turns, the first tool not counted: it is in the punch
    counted_time indexing;   // index turns
    counted_time repositions;   // G10
    std::size_t stops = 0;   // G00 blocks: the operator's, counted, not timed
    double strokes = 0;
    double total = 0;
    double share(double seconds) const { return total > 0 ? seconds / total : 0; }
    const tool_time *tool(int station) const;
};

// "M:SS" of whole seconds, rounded (minutes as many as it takes).
std::string clock_text(double seconds);

// What the estimate knows before the program is read.
struct estimate_options {
    machine::timing_profile profile;
    // The Y the press starts at, when known before (the program's first load
    // block): with it and the profile's turret_stations every block's time
    // is known as it comes (started(), ended()); else those that depend on
    // them wait for the end.
    bool start_known = false;
    double start_y = 0;
};

class estimator : public reader::sink {
public:
    explicit estimator(const estimate_options &o = {});
    ~estimator() override;
    estimator(const estimator &) = delete;
    estimator &operator=(const estimator &) = delete;

    void on_tool(const reader::tool_entry &t) override;
    void on_hit(const reader::hit &h) override;
    void on_path(const reader::path &p) override;
    void on_move(const reader::move &m) override;
    void on_event(const reader::event &e) override;
    void on_finish(const reader::program &summary) override;

    // Once the text is finished.
    const estimate &result() const;

    // The machine's clock when the last hit, path or move handed on began
    // (its first stroke, or its arrival) and ended; see estimate_options.
    double started() const;
    double ended() const;

private:
    struct state;
    std::unique_ptr<state> s_;
};

// A program held whole, estimated in the machine's order; `timed` (when
// given) is told each hit's, path's and move's index in its list and the
// times at which it begins and ends.
enum class timed_kind { hit, path, move };
using timed_function = std::function<void(timed_kind, std::size_t index, double start, double end)>;
estimate estimate_program(const reader::program &p, const machine::timing_profile &profile,
                          const timed_function &timed = nullptr);

// "PROGRAM: 25 hits, 4 nibbled paths, 5 tool changes, estimated 0:51", as
// vendra-post says it of a program it has written.
std::string estimate_line(const std::string &program, const estimate &e);

// The estimate's lines of the summary, and its JSON (docs/vendra-view.md).
// `profile_from` says where the profile came from ("" for the defaults).
std::string estimate_text(const estimate &e, const std::string &profile_from);
void estimate_json(json_text &j, const estimate &e, const std::string &profile_from);

}

#endif
