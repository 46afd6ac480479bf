// A nest as the simulated host holds it: the machine settings, the sheet, the
// tool library, the station and turret tables and the machining sequence,
// read and checked from a JSON nest file.
#ifndef VENDRA_NEST_NEST_H
#define VENDRA_NEST_NEST_H

#include "diagnostics/kinds.h"
#include "diagnostics/report.h"
#include "host/host_variables.h"
#include "host/records.h"
#include "machine/timing.h"
#include "machine/units.h"
#include "machine/variants.h"
#include "nest/locate.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vendra::nest {

// Capacities of the host's own tables; a nest that needs more is refused.
constexpr std::size_t MAX_STATIONS = host_sizes::STATIONS;
constexpr std::size_t MAX_TURRET = host_sizes::TURRET;
constexpr std::size_t MAX_CLAMPS = 26;
constexpr std::size_t TEXT_SIZE = host_sizes::TEXT;   // c_nes_name and c_material, NUL included
// A descriptor's text: from its byte in a station record up to the NUL in
// the record's last byte.
constexpr std::size_t DESCRIPTOR_BYTES = STATION_RECORD - STATION_DESCRIPTOR - 1;
constexpr std::size_t NC_TEXT_BYTES = 451;   // from byte 60 of an element record, NUL after it

// Angles in a nest are degrees; handlers and records take radians.
inline double radians(double degrees) { return degrees * machine::DEG_TO_RAD; }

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

const char *op_name(op o);

// One element of a body. Angles are kept in degrees as the file gives them;
// the host converts them when it calls a handler.
struct element {
    op kind = op::stop;
    double x = 0, y = 0, x2 = 0, y2 = 0, cx = 0, cy = 0;
    double radius = 0, pitch = 0, pitch1 = 0, pitch2 = 0, pitch_x = 0, pitch_y = 0;
    double distance = 0, rate = 0, s_value = 0;
    double angle = 0, dir1 = 0, dir2 = 0, pitch_angle = 0;   // degrees
    int tool = 0, index = 0, value3 = 0, value1 = 0;
    int hits = 0, holes = 0, runs = 0, count1 = 0, count2 = 0, direction = 0, sub = 0;
    bool hit_off = false;
    std::string text;
    // Where it stands: its list and its place in it.
    const class element_list *list = nullptr;
    std::size_t position = 0;

    // "body[3]", for messages and the trace.
    std::string path() const;
};

// A body as compact records: each element keeps its op and the values that
// are not zero, so that a nest in memory stays smaller than its file. Read
// back element by element; indexing in order is as cheap as iterating.
// Lists that are filled one after the other (the reader's body and
// subroutines) may share one store of records: a list then costs a few
// words besides its records, however short it is.
class element_list {
public:
    element_list() = default;
    element_list(const element_list &other);
    element_list(element_list &&other) noexcept;
    element_list &operator=(element_list other) noexcept;
    ~element_list();
    void swap(element_list &other) noexcept;

    // The body of subroutine i: "subroutines[i].body" (else "body").
    void set_subroutine(std::size_t i) { subroutine_ = static_cast<std::int32_t>(i); }
    // Its subroutine's place in the nest's list, -1 for the main body.
    long long subroutine_number() const { return subroutine_; }
    // Records from now on go to the end of `other`'s store.
    void share_store(element_list &other);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::string path() const
    {
        return subroutine_ < 0 ? std::string("body") : "subroutines[" + std::to_string(subroutine_) + "].body";
    }

    void push_back(const element &e);
    // The same, where only the fields in `may_be_set` can differ from zero.
    void push_back(const element &e, std::uint32_t may_be_set);
    // Element i, a copy, read from the first (const, so that a change to it
    // cannot pass for a change to the list). In order, read with a cursor.
    const element operator[](std::size_t i) const;

    // A place in the list to read on from: reading in order costs no search.
    struct cursor {
        std::uint64_t at = 0;
        std::size_t i = 0;   // the number of the element there
    };
    cursor start() const { return {begin_, 0}; }
    // The element at `c` (c.i < size()); `c` moves on to the next.
    const element next(cursor &c) const;

    // Reads each element once, into an element of its own: what it gives
    // stays valid until it moves on.
    class iterator {
    public:
        iterator(const element_list *list, std::size_t i) : list_(list), i_(i), at_(list->begin_) { load(); }
        const element &operator*() const { return current_; }
        const element *operator->() const { return &current_; }
        iterator &operator++();
        bool operator!=(const iterator &o) const { return i_ != o.i_; }
        bool operator==(const iterator &o) const { return i_ == o.i_; }

