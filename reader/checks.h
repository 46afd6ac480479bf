// Checks of a program as the machine will run it, on what each punch takes
// out of the sheet (machine/footprint.h): hits and nibbled paths partly or
// wholly off the sheet or in a clamp's dead zone, tools larger than the
// sheet's free width at a clamp, the same tool punching the same place
// twice, positions out of the table's travel, and tools that the program's
// tool table lacks. A sink, so that a program can be checked while it is
// read (or written) without being held whole.
#ifndef VENDRA_READER_CHECKS_H
#define VENDRA_READER_CHECKS_H

#include "machine/footprint.h"
#include "reader/places.h"
#include "reader/reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vendra::reader {

// A tool's outline as the nest gives it, for a station.
struct tool_outline {
    int station = 0;
    tool_shape shape = tool_shape::none;
    double width = 0, height = 0;   // along X and Y before the index angle
};

// What the program is checked against. Whatever is not given here comes
// from the program's own header (the sheet line's size and clamps, the tool
// table's outlines) or is not checked.
struct limits {
    bool has_sheet = false;
    double sheet[2] = {0, 0};   // X, Y from 0
    bool has_table = false;
    double table[2] = {0, 0};   // the travel: X, Y from 0
    bool has_clamps = false;
    std::vector<double> clamps;   // X of each clamp at the sheet's edge Y 0
    // Without it every clamp has the default dead zone (machine/footprint.h);
    // a zone of [0, 0] is none.
    bool has_clamp_zone = false;
    double clamp_zone[2] = {0, 0};   // width along X (centred on the clamp), depth along Y
    // The outlines of the nest's tools stand for the tool table's.
    bool has_tools = false;
    std::vector<tool_outline> tools;
    // The hits that the program is expected to make, 0 when not known: the
    // room for their places is taken at once, not grown by copying.
    std::size_t expected_hits = 0;
    // The program's units: the findings' texts give lengths in them (their
    // places, and every length given here, stay mm).
    units unit = units::mm;
};

enum class finding_kind {
    outside_sheet,
    outside_table,
    clamp_zone,
    unknown_tool,
    punched_twice,
    clamp_free_width,
    hand_edited,   // a line that the dialect writes otherwise, read as the control reads it
};
constexpr std::size_t FINDING_KINDS = 7;
constexpr finding_kind ALL_FINDING_KINDS[FINDING_KINDS] = {
    finding_kind::outside_sheet, finding_kind::outside_table,    finding_kind::clamp_zone,  finding_kind::unknown_tool,
    finding_kind::punched_twice, finding_kind::clamp_free_width, finding_kind::hand_edited,
};

// "outside-sheet", "outside-table", "clamp-zone", "unknown-tool",
// "punched-twice", "clamp-free-width", "hand-edited"
const char *finding_name(finding_kind k);

struct finding {
    finding_kind kind = finding_kind::outside_sheet;
    place at;
    bool has_place = false;   // x, y: where, in sheet coordinates
    double x = 0, y = 0;
    std::string what;
    // The hit or path that the finding is about, for the nest's element
    // that asked for it: its place in the program's frame (a path's start),
    // its station, and the element's JSON path once it is known.
    bool of_item = false;
    bool is_path = false;
    double frame_x = 0, frame_y = 0;
    int station = 0;
    std::string element;
};

class checker : public sink {
public:
    // At most `keep` findings of each kind are kept, the first ones found;
    // the blocks past them are only counted, so that no program, however
    // long, makes the checks hold or tell more than that.
    explicit checker(const limits &l = {}, std::size_t keep = std::numeric_limits<std::size_t>::max());
    void on_header(const header &h) override;
    void on_tool(const tool_entry &t) override;
    void on_hit(const hit &h) override;
    void on_path(const path &p) override;
    void on_hand_edit(const hand_edit &e) override;
    void on_finish(const program &summary) override;