    private:
        void load();
        const element_list *list_;
        std::size_t i_;   // number of the element
        std::uint64_t at_ = 0, next_ = 0;   // places: block << 32 | offset
        element current_;
        std::uint32_t mask_ = 0;   // the fields that current_ holds
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, count_); }

private:
    friend class iterator;
    struct store;
    // Reads the element at `at` into e (over zeros where e has no value) and
    // answers the place of the next; `fields` gets the mask of those it set.
    std::uint64_t decode(std::uint64_t at, std::size_t i, element &e, std::uint32_t *fields = nullptr) const;
    void release() noexcept;
    // A store of its own with a copy of its records, to append to.
    void own_store();

    // Blocks of records, filled one after the other: a list grows without
    // ever copying what it holds. Only the list that wrote the store's last
    // record (its tail) appends in place.
    store *store_ = nullptr;
    std::uint64_t begin_ = 0;   // the place of the first record
    std::uint32_t count_ = 0;
    std::int32_t subroutine_ = -1;
};

// Positions in a table by a number of theirs (a tool's, a subroutine's id),
// found in constant time: open addressing, 4 bytes a slot, at most half of
// them in use. The numbers themselves stay in the table: `number_at(i)`
// answers the number of position i.
class number_index {
public:
    static constexpr std::uint32_t NONE = 0xffffffffu;

    void clear()
    {
        slots_.clear();
        used_ = 0;
    }
    std::size_t size() const { return used_; }

    template <class NumberAt> std::uint32_t find(int number, const NumberAt &number_at) const
    {
        if (slots_.empty()) return NONE;
        std::size_t mask = slots_.size() - 1;
        for (std::size_t s = slot_of(number);; s = (s + 1) & mask) {
            std::uint32_t p = slots_[s];
            if (p == NONE || number_at(p) == number) return p;
        }
    }

    // Keeps `position` for `number` unless a position is kept for it
    // already: answers the one kept.
    template <class NumberAt> std::uint32_t insert(int number, std::uint32_t position, const NumberAt &number_at)
    {
        if (2 * (used_ + 1) > slots_.size()) grow(number_at);
        std::size_t mask = slots_.size() - 1;
        for (std::size_t s = slot_of(number);; s = (s + 1) & mask) {
            std::uint32_t p = slots_[s];
            if (p == NONE) {
                slots_[s] = position;
                ++used_;
                return position;
            }
            if (number_at(p) == number) return p;
        }
    }

private:
    // Runs of 16 numbers in a row share a cache line of slots (tools and
    // subroutines are mostly numbered so, and looked up in that order);
    // the runs themselves are spread by Fibonacci hashing.
    std::size_t slot_of(int number) const
    {
        std::uint32_t u = static_cast<std::uint32_t>(number);
        std::uint32_t run = ((u >> 4) * 0x9e3779b1u) >> (32 - bits_);
        return ((run << 4) | (u & 15u)) & ((std::uint32_t(1) << bits_) - 1);
    }
    template <class NumberAt> void grow(const NumberAt &number_at)
    {
        std::vector<std::uint32_t> old;
        old.swap(slots_);
        bits_ = old.empty() ? 4 : bits_ + 1;
        slots_.assign(std::size_t(1) << bits_, NONE);
        std::size_t mask = slots_.size() - 1;
        for (std::uint32_t p : old)
            if (p != NONE) {
                std::size_t s = slot_of(number_at(p));
                while (slots_[s] != NONE)
                    s = (s + 1) & mask;
                slots_[s] = p;
            }
    }

    std::vector<std::uint32_t> slots_;
    std::size_t used_ = 0;
    int bits_ = 0;
};

struct subroutine {
    int id = 0;
    element_list body;
};

struct tool_def {
    int tool = 0;
    int shape = 0;
    double dims[2] = {0, 0};
    int ref = 0;
    bool has_g_value = false;
    double g_value = 0;
    int special_ref = 0;
    bool laser = false;
};

struct station_def {
    int tool = 0;
    int station = 0;
    double h_length = 0;
    std::string descriptor;
};

struct turret_def {
    int station = 0;
    int s = 0;
    bool k2 = false;
};

struct nest {
    // machine
    int variant = machine::VARIANT_SPECIAL_FUNCTIONS;
    int units = 0;   // 0 mm, 1 inch
    int block_step = 1;
    int max_blocks = 99999;
    int program_number = 0;
    bool write_program_number = false;
    bool write_program_number_given = false;   // said in the nest, not taken from program_number
    bool clamp_check = false;
    bool rewind = false;
    double table_size[2] = {0, 0};
    double load_position_y = 0;
    double initial_feedrate = 0;
    int sim_draw_type = 0;
    bool has_clamp_zone = false;
    double clamp_zone[2] = {0, 0};   // width along X, depth along Y: read back by the viewer's checks
    bool has_timing = false;   // machine.timing gives a key
    machine::timing_profile timing;   // machine.timing: for the estimate of the program's time
    // sheet
    std::string name, material;
    double size[2] = {0, 0};
    double thickness = 0;
    std::vector<double> clamps;
    // tables
    std::vector<tool_def> tools;
    std::vector<station_def> stations;
    std::vector<turret_def> turret;
    std::map<int, std::string> messages;
    // machining
    element_list body;
    std::vector<subroutine> subroutines;
    // Where some of its values begin in the text it was read from.
    text_places places;

    // Lookups in constant time, whatever the number of tools or subroutines:
    // the index of each tool, of the first station that holds a tool and of
    // each subroutine id. index() builds them; the reader calls it.
    number_index tool_at, first_station_at, subroutine_at;
    // How many tools, stations and subroutines the index holds: those added
    // after index() are looked up the long way.
    std::size_t indexed_tools = 0, indexed_stations = 0, indexed_subroutines = 0;
    void index();

    const tool_def *find_tool(int number) const
    {
        if (indexed_tools != tools.size()) return find_tool_long_way(number);
        std::uint32_t at = tool_at.find(number, [&](std::uint32_t i) { return tools[i].tool; });
        return at == number_index::NONE ? nullptr : &tools[at];
    }
    const station_def *first_station(int tool) const
    {
        if (indexed_stations != stations.size()) return first_station_long_way(tool);
        std::uint32_t at = first_station_at.find(tool, [&](std::uint32_t i) { return stations[i].tool; });
        return at == number_index::NONE ? nullptr : &stations[at];
    }
    const subroutine *find_subroutine(int id) const
    {
        if (indexed_subroutines != subroutines.size()) return find_subroutine_long_way(id);
        std::uint32_t at = subroutine_at.find(id, [&](std::uint32_t i) { return subroutines[i].id; });
        return at == number_index::NONE ? nullptr : &subroutines[at];
    }

private:
    const tool_def *find_tool_long_way(int number) const;
    const station_def *first_station_long_way(int tool) const;
    const subroutine *find_subroutine_long_way(int id) const;
};

// Why a nest was refused: the JSON path of the offending value, and its
// place in the file when known (line and column from 1).
struct refusal {
    std::string path;
    int line = 0, column = 0;
    std::string what;
};

// Every refusal of a nest, in file order: the first MAX_REPORTED of them
// (the lines of them that are shown) and how many there were in all.
constexpr std::size_t MAX_REPORTED = diagnostics::info(diagnostics::kind::nest_refused).cap;
struct refusals {
    std::vector<refusal> first;
    std::size_t total = 0;
};

// A value of the nest as its author wrote it, for messages: the shortest
// text that reads back as the value, in plain digits where they stay short
// (100000, not 1e+05).
std::string value_text(double v);

// Parses and checks a nest file's text in one pass. On failure `why` says
// what and where and `out` is left in an unspecified state.
bool read_nest(std::string_view text, nest &out, refusals &why);
// The same, with the first refusal in file order only.
bool read_nest(std::string_view text, nest &out, refusal &why);

// A profile file: one object of the keys of machine.timing, checked as the
// nest's are (docs/timing.md).
bool read_timing_profile(std::string_view text, machine::timing_profile &out, refusals &why);

// "FILE:LINE:COLUMN: PATH: WHAT" (the place parts only where known) by the
// one-line rule (diagnostics/one_line.h).
std::string describe(const std::string &file, const refusal &why);

// Every refusal as a line of `r` (kind nest_refused), then the count of
// those not kept.
void say_refusals(diagnostics::report &r, const std::string &file, const refusals &refused);

// read_nest, its refusals said on `r` for the nest file `file`; an NC
// program given for the nest is named as one (nest_is_program).
bool read_nest(diagnostics::report &r, const std::string &file, const std::string &text, nest &out);

// What a text that is given for a nest or a program is, by its first
// bytes, to name the mix-up of the two: a nest's JSON begins with "{" (after
// blanks and a UTF-8 byte order mark); a program's first line that is not
// blank is "%", a program number ("O123", O"NAME"), a tool table line
// ("T001 ...") or a block ("N1 ...").
bool looks_like_nest(std::string_view text);
bool looks_like_program(std::string_view text);

}

#endif