    // In the order of the text's lines once the text is finished.
    const std::vector<finding> &findings() const { return found_; }
    std::vector<finding> &findings() { return found_; }
    // The blocks of a kind past the ones kept.
    std::size_t more(finding_kind k) const { return more_[static_cast<std::size_t>(k)]; }

private:
    struct outline_of {
        tool_shape shape = tool_shape::none;
        double width = 0, height = 0;
    };
    // A punch at the place the program punches it: its footprint in the
    // program's frame and in the sheet's.
    struct punched {
        const char *what;   // "hit", "nibbled path"
        place at;
        double x, y;   // the program's frame: a hit's centre, a path's start
        double shift;
        int station;
        double tol;
        bool is_path;
        bool indexed;
        double angle;
        bool known;   // the tool's outline is known: else its centre alone
    };
    bool keeping(finding_kind k, const place &at);   // false: only counted
    finding *report(finding_kind k, const punched &p, double x, double y, std::string what,
                    std::vector<finding> *into = nullptr);
    machine::footprint punch_of(int station, bool indexed, double angle, bool *known) const;
    std::string tool_words(int station, bool indexed, double angle) const;
    std::string len(double mm) const;
    bool zone_on() const;
    double zone_width() const;
    double zone_depth() const;
    void check_sheet(const punched &p, const machine::box &b, const machine::footprint *strokes, int count, double tol);
    void check_table(const punched &p, const machine::box &centre);
    void check_zones(const punched &p, const machine::footprint *strokes, int count, double tol, const machine::box &b);
    void check_free_width(const punched &p, const machine::footprint &punch, const machine::box &b);
    void check_station(const punched &p);
    void note_hit(const hit &h, const punched &p);
    void punch_place(const punched &p, int group, double sx, double sy);
    void punch_waiting();
    void note_path(const path &pa, const punched &p);
    int group_of(int side, int station, bool indexed, double angle);
    void report_twice(const punched &p, double sx, double sy, int first_line);
    limits lim_;
    bool has_tool_table_ = false;
    std::unordered_map<int, outline_of> outlines_;
    std::set<int> stations_;
    std::set<int> unknown_reported_;
    std::set<std::pair<int, int>> free_width_reported_;   // (station, clamp)
    std::set<std::pair<int, int>> reported_;   // (kind, line): one finding per block and kind
    std::vector<finding> found_;
    // The same place punched twice, found as the program is read and put
    // with the others once it is read, as if found then.
    std::vector<finding> twice_;
    std::size_t keep_;
    std::size_t kept_[FINDING_KINDS] = {};
    std::size_t more_[FINDING_KINDS] = {};
    int more_line_[FINDING_KINDS] = {};   // the last line counted
    // The groups of punches that may repeat each other: (side, station,
    // angle) to its number, the last one asked for at hand.
    std::map<std::tuple<int, int, long long>, int> groups_;
    std::tuple<int, int, long long> last_group_{0, 0, -1};
    int last_group_number_ = -1;
    std::vector<int> group_station_;
    // Every place punched, once, and every path nibbled, once: the path's
    // group, form, ends, centre and radius in cells, to the line of its first.
    place_table hit_places_;
    // The last few hits wait to be looked up, in their order, while the
    // memory they look at is fetched.
    struct waiting_hit {
        punched p;
        int group;
        double sx, sy;
    };
    static constexpr std::size_t WAITING = 8;
    waiting_hit waiting_[WAITING];
    std::size_t waiting_from_ = 0, waiting_count_ = 0;
    struct path_hash {
        std::size_t operator()(const std::array<std::int32_t, 9> &k) const;
    };
    std::unordered_map<std::array<std::int32_t, 9>, int, path_hash> path_places_;
};

// Hands everything to two sinks.
class tee : public sink {
public:
    tee(sink &a, sink &b) : a_(a), b_(b) {}
    void on_header(const header &h) override
    {
        a_.on_header(h);
        b_.on_header(h);
    }
    void on_tool(const tool_entry &t) override
    {
        a_.on_tool(t);
        b_.on_tool(t);
    }
    void on_hit(const hit &h) override
    {
        a_.on_hit(h);
        b_.on_hit(h);
    }
    void on_path(const path &p) override
    {
        a_.on_path(p);
        b_.on_path(p);
    }
    void on_move(const move &m) override
    {
        a_.on_move(m);
        b_.on_move(m);
    }
    void on_event(const event &e) override
    {
        a_.on_event(e);
        b_.on_event(e);
    }
    void on_special(const special_span &s) override
    {
        a_.on_special(s);
        b_.on_special(s);
    }
    void on_functions(const function_state &f) override
    {
        a_.on_functions(f);
        b_.on_functions(f);
    }
    void on_call(const sub_call &c) override
    {
        a_.on_call(c);
        b_.on_call(c);
    }
    void on_subroutine(const subroutine &s) override
    {
        a_.on_subroutine(s);
        b_.on_subroutine(s);
    }
    void on_hand_edit(const hand_edit &e) override
    {
        a_.on_hand_edit(e);
        b_.on_hand_edit(e);
    }
    void on_finish(const program &p) override
    {
        a_.on_finish(p);
        b_.on_finish(p);
    }

private:
    sink &a_, &b_;
};

}

#endif
