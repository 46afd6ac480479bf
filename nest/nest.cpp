// The nest reader: one streaming pass of a SAX parser over the text, straight
// into the nest's compact records. No document and no map of places is kept:
// a place in the file is worked out only for a refusal.
#include "nest/nest.h"

#include <nlohmann/json.hpp>
#include <rapidjson/reader.h>

#include "nest/text_stream.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_set>

namespace vendra::nest {

using json = nlohmann::ordered_json;

namespace {

// Applies to both signs: a length may run from -100000 to 100000, ends included, as check_number
// refuses only what lies beyond them. Pairs and clamps are held to it as well.
const double LENGTH_LIMIT = 100000.0;
// Angles, feed rates and plain values have no range of their own; the same
// bound keeps every number that reaches a handler printable and sane.
const double NUMBER_LIMIT = 100000.0;
// Upper end of the counts (hits, holes, runs, count1, count2). Their lower end is 0, so 0 is taken
// and -1 refused.
const long long COUNT_LIMIT = 10000;
// Deeper than any nest goes; the parser keeps its own stack, this bounds ours.
const std::size_t MAX_DEPTH = 10000;
// Far deeper than any nest goes, and shallow enough for any thread's stack
// (each level costs the recursive parser a few hundred bytes of it).
const std::size_t RECURSION_DEPTH = 100;

// ---- the element fields: one table, which the reader, the op table and the
// compact records all go by ----

enum class kind { length, number, integer, boolean, text };

// One row per key that an element can carry besides its op. `real` is set for the doubles and
// `whole` for the ints; hit_off and text have neither, so code that walks the table tells those
// two apart by HIT_OFF_FIELD and TEXT_FIELD. A row's index is the field's bit in every mask:
// allowed, required, seen and the one inside a record.
struct element_field {
    const char *key;
    kind type;
    double element::*real;
    int element::*whole;
    long long lo, hi;   // integers
};

// The order is part of the record format: push_back writes the fields by rising index and decode
// reads them back the same way. x is bit 0, y bit 1, tool bit 2, text bit 31. hit_off and text
// must stay the last two, since their indices are counted from the end.
const element_field element_fields[] = {
    {"x", kind::length, &element::x, nullptr, 0, 0},
    {"y", kind::length, &element::y, nullptr, 0, 0},
    {"tool", kind::integer, nullptr, &element::tool, INT_MIN, INT_MAX},
    {"x2", kind::length, &element::x2, nullptr, 0, 0},
    {"y2", kind::length, &element::y2, nullptr, 0, 0},
    {"cx", kind::length, &element::cx, nullptr, 0, 0},
    {"cy", kind::length, &element::cy, nullptr, 0, 0},
    {"radius", kind::length, &element::radius, nullptr, 0, 0},
    {"pitch", kind::length, &element::pitch, nullptr, 0, 0},
    {"pitch1", kind::length, &element::pitch1, nullptr, 0, 0},
    {"pitch2", kind::length, &element::pitch2, nullptr, 0, 0},
    {"pitch_x", kind::length, &element::pitch_x, nullptr, 0, 0},
    {"pitch_y", kind::length, &element::pitch_y, nullptr, 0, 0},
    {"distance", kind::length, &element::distance, nullptr, 0, 0},
    {"rate", kind::number, &element::rate, nullptr, 0, 0},
    {"s_value", kind::number, &element::s_value, nullptr, 0, 0},
    {"angle", kind::number, &element::angle, nullptr, 0, 0},
    {"dir1", kind::number, &element::dir1, nullptr, 0, 0},
    {"dir2", kind::number, &element::dir2, nullptr, 0, 0},
    {"pitch_angle", kind::number, &element::pitch_angle, nullptr, 0, 0},
    {"index", kind::integer, nullptr, &element::index, INT_MIN, INT_MAX},
    {"direction", kind::integer, nullptr, &element::direction, INT_MIN, INT_MAX},
    {"sub", kind::integer, nullptr, &element::sub, INT_MIN, INT_MAX},
    {"value3", kind::integer, nullptr, &element::value3, 0, 7},
    {"value1", kind::integer, nullptr, &element::value1, 0, 1},
    {"hits", kind::integer, nullptr, &element::hits, 0, COUNT_LIMIT},
    {"holes", kind::integer, nullptr, &element::holes, 0, COUNT_LIMIT},
    {"runs", kind::integer, nullptr, &element::runs, 0, COUNT_LIMIT},
    {"count1", kind::integer, nullptr, &element::count1, 0, COUNT_LIMIT},
    {"count2", kind::integer, nullptr, &element::count2, 0, COUNT_LIMIT},
    {"hit_off", kind::boolean, nullptr, nullptr, 0, 0},
    {"text", kind::text, nullptr, nullptr, 0, 0},
};
const int FIELD_COUNT = sizeof element_fields / sizeof element_fields[0];
// The table has 32 rows, so the 32-bit masks are full: one more field needs wider masks in
// op_info, in `seen` and in the records.
static_assert(sizeof element_fields / sizeof element_fields[0] <= 32, "one bit per field");
const int HIT_OFF_FIELD = FIELD_COUNT - 2;
const int TEXT_FIELD = FIELD_COUNT - 1;

// Names found by their length, then their bytes: a key is compared with
// the few names of its length only, and never measured.
class key_table {
public:
    // Builds ranges by length: the entries are sorted by length, and first_[n] is the index of the
    // first entry of n bytes or more. For the element fields first_[1] is 0, first_[2] is 2 (after
    // x and y) and first_[3] is 6 (after x2, y2, cx and cy). Only pointers to the names are kept,
    // so the names must outlive the table.
    template <class Name> key_table(int count, Name name_of)
    {
        std::vector<entry> all;
        for (int i = 0; i < count; ++i) {
            const char *name = name_of(i);
            std::size_t length = std::strlen(name);
            // A name of 32 bytes or more is left out, and find answers -1 for a key that long
            // without looking.
            if (length < LONGEST) all.push_back({name, i, length});
        }
        std::stable_sort(all.begin(), all.end(), [](const entry &a, const entry &b) { return a.length < b.length; });
        entries_ = all;
        std::size_t k = 0;
        for (std::size_t length = 0; length <= LONGEST; ++length) {
            // `k` only moves forward, so a length that no name has gets the same start as the next
            // length, and its range in find is empty.
            while (k < entries_.size() && entries_[k].length < length)
                ++k;
            first_[length] = k;
        }
    }

    int find(const char *key, std::size_t length) const
    {
        // The bound also keeps first_[length + 1] inside the array: the longest key looked up has
        // 31 bytes and reads first_[32], which holds the count of entries.
        if (length >= LONGEST) return -1;
        for (std::size_t k = first_[length]; k < first_[length + 1]; ++k) {
            const entry &e = entries_[k];
            // Comparing the first bytes turns away other names of the same length without a call
            // of memcmp. The key need not end in a NUL.
            if (e.name[0] == key[0] && std::memcmp(e.name, key, length) == 0) return e.index;
        }
        return -1;
    }

private:
    static const std::size_t LONGEST = 32;
    struct entry {
        const char *name;
        int index;
        std::size_t length;
    };
    std::vector<entry> entries_;
    std::size_t first_[LONGEST + 1] = {};
};

int element_field_of(const char *key, std::size_t length)
{
    // Built at the first call and kept. The answer is -1 for a key that is no element field; "op"
    // is one of those, as Key tells it apart by itself.
    static const key_table table(FIELD_COUNT, [](int f) { return element_fields[f].key; });
    return length == 0 ? -1 : table.find(key, length);
}

// The names serve the messages (suggestions, missing keys), the masks serve the checks: a shift or
// an AND per test instead of a search by name. `required` must be a part of `keys`, else no
// element of that op could pass.
struct op_info {
    const char *name;
    op kind;
    std::vector<std::string> keys;   // besides "op"
    std::vector<std::string> required;
    std::uint32_t allowed_mask = 0, required_mask = 0;
};

std::uint32_t mask_of(const std::vector<std::string> &keys)
{
    // Every name must be a key of element_fields: element_field_of answers -1 for any other, and a
    // shift by -1 is undefined. For {"x", "y", "tool"} the bits 0, 1 and 2 give 7.
    std::uint32_t m = 0;
    for (const std::string &k : keys)
        m |= 1u << element_field_of(k.data(), k.size());
    return m;
}

// A new op needs a row here, and a place in is_punching if its tool must be held by a station.
// Both masks are derived from the names after the rows are made, so names and masks cannot drift
// apart.
std::vector<op_info> make_ops()
{
    std::vector<op_info> table = {
        {"hit", op::hit, {"x", "y", "tool", "index", "angle", "hit_off", "value3"}, {"x", "y", "tool"}},
        {"move", op::move, {"x", "y"}, {"x", "y"}},
        {"cut",
         op::cut,
         {"x", "y", "x2", "y2", "tool", "hits", "pitch", "index", "angle", "value3", "value1"},
         {"x", "y", "x2", "y2", "tool"}},
        {"nibble_line",
         op::nibble_line,
         {"x", "y", "x2", "y2", "tool", "s_value", "index", "angle"},
         {"x", "y", "x2", "y2", "tool"}},
        {"nibble_circle",
         op::nibble_circle,
         {"x", "y", "cx", "cy", "radius", "direction", "tool", "s_value", "index", "angle"},
         {"x", "y", "cx", "cy", "tool"}},
        {"nibble_arc",
         op::nibble_arc,
         {"x", "y", "x2", "y2", "cx", "cy", "radius", "direction", "tool", "s_value", "index", "angle"},
         {"x", "y", "x2", "y2", "cx", "cy", "tool"}},
        {"grid",
         op::grid,
         {"x", "y", "dir1", "dir2", "count1", "pitch1", "count2", "pitch2", "tool", "index", "angle"},
         {"x", "y", "tool"}},
        {"bolt_circle",
         op::bolt_circle,
         {"x", "y", "x2", "y2", "cx", "cy", "radius", "pitch_angle", "holes", "tool", "index", "angle", "value3",
          "value1"},
         {"x", "y", "x2", "y2", "cx", "cy", "tool"}},
        {"stop", op::stop, {}, {}},
        {"flip", op::flip, {}, {}},
        {"turn", op::turn, {}, {}},
        {"trap_door", op::trap_door, {}, {}},
        {"tab_break", op::tab_break, {}, {}},
        {"dwell", op::dwell, {}, {}},
        {"nc", op::nc, {"text"}, {"text"}},
        {"feedrate", op::feedrate, {"rate"}, {"rate"}},
        {"sheet_move", op::sheet_move, {"x", "y"}, {"x", "y"}},
        {"reposition", op::reposition, {"x", "y", "distance"}, {"x", "y", "distance"}},
        {"sub_call", op::sub_call, {"tool", "x", "y", "sub"}, {"tool", "x", "y", "sub"}},
        {"sub_repeat",
         op::sub_repeat,
         {"tool", "x", "y", "sub", "pitch_x", "pitch_y", "runs"},
         {"tool", "x", "y", "sub"}},
    };
    for (op_info &o : table) {
        o.allowed_mask = mask_of(o.keys);
        o.required_mask = mask_of(o.required);
    }
    return table;
}

// The table does not change once it is made, so the pointers that op_of hands out and the names
// that its key_table points to stay valid.
const std::vector<op_info> &ops()
{
    static const std::vector<op_info> table = make_ops();
    return table;
}

const op_info *op_of(const std::string &name)
{
    static const key_table table(static_cast<int>(ops().size()),
                                 [](int i) { return ops()[static_cast<std::size_t>(i)].name; });
    // Null for an empty or unknown name; element_op turns that into a refusal.
    int at = name.empty() ? -1 : table.find(name.data(), name.size());
    return at < 0 ? nullptr : &ops()[static_cast<std::size_t>(at)];
}

// The ops whose tool must be listed, be no laser tool and be held by a station (check_reference).
// sub_call and sub_repeat name a tool too, but it only has to be listed.
bool is_punching(op o)
{
    return o == op::hit || o == op::cut || o == op::nibble_line || o == op::nibble_circle || o == op::nibble_arc ||
        o == op::grid || o == op::bolt_circle;
}

// ---- texts of the messages ----

std::string limit_text(long long v)
{
    if (v == INT_MIN) return "-2147483648";
    if (v == INT_MAX) return "2147483647";
    return std::to_string(v);
}

std::size_t edit_distance(const std::string &a, const std::string &b)
{
    // Levenshtein distance with a single row: before round i, row[j] is the distance from the
    // first i - 1 bytes of `a` to the first j bytes of `b`. It counts bytes, so one changed letter
    // outside ASCII may cost two. From "radus" to "radius" it is 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The cell up and to the left is overwritten before it is needed, so it is carried along
        // in `diagonal`; `above` saves the old row[j] for the next step.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// " (did you mean "x"?)" for a near miss among the allowed names.
std::string suggestion(const std::string &given, const std::vector<std::string> &allowed)
{
    // Far longer than any name: no near miss, and no quadratic work on it.
    if (given.size() > 64) return "";
    std::string best;
    // Starting at 3 lets only distances up to 2 through. A later name must be strictly nearer to
    // win, so of equally near names the first is suggested.
    std::size_t best_distance = 3;
    for (const std::string &a : allowed) {
        std::size_t d = edit_distance(given, a);
        if (d < best_distance) {
            best_distance = d;
            best = a;
        }
    }
    return best.empty() ? "" : " (did you mean \"" + best + "\"?)";
}

// ---- one value as the parser handed it over ----

struct value {
    // `type` tells which member counts: b, i, u, d or s. An integer written with a minus sign is
    // `integer` in i, another one that fits 64 bits is `unsigned_integer` in u, so -5 and 5 differ
    // in type. A list or object has only its kind and its place; its content arrives separately.
    enum type_t { null, boolean, integer, unsigned_integer, real, string, list, object } type = null;
    bool b = false;
    long long i = 0;
    unsigned long long u = 0;
    double d = 0;
    std::string s;
    std::size_t at = 0;   // where it begins

    bool is_number() const { return type == integer || type == unsigned_integer || type == real; }
    double as_double() const
    {
        return type == integer ? static_cast<double>(i) : type == unsigned_integer ? static_cast<double>(u) : d;
    }

    // What the file gives, for "expected ..., found X".
    std::string found() const
    {
        switch (type) {
        case null: return "null";
        case boolean: return b ? "true" : "false";
        case integer: return "the integer " + std::to_string(i);
        case unsigned_integer: return "the integer " + std::to_string(u);
        case real: return "the real number " + json(d).dump();
        case string: {
            std::string t = s;
            if (t.size() > 24) {
                // Cut where a character begins.
                std::size_t cut = 24;
                // t[cut] is the first byte to go. If it continues a character (10xxxxxx), the cut
                // steps back to the byte that starts it: with a two-byte letter in bytes 23 and 24
                // the cut moves from 24 to 23 and the whole letter goes.
                while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xc0) == 0x80)
                    --cut;
                t = t.substr(0, cut) + "...";
            }
            return "the string " + json(t).dump(-1, ' ', false, json::error_handler_t::replace);
        }
        case list: return "a list";
        case object: return "an object";
        }
        return "a value of another kind";
    }
    std::string integer_text() const { return type == integer ? std::to_string(i) : std::to_string(u); }
};

// ---- the sections other than the bodies: one field table each ----

enum class section {
    // `skip` must stay last: field_of makes one key table for each value up to it and finds them
    // by the enum's number. What is read as `skip` is passed over: its keys and values are not
    // checked, and only broken text in it still stops the parser.
    top,
    machine,
    timing,
    sheet,
    messages,
    tools,
    tool,
    stations,
    station,
    turret,
    turret_record,
    subroutines,
    subroutine,
    body,
    element,
    pair,
    clamps,
    skip,
};

// Decides which check section_value runs and, for the container types, which bracket arrive
// accepts.
enum class field_type {
    integer,
    number,
    length,
    boolean,
    text,
    units,
    pair,
    clamps,
    list,
    object,
    body,
    timing,   // a number in the range of its machine.timing key
};

// A field's index in its table is its number everywhere: in the key look-up, in frame::seen and in
// store. As `seen` has one bit per field, a table may have at most 32 rows.
struct field {
    const char *key;
    field_type type;
    long long lo, hi;   // integers
    std::size_t max_bytes;   // texts
    section opens;   // what a list or object value is read as
};

const std::size_t ANY_LENGTH = std::numeric_limits<std::size_t>::max();

const field top_fields[] = {
    {"machine", field_type::object, 0, 0, 0, section::machine},
    {"sheet", field_type::object, 0, 0, 0, section::sheet},
    {"tools", field_type::list, 0, 0, 0, section::tools},
    {"stations", field_type::list, 0, 0, 0, section::stations},
    {"turret", field_type::list, 0, 0, 0, section::turret},
    {"messages", field_type::object, 0, 0, 0, section::messages},
    {"body", field_type::body, 0, 0, 0, section::body},
    {"subroutines", field_type::list, 0, 0, 0, section::subroutines},
};
// The index of "body" in top_fields, counted from 0; it must follow each change of that table.
enum { TOP_BODY = 6 };

const field machine_fields[] = {
    {"variant", field_type::integer, INT_MIN, INT_MAX, 0, section::skip},
    {"units", field_type::units, 0, 0, 16, section::skip},
    {"block_step", field_type::integer, 1, 1000, 0, section::skip},
    {"max_blocks", field_type::integer, 1, INT_MAX, 0, section::skip},
    {"program_number", field_type::integer, 0, INT_MAX, 0, section::skip},
    {"write_program_number", field_type::boolean, 0, 0, 0, section::skip},
    {"clamp_check", field_type::boolean, 0, 0, 0, section::skip},
    {"rewind", field_type::boolean, 0, 0, 0, section::skip},
    {"table_size", field_type::pair, 0, 0, 0, section::pair},
    {"load_position_y", field_type::length, 0, 0, 0, section::skip},
    {"initial_feedrate", field_type::number, 0, 0, 0, section::skip},
    {"sim_draw_type", field_type::integer, INT_MIN, INT_MAX, 0, section::skip},
    {"clamp_zone", field_type::pair, 0, 0, 0, section::pair},
    {"timing", field_type::object, 0, 0, 0, section::timing},
};
// Same order as machine_fields, since store picks the target by this number: a row added to one of
// the two alone would send values to the wrong member. M_TABLE_SIZE, M_CLAMP_ZONE and M_TIMING
// have no case in store because their values are containers, which are handled on their own.
enum {
    M_VARIANT,
    M_UNITS,
    M_BLOCK_STEP,
    M_MAX_BLOCKS,
    M_PROGRAM_NUMBER,
    M_WRITE_PROGRAM_NUMBER,
    M_CLAMP_CHECK,
    M_REWIND,
    M_TABLE_SIZE,
    M_LOAD_POSITION_Y,
    M_INITIAL_FEEDRATE,
    M_SIM_DRAW_TYPE,
    M_CLAMP_ZONE,
    M_TIMING
};

// The profile's keys are the press's, in its order: a field's index is its key.
const std::array<field, machine::TIMING_KEY_COUNT> timing_fields = [] {
    std::array<field, machine::TIMING_KEY_COUNT> t{};
    // The limits stay 0 here: section_value takes the range of a timing value from timing_key_of
    // when it checks one.
    for (int k = 0; k < machine::TIMING_KEY_COUNT; ++k)
        t[static_cast<std::size_t>(k)] = {machine::timing_key_of(k).name, field_type::timing, 0, 0, 0, section::skip};
    return t;
}();

const field sheet_fields[] = {
    {"name", field_type::text, 0, 0, TEXT_SIZE - 1, section::skip},
    {"material", field_type::text, 0, 0, TEXT_SIZE - 1, section::skip},
    {"size", field_type::pair, 0, 0, 0, section::pair},
    {"thickness", field_type::length, 0, 0, 0, section::skip},
    {"clamps", field_type::clamps, 0, 0, 0, section::clamps},
};
// Same order as sheet_fields. S_SIZE and S_CLAMPS are written by close_list, the others by store.
enum { S_NAME, S_MATERIAL, S_SIZE, S_THICKNESS, S_CLAMPS };

const field tool_fields[] = {
    {"tool", field_type::integer, INT_MIN, INT_MAX, 0, section::skip},
    {"shape", field_type::integer, INT_MIN, INT_MAX, 0, section::skip},
    {"dims", field_type::pair, 0, 0, 0, section::pair},
    {"ref", field_type::integer, INT_MIN, INT_MAX, 0, section::skip},
    {"g_value", field_type::number, 0, 0, 0, section::skip},
    {"special_ref", field_type::integer, INT_MIN, INT_MAX, 0, section::skip},
    {"laser", field_type::boolean, 0, 0, 0, section::skip},
};
// Same order as tool_fields. T_DIMS has no case in store, as close_list copies that pair into the
// tool's dims.
enum { T_TOOL, T_SHAPE, T_DIMS, T_REF, T_G_VALUE, T_SPECIAL_REF, T_LASER };

const field station_fields[] = {
    {"tool", field_type::integer, INT_MIN, INT_MAX, 0, section::skip},
    {"station", field_type::integer, INT_MIN, INT_MAX, 0, section::skip},
    {"h_length", field_type::length, 0, 0, 0, section::skip},
    {"descriptor", field_type::text, 0, 0, DESCRIPTOR_BYTES, section::skip},
};
enum { ST_TOOL, ST_STATION, ST_H_LENGTH, ST_DESCRIPTOR };

const field turret_fields[] = {
    {"station", field_type::integer, INT_MIN, INT_MAX, 0, section::skip},
    {"s", field_type::integer, INT_MIN, INT_MAX, 0, section::skip},
    {"k2", field_type::boolean, 0, 0, 0, section::skip},
};
enum { TU_STATION, TU_S, TU_K2 };

const field message_fields[] = {
    {"836", field_type::text, 0, 0, ANY_LENGTH, section::skip},
    {"837", field_type::text, 0, 0, ANY_LENGTH, section::skip},
    {"1338", field_type::text, 0, 0, ANY_LENGTH, section::skip},
};

const field subroutine_fields[] = {
    {"id", field_type::integer, INT_MIN, INT_MAX, 0, section::skip},
    {"body", field_type::body, 0, 0, 0, section::body},
};
enum { SU_ID, SU_BODY };

// A view of one of the tables above, which it does not own; a count of 0 stands for a section
// without a table.
struct field_table {
    const field *fields;
    int count;
};

template <std::size_t N> field_table table_of(const field (&f)[N]) { return {f, static_cast<int>(N)}; }
template <std::size_t N> field_table table_of(const std::array<field, N> &f) { return {f.data(), static_cast<int>(N)}; }

// Lists, elements, pairs, clamps and `skip` have no table of their own and get an empty one. An
// element's keys are looked up in element_fields instead.
field_table fields_of(section s)
{
    switch (s) {
    case section::top: return table_of(top_fields);
    case section::machine: return table_of(machine_fields);
    case section::timing: return table_of(timing_fields);
    case section::sheet: return table_of(sheet_fields);
    case section::messages: return table_of(message_fields);
    case section::tool: return table_of(tool_fields);
    case section::station: return table_of(station_fields);
    case section::turret_record: return table_of(turret_fields);
    case section::subroutine: return table_of(subroutine_fields);
    default: return {nullptr, 0};
    }
}

std::vector<std::string> names_of(field_table t)
{
    std::vector<std::string> names;
    for (int i = 0; i < t.count; ++i)
        names.push_back(t.fields[i].key);
    return names;
}

int field_of(section s, const char *key, std::size_t length)
{
    // One key_table per section, all made at the first call and in the order of the enum, so that
    // the section's number is the index. A section without fields gets an empty table, which finds
    // nothing.
    static const std::vector<key_table> tables = [] {
        std::vector<key_table> all;
        for (int k = 0; k <= static_cast<int>(section::skip); ++k) {
            field_table t = fields_of(static_cast<section>(k));
            all.emplace_back(t.count, [&](int i) { return t.fields[i].key; });
        }
        return all;
    }();
    return length == 0 ? -1 : tables[static_cast<std::size_t>(s)].find(key, length);
}

// A refusal before its place is worked out.
struct pending {
    // `offset` counts from the start of the whole text, a byte order mark included. Line and
    // column are left out because refusals are not raised in file order: read_json sorts them
    // first and then counts lines in a single walk.
    std::string path;
    bool located;
    std::size_t offset;
    std::string what;
};

// ---- the reader ----

// One open list or object. `member` and `item` name it within its parent,
// so that a path is built only when a refusal needs one.
struct frame {
    // Frames are used again level by level, so push must reset whatever a frame could carry over
    // from the object read there before. In return their strings and vectors keep their memory.
    section what = section::skip;
    bool is_object = false;
    bool has_member = false;   // a member of an object (else an item of a list)
    std::string member;
    std::size_t item = 0;
    std::size_t start = 0;   // offset of its '{' or '['
    std::size_t count = 0;   // items or members so far
    std::uint32_t seen = 0;   // fields given (objects with a table)
    // Set by Key and put back to -1 by arrive, so one key counts for one value. In an element it
    // is a mere flag, 0, as the key's own number is in element_key.
    int field = -1;   // the field whose value comes next, -1 unknown
    std::unordered_set<std::string> unknown_keys;   // only once an unknown key appears
    bool faulty = false;
    std::size_t record = 0;   // the tool, station or subroutine being read
    std::size_t tool_value_at = 0;   // where a tool's number or a subroutine's id stands
    bool tool_value_read = false;
    std::vector<value> items;   // a pair's or the clamps' values, checked at the end
};

// An element's members, kept until its object ends: what is allowed depends
// on its op, which may come last.
struct member_entry {
    // Filled for an unknown key only; the name of any other comes from key_name.
    std::string key;
    int field = -1;   // element field, -1 for "op" or unknown
    bool is_op = false;
    std::size_t key_at = 0;   // where its key begins
    value v;
};

// The parser calls Key for a key and another handler for each value. Key sets the field to come;
// arrive then decides by the open frame what the value is. A scalar goes through section_value to
// store, or into `members` for an element; a list or object gets a frame from push and is checked
// when it closes. Refusals are collected and the pass goes on, so one reading tells of many
// faults; a handler answers false only where the parser has to stop.
struct reader : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, reader> {
    std::string_view text;
    std::size_t base;   // bytes before what the parser reads (a byte order mark)
    // Set by parse for the time of one pass and null outside it, so tell may be called only from
    // the parser's events.
    text_stream *in = nullptr;
    nest &n;
    std::vector<pending> refused;
    std::size_t refused_total = 0;
    bool broken = false;   // the parser must stop: the text is no JSON
    // One higher than the offset, so that 0 can mean that the limit was not passed.
    std::size_t too_deep_at = 0;   // where the lists and objects passed MAX_DEPTH (+1)
    // The recursive parser takes a bracket before it says so, and is held to
    // RECURSION_DEPTH (past it `recursed_too_deep`: the text is read again
    // by the iterative parser, which keeps its own stack).
    bool recursive = true;
    bool recursed_too_deep = false;

    // Only the first `depth` frames are open; any others are spares kept for their memory. push
    // may move them all, so a reference to a frame must not be held across a push.
    std::vector<frame> stack;
    std::size_t depth = 0;   // frames in use
    std::vector<member_entry> members;
    std::size_t member_count = 0;
    std::vector<char> duplicate;   // per member: a key given again
    std::unordered_set<std::string> unknown_seen;
    std::string key_text;   // the key just read (in an element: only an unknown one)
    enum { OP_KEY = -2, UNKNOWN_KEY = -1 };
    int element_key = UNKNOWN_KEY;   // an element's key just read: its field, op or unknown
    std::size_t key_at = 0;
    // Set anew whenever a body opens. For a subroutine it points into n.subroutines, whose records
    // may move when the next subroutine is added.
    element_list *current_body = nullptr;
    // The one store of every body's records, the bodies read one after the other.
    element_list records;

    // Which sections had faults, so that references into them are not
    // refused a second time.
    bool tools_faulty = false, stations_faulty = false, subroutines_faulty = false;
    // Elements that name tools and subroutines, checked once everything is read.
    struct reference {
        std::size_t list;   // 0 the body, else subroutine list - 1
        std::size_t position;
        op kind;
        int tool, sub;
        std::size_t tool_at, sub_at;   // where their values stand
    };
    // Those read before their tables, kept for the end: the element itself
    // is read back from its list.
    struct deferred {
        std::uint32_t list, position;
        std::size_t tool_at, sub_at;
    };
    // In the order in which the elements were read, so the positions within one list rise;
    // check_references needs that for its single walk.
    std::vector<deferred> references;
    bool has_program_number = false, has_write_program_number = false;
    // Sections read to their end: the tools (with the stations) and the subroutines.
    bool tools_done = false, stations_done = false, subroutines_done = false;
    // Records without their number, which the index cannot find (as 0).
    std::size_t unnumbered_tools = 0, unnumbered_subroutines = 0;
    // The stations count along with the tools because a punching tool must be held by one. A call
    // written inside a subroutine is put off to the end as well, as subroutines_done is set only
    // when the whole list closes.
    bool tables_read(bool is_call) const { return tools_done && stations_done && (!is_call || subroutines_done); }

    section whole;   // what the text is: a nest, or a profile of machine.timing's keys

    reader(std::string_view t, std::size_t b, nest &out, section what = section::top)
        : text(t), base(b), n(out), whole(what)
    {
    }

    // Offsets are those of the whole text: the stream starts after a byte order mark, whose 3
    // bytes `base` adds back.
    std::size_t tell() const { return base + in->Tell(); }

    // ---- refusals ----

    static std::size_t place(const value &v) { return v.at; }

    void refuse_at(std::string path, std::size_t offset, std::string what)
    {
        // Counts every refusal, also those that the cut below drops, as read_json reports this
        // number as the total.
        ++refused_total;
        refused.push_back({std::move(path), true, offset, std::move(what)});
        // Only the first ones in file order are shown: keep the list short.
        if (refused.size() >= 4 * MAX_REPORTED) {
            // Nothing that would be shown is lost: the MAX_REPORTED kept lie no later in the file
            // than those dropped, and refusals still to come can only push out more. The stable
            // sort leaves refusals at the same offset in the order in which they were raised.
            std::stable_sort(refused.begin(), refused.end(),
                             [](const pending &a, const pending &b) { return a.offset < b.offset; });
            refused.resize(MAX_REPORTED);
        }
    }

    // The path of the open frames up to `levels` of them.
    std::string path_of(std::size_t levels) const
    {
        // With the top object, "body" and its item 3 open, path_of(3) gives "body[3]": the name
        // from frame 1, the index from frame 2. A dot goes only between a name and something
        // before it, and path_of(1) is empty.
        std::string p;
        for (std::size_t k = 1; k < levels; ++k) {   // frame 0 is the top object
            const frame &f = stack[k];
            if (f.has_member) p = p.empty() ? f.member : p + "." + f.member;
            else p += "[" + std::to_string(f.item) + "]";
        }
        return p;
    }

    // For a member of the top object the path is the key alone, without a dot in front.
    std::string member_path_here(const std::string &key) const
    {
        std::string p = path_of(depth);
        return p.empty() ? key : p + "." + key;
    }

    std::string item_path_here(std::size_t i) const { return path_of(depth) + "[" + std::to_string(i) + "]"; }

    void mark_faulty()
    {
        // A fault anywhere inside the tools, stations or subroutines marks that whole list,
        // however deep it lies. check_reference then leaves out the tests that rely on the list,
        // since a number missing there may belong to the very record that was refused.
        for (std::size_t k = 0; k < depth; ++k) {
            stack[k].faulty = true;
            if (stack[k].what == section::tools) tools_faulty = true;
            if (stack[k].what == section::stations) stations_faulty = true;
            if (stack[k].what == section::subroutines) subroutines_faulty = true;
        }
    }

    // ---- checks of single values: `path` makes the JSON path, only for a refusal ----

    template <class Path> bool check_number(const value &v, const Path &path, double lo, double hi, double &out)
    {
        // An integer is taken for a number too, so 5 and 5.0 give the same. The bounds are
        // inclusive, and `out` stays as it was when the value is refused.
        if (!v.is_number()) {
            refuse_at(path(), place(v), "expected a number, found " + v.found());
            return false;
        }
        double d = v.as_double();
        if (!std::isfinite(d) || d < lo || d > hi) {
            refuse_at(path(), place(v),
                      value_text(d) + " is out of range (" + value_text(lo) + " to " + value_text(hi) + ")");
            return false;
        }
        out = d;
        return true;
    }

    template <class Path> bool check_integer(const value &v, const Path &path, long long lo, long long hi, int &out)
    {
        // A real is refused even when its value is whole: neither 3.0 nor 1e2 is an integer here.
        // An integer too long for 64 bits arrives as a real and is refused here as well.
        if (v.type != value::integer && v.type != value::unsigned_integer) {
            refuse_at(path(), place(v), "expected an integer, found " + v.found());
            return false;
        }
        // Each type is compared in its own signedness, because a mixed comparison would turn a
        // negative limit into a huge number. An unsigned value passes if hi is not negative, it is
        // at most hi, and lo is either 0 or less or reached: 3000000000 fails against INT_MAX
        // instead of wrapping.
        bool in_range = v.type == value::integer ? v.i >= lo && v.i <= hi
                                                 : hi >= 0 && v.u <= static_cast<unsigned long long>(hi) &&
                (lo <= 0 || v.u >= static_cast<unsigned long long>(lo));
        if (!in_range) {
            refuse_at(path(), place(v),
                      v.integer_text() + " is out of range (" + limit_text(lo) + " to " + limit_text(hi) + ")");
            return false;
        }
        // `lo` and `hi` must lie within the range of int, or the cast would change a value that
        // has passed the check.
        out = static_cast<int>(v.type == value::integer ? v.i : static_cast<long long>(v.u));
        return true;
    }

    template <class Path> bool check_boolean(const value &v, const Path &path, bool &out)
    {
        if (v.type != value::boolean) {
            refuse_at(path(), place(v), "expected true or false, found " + v.found());
            return false;
        }
        out = v.b;
        return true;
    }

    // Texts are bytes; a NUL would cut them short in the host's records. A
    // text that the program carries on a line of its own (a pass-through
    // block, a header line) takes no line break and no other control
    // character either: no host text starts a line or acts on a terminal.
    enum class lines { any, one_line };
    template <class Path> bool check_text(const value &v, const Path &path, std::size_t max_bytes, lines rule)
    {
        if (v.type != value::string) {
            refuse_at(path(), place(v), "expected a text, found " + v.found());
            return false;
        }
        const std::string &s = v.s;
        // Counted in bytes, not characters: ten letters of two bytes each count as 20.
        if (s.size() > max_bytes) {
            refuse_at(path(), place(v),
                      "text of " + std::to_string(s.size()) + " bytes, at most " + std::to_string(max_bytes));
            return false;
        }
        if (s.find('\0') != std::string::npos) {
            refuse_at(path(), place(v), "text holds a NUL character");
            return false;
        }
        // CR and LF would also fail the test for control characters below; they are looked for
        // first so that they get a message of their own.
        if (rule != lines::any && s.find_first_of("\r\n") != std::string::npos) {
            refuse_at(path(), place(v), "text holds a line break (CR or LF)");
            return false;
        }
        // The bytes are read as unsigned char: those of letters outside ASCII are 0x80 and up, and
        // as negative chars they would count as below 0x20 and be refused.
        if (rule == lines::one_line)
            for (unsigned char c : s)
                if (c < 0x20 || c == 0x7f) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\x%02x", c);
                    refuse_at(path(), place(v), std::string("text holds a control character (") + code + ")");
                    return false;
                }
        return true;
    }

    // ---- values of the sections ----

    void section_value(frame &f, int fi, const value &v)
    {
        // Checks one value of a section that has a table, then stores it. For the container types
        // this is reached only when arrive did not open the value, so it is of the wrong kind and
        // there is only a refusal to make: "size": 5 and "size": {} both end here.
        field_table t = fields_of(f.what);
        const field &fd = t.fields[fi];
        auto path = [&] { return member_path_here(fd.key); };
        bool ok = true;
        int i = 0;
        double d = 0;
        bool b = false;
        switch (fd.type) {
        case field_type::integer: ok = check_integer(v, path, fd.lo, fd.hi, i); break;
        case field_type::number: ok = check_number(v, path, -NUMBER_LIMIT, NUMBER_LIMIT, d); break;
        case field_type::length: ok = check_number(v, path, -LENGTH_LIMIT, LENGTH_LIMIT, d); break;
        case field_type::boolean: ok = check_boolean(v, path, b); break;
        case field_type::text:
            // Of the texts checked in this case only the sheet's are held to one line; a station's
            // descriptor and the messages may hold line breaks, but no NUL.
            ok = check_text(v, path, fd.max_bytes, f.what == section::sheet ? lines::one_line : lines::any);
            break;
        case field_type::units:
            ok = check_text(v, path, fd.max_bytes, lines::one_line);
            if (ok && v.s != "mm" && v.s != "inch") {
                refuse_at(path(), place(v), "expected \"mm\" or \"inch\", found " + v.found());
                ok = false;
            }
            break;
        case field_type::pair:
            refuse_at(path(), place(v), "expected a pair [x, y], found " + v.found());
            ok = false;
            break;
        case field_type::clamps:
        case field_type::list:
        case field_type::body:
            refuse_at(path(), place(v), "expected a list, found " + v.found());
            ok = false;
            break;
        case field_type::object:
            refuse_at(path(), place(v), "expected an object, found " + v.found());
            ok = false;
            break;
        case field_type::timing: {
            const machine::timing_key_info &key = machine::timing_key_of(fi);
            if (key.integer) {
                ok = check_integer(v, path, static_cast<long long>(key.lo), static_cast<long long>(key.hi), i);
                // store hands every timing value on as a double, so an integer key goes into `d`
                // too.
                d = i;
            } else {
                ok = check_number(v, path, key.lo, key.hi, d);
            }
            break;
        }
        }
        // A refused value is not stored, so the member keeps what it had. For the number of a tool
        // or subroutine, tool_value_read also stays false, and the record counts as one without a
        // number.
        if (!ok) {
            mark_faulty();
            return;
        }
        store(f, fi, i, d, b, v);
    }

    // `i`, `d` and `b` hold the checked value according to the field's type, of which only one is
    // meant; texts are taken from `v`. The target follows from the frame's section, its `record`
    // and the field's index.
    void store(frame &f, int fi, int i, double d, bool b, const value &v)
    {
        switch (f.what) {
        case section::machine:
            switch (fi) {
            case M_VARIANT: n.variant = i; break;
            case M_UNITS: n.units = v.s == "inch" ? 1 : 0; break;
            case M_BLOCK_STEP: n.block_step = i; break;
            case M_MAX_BLOCKS: n.max_blocks = i; break;
            case M_PROGRAM_NUMBER: n.program_number = i; break;
            case M_WRITE_PROGRAM_NUMBER: n.write_program_number = b; break;
            case M_CLAMP_CHECK: n.clamp_check = b; break;
            case M_REWIND: n.rewind = b; break;
            case M_LOAD_POSITION_Y: n.load_position_y = d; break;
            case M_INITIAL_FEEDRATE: n.initial_feedrate = d; break;
            case M_SIM_DRAW_TYPE: n.sim_draw_type = i; break;
            }
            break;
        case section::timing:
            machine::set_timing_value(n.timing, fi, d);
            // One timing key is enough to set this; an empty timing object leaves it as it was.
            n.has_timing = true;
            break;
        case section::sheet:
            if (fi == S_NAME) n.name = v.s;
            else if (fi == S_MATERIAL) n.material = v.s;
            else if (fi == S_THICKNESS) n.thickness = d;
            break;
        // The keys of the table are numbers written as text, so the text given for "836" is stored
        // under 836.
        case section::messages: n.messages[std::atoi(message_fields[fi].key)] = v.s; break;
        case section::tool: {
            tool_def &t = n.tools[f.record];
            switch (fi) {
            case T_TOOL:
                t.tool = i;
                // Kept for close_object, which refuses a number that an earlier record has
                // already, and does so at the number itself.
                f.tool_value_at = place(v);
                f.tool_value_read = true;
                break;
            case T_SHAPE: t.shape = i; break;
            case T_REF: t.ref = i; break;
            case T_G_VALUE:
                t.g_value = d;
                t.has_g_value = true;
                break;
            case T_SPECIAL_REF: t.special_ref = i; break;
            case T_LASER: t.laser = b; break;
            }
            break;
        }
        case section::station:
            if (f.record < n.stations.size()) {
                station_def &s = n.stations[f.record];
                if (fi == ST_TOOL) s.tool = i;
                else if (fi == ST_STATION) s.station = i;
                else if (fi == ST_H_LENGTH) s.h_length = d;
                else if (fi == ST_DESCRIPTOR) s.descriptor = v.s;
            }
            break;
        case section::turret_record:
            if (f.record < n.turret.size()) {
                turret_def &s = n.turret[f.record];
                if (fi == TU_STATION) s.station = i;
                else if (fi == TU_S) s.s = i;
                else if (fi == TU_K2) s.k2 = b;
            }
            break;
        case section::subroutine:
            if (fi == SU_ID) {
                n.subroutines[f.record].id = i;
                f.tool_value_at = place(v);
                f.tool_value_read = true;
            }
            break;
        default: break;
        }
    }

    // ---- elements ----

    void element_member(const value &v)
    {
        // The slots are used again from element to element, so their strings keep their memory;
        // only the first member_count of them are valid.
        if (member_count == members.size()) members.emplace_back();
        member_entry &m = members[member_count++];
        m.key_at = key_at;
        m.is_op = element_key == OP_KEY;
        m.field = m.is_op ? -1 : element_key;
        if (element_key == UNKNOWN_KEY) m.key = key_text;
        m.v.type = v.type;
        m.v.b = v.b;
        m.v.i = v.i;
        m.v.u = v.u;
        m.v.d = v.d;
        m.v.at = v.at;
        // Copied for a string alone: for any other type the text in the slot is stale and must not
        // be read.
        if (v.type == value::string) m.v.s = v.s;
    }

    static std::string key_name(const member_entry &m)
    {
        return m.is_op ? "op" : m.field >= 0 ? element_fields[m.field].key : m.key;
    }

    // An element is read in this order: keys given twice, its op, the values
    // of its other keys, the keys its op requires; then it is kept, its tool
    // and subroutine looked up now or once the tables have been read.
    void end_element(const frame &f)
    {
        std::uint32_t seen = 0;
        bool faulty = duplicate_keys(seen);
        const op_info *info = element_op(f);
        // Without a known op nothing more can be judged, as the op decides which keys are allowed
        // and required. The element then gets no refusals for its other values.
        if (!info) {
            mark_faulty();
            return;
        }
        element e;
        e.kind = info->kind;
        std::size_t tool_at = 0, sub_at = 0;
        // element_values stands to the left of the ||, so it runs even when a key was given twice,
        // and missing_keys runs in any case: one reading refuses all that is wrong with the
        // element. Only an element without a fault is kept.
        faulty = !element_values(*info, e, tool_at, sub_at) || faulty;
        bool missing = missing_keys(*info, seen, f);
        if (faulty || missing) {
            mark_faulty();
            return;
        }
        keep_element(e, seen, tool_at, sub_at);
    }

    // The element's own frame is still open; its path is made only for a refusal.
    std::string element_path() const { return path_of(depth); }

    // Keys given twice, in file order: refused, and marked in `duplicate`.
    // `seen` gets the known keys given.
    bool duplicate_keys(std::uint32_t &seen)
    {
        // Goes by the keys alone, whatever their values are. Of "x": 1, "x": 2 the second is
        // refused and marked, so element_values reads the 1 and passes over the 2.
        bool faulty = false;
        bool op_seen = false;
        if (!unknown_seen.empty()) unknown_seen.clear();
        duplicate.assign(member_count, 0);
        for (std::size_t k = 0; k < member_count; ++k) {
            const member_entry &m = members[k];
            bool again;
            if (m.is_op) {
                again = op_seen;
                op_seen = true;
            } else if (m.field >= 0) {
                // The bit is set at the first sight of a key, even if its value is refused later;
                // that keeps missing_keys from refusing the same key a second time.
                again = (seen >> m.field) & 1u;
                seen |= 1u << m.field;
            } else {
                again = !unknown_seen.insert(m.key).second;
            }
            if (again) {
                refuse_at(element_path() + "." + key_name(m), m.key_at, "key given twice");
                duplicate[k] = 1;
                faulty = true;
            }
        }
        return faulty;
    }

    // The first op given, if it names one; else refused and null.
    const op_info *element_op(const frame &f)
    {
        const member_entry *op_member = nullptr;
        // The first op decides; a second one has been refused by duplicate_keys already.
        for (std::size_t k = 0; k < member_count; ++k)
            if (members[k].is_op && !op_member) op_member = &members[k];
        if (!op_member) {
            // There is no value to point at, so the refusal gets the place of the element's '{'.
            refuse_at(element_path() + ".op", f.start, "missing (every element names its op)");
            return nullptr;
        }
        if (op_member->v.type != value::string) {
            refuse_at(element_path() + ".op", place(op_member->v),
                      "expected an op name, found " + op_member->v.found());
            return nullptr;
        }
        const op_info *info = op_of(op_member->v.s);
        if (!info) {
            std::vector<std::string> names;
            for (const op_info &o : ops())
                names.push_back(o.name);
            refuse_at(element_path() + ".op", place(op_member->v),
                      "unknown op " + json(op_member->v.s).dump(-1, ' ', false, json::error_handler_t::replace) +
                          suggestion(op_member->v.s, names));
        }
        return info;
    }

    // Every key but the op into `e`, each within its range; false when one
    // was refused. Where the tool and the subroutine were given, for their
    // look-up.
    bool element_values(const op_info &info, element &e, std::size_t &tool_at, std::size_t &sub_at)
    {
        bool faulty = false;
        for (std::size_t k = 0; k < member_count; ++k) {
            const member_entry &m = members[k];
            if (m.is_op || duplicate[k]) continue;
            auto at = [&] { return element_path() + "." + key_name(m); };
            // The sign is tested first, because a shift by -1 is undefined. For a "move" the mask
            // is 3 (x and y), so "rate", bit 14, is refused there although element_fields knows
            // it.
            if (m.field < 0 || !((info.allowed_mask >> m.field) & 1u)) {
                std::vector<std::string> allowed = info.keys;
                allowed.push_back("op");
                refuse_at(at(), m.key_at, "unknown key" + suggestion(m.key, allowed));
                faulty = true;
                continue;
            }
            const element_field &fd = element_fields[m.field];
            bool ok = true;
            switch (fd.type) {
            // The value goes straight into the element through the table's member pointer; when it
            // is refused, the member keeps its default.
            case kind::length: ok = check_number(m.v, at, -LENGTH_LIMIT, LENGTH_LIMIT, e.*fd.real); break;
            case kind::number: ok = check_number(m.v, at, -NUMBER_LIMIT, NUMBER_LIMIT, e.*fd.real); break;
            case kind::integer:
                ok = check_integer(m.v, at, fd.lo, fd.hi, e.*fd.whole);
                // Kept apart from the element, whose record has no room for places: a tool or
                // subroutine that does not exist is refused at the number that names it.
                if (fd.whole == &element::tool) tool_at = m.v.at;
                else if (fd.whole == &element::sub) sub_at = m.v.at;
                break;
            // hit_off is the only boolean field and text the only text field, so both are named
            // directly. A second one of either kind would need a member pointer in the table.
            case kind::boolean: ok = check_boolean(m.v, at, e.hit_off); break;
            case kind::text:
                ok = check_text(m.v, at, NC_TEXT_BYTES, lines::one_line);
                if (ok) e.text = m.v.s;
                break;
            }
            faulty = faulty || !ok;
        }
        return !faulty;
    }

    // The keys that the op requires and the element lacks, each refused.
    bool missing_keys(const op_info &info, std::uint32_t seen, const frame &f)
    {
        // A "cut" requires x, y, tool, x2 and y2, the bits 0 to 4, which make 31. Given x, y and
        // tool (7), what is left is 24: x2 and y2 are refused, each at the element's '{' as there
        // is no key to point at.
        std::uint32_t missing = info.required_mask & ~seen;
        if (missing)
            for (const std::string &r : info.required)
                if ((missing >> element_field_of(r.data(), r.size())) & 1u)
                    refuse_at(element_path() + "." + r, f.start,
                              "missing (required for op \"" + std::string(info.name) + "\")");
        return missing != 0;
    }

    void keep_element(const element &e, std::uint32_t seen, std::size_t tool_at, std::size_t sub_at)
    {
        // Ops that name no tool or subroutine are kept without a check of references.
        bool is_call = e.kind == op::sub_call || e.kind == op::sub_repeat;
        if (is_punching(e.kind) || is_call) {
            // The list is 0 for the nest's own body, else the number of subroutines so far, which
            // is the index of the open one plus 1. The position is the size before the push_back
            // below, so it is the index that this element is about to get.
            reference r{current_body == &n.body ? 0 : n.subroutines.size(),
                        current_body->size(),
                        e.kind,
                        e.tool,
                        e.sub,
                        tool_at,
                        sub_at};
            // Checked at once where the tables are read already (as nests are
            // written, tables first): nothing kept per element.
            if (tables_read(is_call)) check_reference(r, [&] { return element_path(); });
            else
                references.push_back(
                    {static_cast<std::uint32_t>(r.list), static_cast<std::uint32_t>(r.position), tool_at, sub_at});
        }
        // `seen` spares push_back a look at the fields that were not given, as those still have
        // their defaults.
        current_body->push_back(e, seen);
    }

    // Every STEP-th item of a list, where it begins (text_places).
    void note_item(const frame &f, std::size_t at)
    {
        // arrive has counted the item already, hence the - 1. With a STEP of 32 the items 0, 32,
        // 64 and so on are noted.
        std::size_t i = f.count - 1;
        if (i % text_places::STEP != 0) return;
        std::uint32_t list = 0;
        switch (f.what) {
        case section::tools: list = text_places::TOOLS; break;
        case section::stations: list = text_places::STATIONS; break;
        case section::turret: list = text_places::TURRET; break;
        case section::subroutines: list = text_places::SUBROUTINES; break;
        case section::body:
            // At depth 2 only the top object and this list are open, so it is the nest's own body;
            // a subroutine's body stands at depth 4. The subroutine being read is the last of
            // n.subroutines, so its index is the size less one.
            if (depth == 2) list = text_places::BODY;
            else if (i == 0) return;   // found from its subroutine's place
            else list = static_cast<std::uint32_t>(text_places::SUBROUTINE_BODY + n.subroutines.size() - 1);
            break;
        default: return;
        }
        n.places.items.push_back({list, static_cast<std::uint32_t>(i), at});
    }

    // ---- the parser's events ----

    frame &top_frame() { return stack[depth - 1]; }

    frame &push(section what, bool is_object, std::size_t start)
    {
        // The stack grows before the references are taken, because emplace_back may move every
        // frame. At depth 0 there is no parent; `parent` is then the new frame itself, and nothing
        // is read from it.
        if (depth == stack.size()) stack.emplace_back();
        frame &parent = stack[depth > 0 ? depth - 1 : 0];
        frame &f = stack[depth];
        f.what = what;
        f.is_object = is_object;
        f.start = start;
        f.count = 0;
        f.seen = 0;
        f.field = -1;
        f.faulty = false;
        f.tool_value_read = false;
        f.items.clear();
        // Clearing even an empty hash set clears its buckets.
        if (!f.unknown_keys.empty()) f.unknown_keys.clear();
        if (depth > 0 && parent.is_object) {
            f.has_member = true;
            f.member = key_text;
        } else {
            f.has_member = false;
            // arrive has counted this item in its parent before push is called, so its index is
            // the count less one.
            f.item = depth > 0 ? parent.count - 1 : 0;
        }
        ++depth;
        return f;
    }

    // A value arrives in the open frame: a scalar `v`, or the start of a
    // list or object (v.type list / object) that is then to be opened.
    // Answers what the opened container is read as.
    section arrive(const value &v)
    {
        // The root has no frame above it. If it is no object, the one refusal is enough and
        // whatever it holds is passed over.
        if (depth == 0) {
            if (v.type != value::object) {
                refuse_at("", place(v), "expected an object, found " + v.found());
                return section::skip;
            }
            n.places.members.push_back({std::string(), v.at});
            return whole;
        }
        frame &f = top_frame();
        if (f.is_object) {
            int fi = f.field;
            f.field = -1;
            // Either the whole frame is passed over, or the key of this value was refused as
            // unknown or given twice: a word on the value would be a second refusal for one fault.
            if (f.what == section::skip || fi < 0) return section::skip;
            if (f.what == section::element) {
                // A list or object given for an element's key is kept by its kind alone, and its
                // content is skipped. end_element then refuses it, for instance with "expected a
                // number, found a list".
                element_member(v);
                return section::skip;
            }
            // Depth 1 is the top object and depth 2 an object directly in it, such as the sheet. A
            // tool's members are at depth 3, inside a record inside a list, and are not noted.
            if (depth <= 2) n.places.members.push_back({member_path_here(fields_of(f.what).fields[fi].key), v.at});
            const field &fd = fields_of(f.what).fields[fi];
            bool container = v.type == value::list || v.type == value::object;
            if (container) {
                bool wants_list = fd.type == field_type::pair || fd.type == field_type::clamps ||
                    fd.type == field_type::list || fd.type == field_type::body;
                bool wants_object = fd.type == field_type::object;
                // With the right bracket the value gets a frame read as fd.opens and is checked as
                // it fills. A wrong one goes on to section_value, which refuses it, and its
                // content is skipped.
                if ((v.type == value::list && wants_list) || (v.type == value::object && wants_object)) return fd.opens;
            }
            section_value(f, fi, v);
            return section::skip;
        }
        // An item of a list.
        ++f.count;
        note_item(f, v.at);
        switch (f.what) {
        // At most one value more than allowed is kept, three for a pair and MAX_CLAMPS + 1 for the
        // clamps, so an endless list takes no more memory. f.count goes on counting and gives the
        // message its true number.
        case section::pair:
        case section::clamps:
            // Checked once the list's length is known.
            if (f.items.size() <= (f.what == section::pair ? 2 : MAX_CLAMPS)) f.items.push_back(v);
            return section::skip;
        case section::body:
            if (v.type != value::object) {
                refuse_at(item_path_here(f.count - 1), place(v), "expected an element object, found " + v.found());
                mark_faulty();
                return section::skip;
            }
            return section::element;
        case section::tools:
        case section::stations:
        case section::turret:
        case section::subroutines: {
            if (v.type != value::object) {
                refuse_at(item_path_here(f.count - 1), place(v), "expected an object, found " + v.found());
                mark_faulty();
                return section::skip;
            }
            if (f.what == section::tools) {
                // The record is made at its '{', before any field of it is read, so that store has
                // a place to write to. It stays in the list even if its fields are refused, which
                // keeps the records at the same indices as the items of the file.
                n.tools.emplace_back();
                return section::tool;
            }
            if (f.what == section::subroutines) {
                n.subroutines.emplace_back();
                n.subroutines.back().body.set_subroutine(f.count - 1);
                return section::subroutine;
            }
            // The host's tables hold so many; the rest is only counted.
            std::size_t cap = f.what == section::stations ? MAX_STATIONS : MAX_TURRET;
            // Records over the limit are not made and their content is not checked. close_list
            // refuses the list once, by f.count.
            if (f.count > cap) return section::skip;
            if (f.what == section::stations) n.stations.emplace_back();
            else n.turret.emplace_back();
            return f.what == section::stations ? section::station : section::turret_record;
        }
        default: return section::skip;
        }
    }

    // Answers true even after a refusal, so that the parser goes on and later faults are found in
    // the same pass.
    bool scalar(value &v)
    {
        arrive(v);
        return true;
    }

    bool open(value::type_t type)
    {
        std::size_t at = tell() - (recursive ? 1 : 0);
        // This is no refusal: false stops the parser, and read_json then reads the whole text
        // again with `recursive` off. With 101 brackets open at once a text is still read, only by
        // the other parser.
        if (recursive && depth >= RECURSION_DEPTH) {
            recursed_too_deep = true;
            return false;
        }
        // Reached by the iterative parser only, as the recursive one has stopped at
        // RECURSION_DEPTH long before. `broken` marks the pass as failed, and the offset tells
        // read_json which message to give.
        if (depth >= MAX_DEPTH) {
            broken = true;
            too_deep_at = at + 1;
            return false;
        }
        value v;
        v.type = type;
        v.at = at;
        section s = arrive(v);
        frame &f = push(s, type == value::object, v.at);
        // arrive has just added the record, so it is the last one of its list.
        if (s == section::tool) f.record = n.tools.size() - 1;
        else if (s == section::station) f.record = n.stations.size() - 1;
        else if (s == section::turret_record) f.record = n.turret.size() - 1;
        else if (s == section::subroutine) f.record = n.subroutines.size() - 1;
        else if (s == section::element) member_count = 0;
        else if (s == section::body) {
            // push has raised the depth already, so 2 means the top object and this body. The
            // store must be shared before the first element is read, because share_store leaves
            // the list empty.
            current_body = depth == 2 ? &n.body : &n.subroutines.back().body;
            current_body->share_store(records);
        }
        return true;
    }

    void close_list(frame &f)
    {
        // Looked up by the index from now on where every record gave its number.
        if (f.what == section::tools) {
            // Set even if the list had faults; the flags of mark_faulty then keep check_reference
            // from relying on it.
            tools_done = true;
            if (unnumbered_tools == 0) n.indexed_tools = n.tools.size();
        } else if (f.what == section::subroutines) {
            subroutines_done = true;
            if (unnumbered_subroutines == 0) n.indexed_subroutines = n.subroutines.size();
        }
        // Tools, subroutines, bodies and lists that were passed over need no check at their end:
        // their items were dealt with one by one.
        if (f.what != section::pair && f.what != section::clamps && f.what != section::stations &&
            f.what != section::turret)
            return;
        // Made only for a refusal: most lists are as they should be.
        auto path = [&] { return path_of(depth); };
        switch (f.what) {
        case section::pair: {
            // Only with a count of exactly 2 are items[0] and items[1] the whole pair, and both
            // sure to be there.
            if (f.count != 2) {
                refuse_at(path(), f.start,
                          "expected exactly two numbers, found " + std::to_string(f.count) +
                              (f.count == 1 ? " value" : " values"));
                mark_faulty();
                return;
            }
            double out[2];
            // The && stops at the first bad number, and nothing is written unless both are good,
            // so half a pair cannot reach the nest.
            bool ok = check_number(
                          f.items[0], [&] { return path() + "[0]"; }, -LENGTH_LIMIT, LENGTH_LIMIT, out[0]) &&
                check_number(
                          f.items[1], [&] { return path() + "[1]"; }, -LENGTH_LIMIT, LENGTH_LIMIT, out[1]);
            if (!ok) {
                mark_faulty();
                return;
            }
            // The pair's own frame is the last one open, so the frame before it is the object that
            // holds the pair. Its section, and for the machine also the pair's name, tells where
            // the numbers go.
            const frame &owner = stack[depth - 2];
            double *target = nullptr;
            if (owner.what == section::machine && f.member == "clamp_zone") {
                // Both numbers are looked at before giving up, so [-1, -2] gets two refusals, one
                // for each.
                for (int i = 0; i < 2; ++i)
                    if (out[i] < 0) {
                        refuse_at(path() + "[" + std::to_string(i) + "]", place(f.items[i]),
                                  "a clamp zone of " + f.items[i].found() + ", below 0");
                        ok = false;
                    }
                if (!ok) {
                    mark_faulty();
                    return;
                }
                target = n.clamp_zone;
                n.has_clamp_zone = true;
            } else if (owner.what == section::machine) target = n.table_size;
            else if (owner.what == section::sheet) target = n.size;
            else if (owner.what == section::tool) target = n.tools[owner.record].dims;
            if (target) {
                target[0] = out[0];
                target[1] = out[1];
            }
            return;
        }
        case section::clamps: {
            if (f.count > MAX_CLAMPS) {
                refuse_at(path(), f.start, std::to_string(f.count) + " clamps, at most 26 (one letter each)");
                mark_faulty();
                return;
            }
            bool ok = true;
            for (std::size_t i = 0; i < f.items.size(); ++i) {
                double d = 0;
                // Good values are added even beside a refused one; the nest as a whole is refused
                // in that case.
                if (check_number(
                        f.items[i], [&] { return path() + "[" + std::to_string(i) + "]"; }, -LENGTH_LIMIT, LENGTH_LIMIT,
                        d))
                    n.clamps.push_back(d);
                else ok = false;
            }
            if (!ok) mark_faulty();
            return;
        }
        case section::stations:
            stations_done = true;
            // Several stations may name the same tool, so nothing is refused here as listed twice.
            // They are put into the index together at the end of the list, in the list's order,
            // not record by record as tools and subroutines are.
            for (std::size_t i = 0; i < n.stations.size(); ++i)
                n.first_station_at.insert(n.stations[i].tool, static_cast<std::uint32_t>(i),
                                          [&](std::uint32_t k) { return n.stations[k].tool; });
            n.indexed_stations = n.stations.size();
            if (f.count > MAX_STATIONS) {
                refuse_at(path(), f.start,
                          std::to_string(f.count) + " stations, at most " + std::to_string(MAX_STATIONS));
                mark_faulty();
            }
            return;
        case section::turret:
            if (f.count > MAX_TURRET) {
                refuse_at(path(), f.start,
                          std::to_string(f.count) + " turret records, at most " + std::to_string(MAX_TURRET));
                mark_faulty();
            }
            return;
        default: return;
        }
    }

    void close_object(frame &f)
    {
        switch (f.what) {
        case section::element: end_element(f); return;
        case section::top:
            // The bit is set by the key alone, so a body of the wrong kind counts as given and is
            // not refused as missing too.
            if (!((f.seen >> TOP_BODY) & 1u))
                refuse_at("body", f.start, "missing (a nest needs a body, even an empty one)");
            return;
        case section::machine:
            // Left to the end of the object because the keys may come in any order. If
            // write_program_number was not given, it becomes true exactly when program_number was.
            if (!has_write_program_number) n.write_program_number = has_program_number;
            n.write_program_number_given = has_write_program_number;
            return;
        case section::tool:
        case section::subroutine: {
            bool is_tool = f.what == section::tool;
            // The number was not given or was refused. The record stays out of the index for now,
            // and the count keeps close_list from calling the list indexed.
            if (!f.tool_value_read) {
                ++(is_tool ? unnumbered_tools : unnumbered_subroutines);
                return;
            }
            int number = is_tool ? n.tools[f.record].tool : n.subroutines[f.record].id;
            std::uint32_t record = static_cast<std::uint32_t>(f.record);
            // The answer is the record that holds the number: this one if the number is new, else
            // the earlier one. For tools 5, 7, 5 the third gets 0 back and is refused as listed
            // twice, first at tools[0].
            std::uint32_t first = is_tool
                ? n.tool_at.insert(number, record, [&](std::uint32_t k) { return n.tools[k].tool; })
                : n.subroutine_at.insert(number, record, [&](std::uint32_t k) { return n.subroutines[k].id; });
            if (first != record) {
                std::string list = is_tool ? "tools" : "subroutines";
                refuse_at(path_of(depth) + (is_tool ? ".tool" : ".id"), f.tool_value_at,
                          (is_tool ? "tool " : "subroutine id ") + std::to_string(number) +
                              " is listed twice (first at " + list + "[" + std::to_string(first) + "])");
                mark_faulty();
            }
            return;
        }
        default: return;
        }
    }

    bool close()
    {
        frame &f = top_frame();
        if (f.is_object) close_object(f);
        else close_list(f);
        // Only after the checks, which build their paths from the open frames, this one included.
        --depth;
        return true;
    }

    // ---- rapidjson's handler interface ----

    bool Null()
    {
        value v;
        v.type = value::null;
        // The event comes when the four letters have been read, so the value began four bytes
        // back.
        v.at = tell() - 4;
        return scalar(v);
    }
    bool Bool(bool b)
    {
        value v;
        v.type = value::boolean;
        v.b = b;
        // As for null: "true" has four letters and "false" five.
        v.at = tell() - (b ? 4 : 5);
        return scalar(v);
    }

    // Numbers come as their text and are read as the JSON library this
    // reader replaces read them: an integer while it fits 64 bits, else a
    // double; a double beyond the range of doubles is no JSON number here.
    bool RawNumber(const char *s, rapidjson::SizeType length, bool)
    {
        value v;
        v.at = tell();
        const char *end = s + length;
        // A point or an exponent makes a real, whatever the value: 100 is an integer, while 100.0
        // and 1e2 are not.
        bool is_real = std::find_if(s, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) != end;
        if (!is_real) {
            // Read as signed after a minus sign, else as unsigned. 18446744073709551615 still fits
            // u; with one more, from_chars reports an overflow and the number goes on to the
            // double below.
            if (s[0] == '-') {
                if (std::from_chars(s, end, v.i).ec == std::errc()) {
                    v.type = value::integer;
                    return scalar(v);
                }
            } else if (std::from_chars(s, end, v.u).ec == std::errc()) {
                v.type = value::unsigned_integer;
                return scalar(v);
            }
        }
        v.type = value::real;
        // The quick way for short decimals. It answers false for whatever it cannot do exactly,
        // and from_chars then reads the number in full.
        if (plain_decimal(s, end, v.d)) return scalar(v);
        std::from_chars_result r = std::from_chars(s, end, v.d);
        if (r.ec == std::errc::result_out_of_range) {
            // Too small is zero or a denormal, as strtod reads it; too large is refused.
            std::string copy(s, length);
            // from_chars leaves v.d unchanged when a number is out of range, so it is read again;
            // strtod needs a NUL at the end, hence the copy.
            v.d = std::strtod(copy.c_str(), nullptr);
            if (!std::isfinite(v.d)) {
                broken = true;
                return false;
            }
        }
        return scalar(v);
    }

    // Plain decimals ("-229.84", at most 15 digits): the digits as an integer
    // divided by a power of ten, both exact, so the quotient is the correctly
    // rounded double that a full parse gives.
    static bool plain_decimal(const char *s, const char *end, double &out)
    {
        // "-229.84" gives digits 22984 and fraction 2, so 22984 / 100, and then the sign. 15
        // digits stay below 2^53, and the powers of ten up to 1e15 are exact doubles, so only the
        // division rounds, and once.
        static const double tens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const char *p = s;
        bool minus = p < end && *p == '-';
        if (minus) ++p;
        unsigned long long digits = 0;
        // `fraction` is -1 until the point and then counts the digits after it. As `count` stops
        // at 15, it stays within the last index of `tens`.
        int count = 0, fraction = -1;
        for (; p < end; ++p) {
            char c = *p;
            if (c == '.') {
                if (fraction >= 0) return false;
                fraction = 0;
                continue;
            }
            // An exponent's 'e' is turned away here as well. Leading zeros count as digits, so
            // "0.000000000000001", with 16 of them, goes the long way.
            if (c < '0' || c > '9' || ++count > 15) return false;
            digits = digits * 10 + static_cast<unsigned>(c - '0');
            if (fraction >= 0) ++fraction;
        }
        if (fraction < 0) return false;
        double v = static_cast<double>(digits) / tens[fraction];
        // The sign is put on last, so "-0.0" becomes a negative zero, which push_back keeps as a
        // value of its own.
        out = minus ? -v : v;
        return true;
    }

    // A \u escape of a lone low surrogate comes out as the three bytes of
    // its code point, which is no UTF-8: the text is refused as broken.
    static bool lone_surrogate(const char *s, std::size_t length)
    {
        // The byte ED followed by A0 to BF is how the code points D800 to DFFF come out in three
        // bytes. The mask e0 keeps the top three bits: A0 to BF give a0, while in ED 9F BF
        // (U+D7FF, which is allowed) 9F gives 80. Short strings are searched by a plain loop,
        // longer ones by memchr.
        if (length < 16) {
            for (std::size_t i = 0; i + 1 < length; ++i)
                if (static_cast<unsigned char>(s[i]) == 0xed && (static_cast<unsigned char>(s[i + 1]) & 0xe0) == 0xa0)
                    return true;
            return false;
        }
        // An ED may be the last byte, so the end is tested before p[1] is read; the search then
        // goes on behind it.
        for (const char *p = static_cast<const char *>(std::memchr(s, '\xed', length)); p;
             p = static_cast<const char *>(std::memchr(p + 1, '\xed', static_cast<std::size_t>(s + length - p - 1))))
            if (p + 1 < s + length && (static_cast<unsigned char>(p[1]) & 0xe0) == 0xa0) return true;
        return false;
    }

    bool String(const char *s, rapidjson::SizeType length, bool)
    {
        // Tested before the value is used at all: false stops the parser, and the text is then
        // reported as broken JSON, not as a nest with a wrong value.
        if (lone_surrogate(s, length)) {
            broken = true;
            return false;
        }
        value &v = string_value;
        v.type = value::string;
        v.s.assign(s, length);
        v.at = tell();
        return scalar(v);
    }
    // One value for all strings of the text, so that its memory is used again. Whoever needs a
    // string later must copy it, as store, element_member and the items of a pair do.
    value string_value;

    bool Key(const char *s, rapidjson::SizeType length, bool)
    {
        // The place for faults of the key itself, such as an unknown or repeated one; a fault of
        // the value is refused at the value's place.
        key_at = tell();
        frame &f = top_frame();
        ++f.count;
        f.field = -1;
        // Nothing is refused yet for an element's key, since its op may still be to come; that is
        // left to end_element. The 0 only tells arrive that a value of the element follows.
        if (f.what == section::element) {
            // Kept with the element's members; the text only of a key it does not know.
            f.field = 0;
            element_key = length == 2 && s[0] == 'o' && s[1] == 'p' ? OP_KEY : element_field_of(s, length);
            // A known key matched a name of the table byte for byte, so it needs neither the test
            // for surrogates nor a copy of its text.
            if (element_key == UNKNOWN_KEY) {
                if (lone_surrogate(s, length)) {
                    broken = true;
                    return false;
                }
                key_text.assign(s, length);
            }
            return true;
        }
        // Comes before the test for `skip`, so that broken text is found even in parts that are
        // passed over.
        if (lone_surrogate(s, length)) {
            broken = true;
            return false;
        }
        key_text.assign(s, length);
        if (f.what == section::skip) return true;
        field_table t = fields_of(f.what);
        int fi = field_of(f.what, s, length);
        // f.field stays -1, so the value that follows is passed over. The set remembers the
        // unknown keys of this object: the first is refused as unknown, the same one again as
        // given twice.
        if (fi < 0) {
            std::string path = member_path_here(key_text);
            if (!f.unknown_keys.insert(key_text).second) refuse_at(path, key_at, "key given twice");
            else refuse_at(path, key_at, "unknown key" + suggestion(key_text, names_of(t)));
            mark_faulty();
            return true;
        }
        // The value of the repeated key is passed over, as f.field is still -1, and the first one
        // stands.
        if ((f.seen >> fi) & 1u) {
            refuse_at(member_path_here(key_text), key_at, "key given twice");
            mark_faulty();
            return true;
        }
        f.seen |= 1u << fi;
        if (f.what == section::machine) {
            // Noted at the key, so a value that is refused later still counts as given.
            has_program_number = has_program_number || fi == M_PROGRAM_NUMBER;
            has_write_program_number = has_write_program_number || fi == M_WRITE_PROGRAM_NUMBER;
        }
        f.field = fi;
        return true;
    }

    bool StartObject() { return open(value::object); }
    bool StartArray() { return open(value::list); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    // Tools and subroutines named by elements, once every section is read.
    // One element's tool and subroutine; `path` makes the element's path.
    template <class Path> void check_reference(const reference &r, const Path &path)
    {
        // Asks in turn whether the tool is listed, is no laser tool where the op punches, and is
        // held by a station, and then whether the subroutine exists. The first test that fails
        // ends the check, so an element gets at most one refusal here. A test is left out when the
        // list it relies on had faults.
        if (!tools_faulty) {
            const tool_def *t = n.find_tool(r.tool);
            if (!t) {
                refuse_at(path() + ".tool", r.tool_at, "tool " + std::to_string(r.tool) + " is not in tools");
                return;
            }
            if (is_punching(r.kind) && t->laser) {
                refuse_at(path() + ".tool", r.tool_at,
                          "tool " + std::to_string(r.tool) + " is a laser tool; " + op_name(r.kind) +
                              " needs a punching tool");
                return;
            }
        }
        if (is_punching(r.kind) && !stations_faulty && !n.first_station(r.tool)) {
            refuse_at(path() + ".tool", r.tool_at, "no station holds tool " + std::to_string(r.tool));
            return;
        }
        if ((r.kind == op::sub_call || r.kind == op::sub_repeat) && !subroutines_faulty && !n.find_subroutine(r.sub))
            refuse_at(path() + ".sub", r.sub_at, "no subroutine with id " + std::to_string(r.sub));
    }

    // The references kept for the end: those read before their tables.
    void check_references()
    {
        // Records vary in length, so an element is reached only by walking from the start of its
        // list. The cursor is kept from one reference to the next: for the positions 0, 2 and 5 of
        // one list, one walk serves all three. It starts again when the list changes or the
        // position lies behind it.
        const element_list *at_list = nullptr;
        element_list::cursor c;
        for (const deferred &d : references) {
            const element_list &list = d.list == 0 ? n.body : n.subroutines[d.list - 1].body;
            if (&list != at_list || c.i > d.position) {
                at_list = &list;
                c = list.start();
            }
            while (c.i < d.position)
                list.next(c);
            // The element is decoded again for its op, tool and subroutine, while their places in
            // the text come from `deferred`, as the record does not hold them.
            const element e = list.next(c);
            reference r{d.list, d.position, e.kind, e.tool, e.sub, d.tool_at, d.sub_at};
            check_reference(r, [&] { return list.path() + "[" + std::to_string(r.position) + "]"; });
        }
    }
};

// The parser's own words, without its exception prefix and position.
std::string parser_words(const char *what)
{
    std::string s = what;
    std::size_t column = s.find(", column ");
    if (column != std::string::npos) {
        std::size_t colon = s.find(": ", column);
        if (colon != std::string::npos) return s.substr(colon + 2);
    }
    std::size_t bracket = s.find("] ");
    return bracket == std::string::npos ? s : s.substr(bracket + 2);
}

void line_column_of(std::string_view text, std::size_t offset, int &line, int &column)
{
    if (offset > text.size()) offset = text.size();
    line = 1;
    column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// For broken JSON the words and the place are the JSON library's, as they
// always were: a SAX pass of it that keeps nothing.
struct broken_words : nlohmann::json_sax<json> {
    // The events answer true, so the pass runs on to the first fault; parse_error then notes it
    // and stops the pass with false. If the text turns out to be whole, `words` stays empty, which
    // describe_broken tests.
    std::string words;
    std::size_t byte = 0;
    bool out_of_range = false;
    std::string token;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool key(string_t &) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string &last_token, const nlohmann::detail::exception &e) override
    {
        words = parser_words(e.what());
        // A syntax fault comes as parse_error and has the byte where it was found. A number beyond
        // the range of doubles comes as another type without a place; for it describe_broken
        // searches the text.
        if (const auto *p = dynamic_cast<const nlohmann::detail::parse_error *>(&e)) {
            byte = p->byte;
        } else {
            out_of_range = true;
            token = last_token;
        }
        return false;
    }
};

// The place of the first number token whose text is `token`.
bool find_number_token(std::string_view text, const std::string &token, std::size_t &at)
{
    // Walks the text by strings and numbers only, so digits inside a string are not taken for the
    // number. `at` is set only when the answer is true.
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // A backslash takes the next byte along, so an escaped quote does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
            continue;
        }
        // Compared at the start of a number only: "1e999" is not found inside "21e999", because
        // the loop below passes over the rest of a number that did not match.
        if ((c == '-' || (c >= '0' && c <= '9')) && text.compare(i, token.size(), token) == 0) {
            at = i;
            return true;
        }
        while (i + 1 < text.size() &&
               (c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E' || (c >= '0' && c <= '9'))) {
            c = text[++i];
            // One step back, so that the outer loop's ++i lands on the byte after the number,
            // which may be a quote that opens a string.
            if (!(c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E' || (c >= '0' && c <= '9'))) {
                --i;
                break;
            }
        }
    }
    return false;
}

void describe_broken(std::string_view text, std::size_t fallback_offset, refusal &why)
{
    // Reads the whole text a second time, which is done only for a text that has been refused
    // already.
    broken_words b;
    json::sax_parse(text.begin(), text.end(), &b);
    if (b.words.empty()) {
        // The JSON library takes what the streaming parser did not: say where it stopped.
        line_column_of(text, fallback_offset, why.line, why.column);
        why.what = "broken JSON: not a JSON text the reader can take";
        return;
    }
    if (b.out_of_range) {
        std::size_t at = 0;
        // The words quote the number, as in "number overflow parsing '1e999'"; what stands between
        // the first and the last quote is searched for. If it is not found, line and column stay
        // as they were.
        std::size_t quote = b.words.find('\'');
        std::size_t end = b.words.rfind('\'');
        if (quote != std::string::npos && end > quote &&
            find_number_token(text, b.words.substr(quote + 1, end - quote - 1), at))
            line_column_of(text, at, why.line, why.column);
    } else {
        // The library counts its bytes from 1, line_column_of takes an offset from 0.
        line_column_of(text, b.byte > 0 ? b.byte - 1 : 0, why.line, why.column);
    }
    why.what = "broken JSON: " + b.words;
}

// Text that is not UTF-8 at all, told by its byte order mark or by the NUL
// bytes that ASCII characters bring in the wider encodings.
const char *wide_encoding(std::string_view t)
{
    // Past the end the answer is 0x100, which no byte equals, so short texts need no tests of
    // their own.
    auto at = [&](std::size_t i) { return i < t.size() ? static_cast<unsigned char>(t[i]) : 0x100u; };
    if (at(0) == 0x00 && at(1) == 0x00 && at(2) == 0xfe && at(3) == 0xff) return "UTF-32BE";
    // Must be tested before UTF-16LE: its mark FF FE 00 00 begins with that one's FF FE.
    if (at(0) == 0xff && at(1) == 0xfe && at(2) == 0x00 && at(3) == 0x00) return "UTF-32LE";
    if (at(0) == 0xfe && at(1) == 0xff) return "UTF-16BE";
    if (at(0) == 0xff && at(1) == 0xfe) return "UTF-16LE";
    // Without a mark, the first two characters of a JSON text are ASCII, so
    // the pattern holds for two code units: one NUL near the start of a
    // UTF-8 file is a NUL byte, not an encoding.
    auto units = [&](std::size_t width, std::size_t ascii_at) {
        // Looks at two units of `width` bytes; only the byte at `ascii_at` of each may and must be
        // other than 0. A '{' and a line feed in UTF-16LE are 7B 00 0A 00, which fits width 2 with
        // the ASCII byte at 0. A text shorter than two units fits nothing.
        if (t.size() < 2 * width) return false;
        for (std::size_t i = 0; i < 2 * width; ++i)
            if ((at(i) == 0) == (i % width == ascii_at)) return false;
        return true;
    };
    if (units(4, 3)) return "UTF-32BE";
    if (units(4, 0)) return "UTF-32LE";
    if (units(2, 1)) return "UTF-16BE";
    if (units(2, 0)) return "UTF-16LE";
    return nullptr;
}

}

std::string value_text(double v)
{
    // The shortest digits that read back as the same double, with a point in any locale. Zero and
    // sizes from 1e-6 up to 1e15 are written without an exponent, so the limit shows as 100000;
    // the others may get one.
    char text[64];
    std::chars_format form =
        std::fabs(v) < 1e15 && (v == 0 || std::fabs(v) >= 1e-6) ? std::chars_format::fixed : std::chars_format::general;
    std::to_chars_result r = std::to_chars(text, text + sizeof text, v, form);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string("?");
}

std::string element::path() const
{
    // An element that was not read from a list has no `list`, and its path starts with "body".
    return (list ? list->path() : std::string("body")) + "[" + std::to_string(position) + "]";
}

// The bytes that several lists share; each list is a run of records in it, known by where it
// begins and how many it has. The list that makes a store holds the first reference. Only the
// count of references is atomic, so no list may append while another thread reads from the same
// store.
struct element_list::store {
    std::vector<std::vector<unsigned char>> blocks;
    std::atomic<std::size_t> refs{1};
    // The one list that may append, because its records are the last in the store. Null when no
    // list has claimed that place or the one that did is gone.
    const element_list *tail = nullptr;
};

// A copy shares the records and costs no more than a reference. It is not the tail, so its first
// push_back moves it to a store of its own; what the first list appends later does not show in the
// copy, whose count stays.
element_list::element_list(const element_list &other)
    : store_(other.store_), begin_(other.begin_), count_(other.count_), subroutine_(other.subroutine_)
{
    if (store_) ++store_->refs;
}

// The tail is known by its address, so it must follow the list to its new place, for instance when
// the vector of subroutines grows. The list moved from is left empty and without a store.
element_list::element_list(element_list &&other) noexcept
    : store_(other.store_), begin_(other.begin_), count_(other.count_), subroutine_(other.subroutine_)
{
    if (store_ && store_->tail == &other) store_->tail = this;
    other.store_ = nullptr;
    other.count_ = 0;
}

// Taken by value: the argument is a copy or was moved into, and after the swap it takes the old
// records of this list with it. Assigning a list to itself works the same way.
element_list &element_list::operator=(element_list other) noexcept
{
    swap(other);
    return *this;
}

element_list::~element_list() { release(); }

void element_list::swap(element_list &other) noexcept
{
    // Who is the tail must be asked before the stores change hands, since the answer compares
    // addresses. Afterwards each tail is pointed to the list that now holds the records.
    bool mine_tail = store_ && store_->tail == this;
    bool other_tail = other.store_ && other.store_->tail == &other;
    std::swap(store_, other.store_);
    std::swap(begin_, other.begin_);
    std::swap(count_, other.count_);
    std::swap(subroutine_, other.subroutine_);
    if (mine_tail) other.store_->tail = &other;
    if (other_tail) store_->tail = this;
}

void element_list::release() noexcept
{
    if (!store_) return;
    // Otherwise the store would keep the address of a list that is gone, and a new list at the
    // same address would pass for the tail.
    if (store_->tail == this) store_->tail = nullptr;
    if (--store_->refs == 0) delete store_;
    store_ = nullptr;
}

// Joins the store of `other`, which gets one if it has none. Whatever this list held is dropped,
// so it is to be called before the first push_back. The place in the store is not fixed yet:
// push_back sets begin_ with the first record.
void element_list::share_store(element_list &other)
{
    if (!other.store_) other.store_ = new store;
    if (store_ == other.store_) return;
    release();
    store_ = other.store_;
    ++store_->refs;
    count_ = 0;
    begin_ = 0;
}

// Copies the records into a fresh store and swaps it in; the old store loses this list's reference
// when `fresh` goes. `fresh` is made the tail of its store beforehand, so its push_back just
// appends and does not come back here.
void element_list::own_store()
{
    element_list fresh;
    fresh.subroutine_ = subroutine_;
    fresh.store_ = new store;
    fresh.store_->tail = &fresh;
    for (const element &e : *this)
        fresh.push_back(e);
    swap(fresh);
}

// ---- the compact records: op, mask of the fields that are not zero, then
// those fields in table order (doubles 8 bytes, ints 4, the text with its
// length); hit_off is its bit alone ----

void element_list::push_back(const element &e) { push_back(e, ~std::uint32_t(0)); }

void element_list::push_back(const element &e, std::uint32_t may_be_set)
{
    if (!store_) {
        store_ = new store;
        store_->tail = this;
    } else if (store_->tail != this) {
        // Another list wrote after this one's records: they move to a store
        // of their own, so that the list stays one run of records.
        if (count_ > 0) own_store();
        store_->tail = this;
    }
    std::uint32_t mask = 0;
    // Shifted in 64 bits: with 32 fields a 32-bit shift by 32 would be undefined. The result has
    // all 32 bits set.
    const std::uint32_t every_field = static_cast<std::uint32_t>((std::uint64_t(1) << FIELD_COUNT) - 1);
    for (std::uint32_t left = may_be_set & every_field; left; left &= left - 1) {
        int f = __builtin_ctz(left);
        const element_field &fd = element_fields[f];
        // A negative zero equals 0.0, so its sign is asked for separately; left out of the record,
        // it would come back as a plain zero.
        bool set = fd.real       ? e.*fd.real != 0.0 || std::signbit(e.*fd.real)
            : fd.whole           ? e.*fd.whole != 0
            : f == HIT_OFF_FIELD ? e.hit_off
                                 : !e.text.empty();
        if (set) mask |= 1u << f;
    }
    // One byte for the op and four for the mask. A hit with x, y and tool other than 0 takes 5 + 8
    // + 8 + 4 = 25 bytes, a move with y at 0 just 13.
    std::size_t size = 1 + sizeof mask;
    for (std::uint32_t left = mask; left; left &= left - 1) {
        int f = __builtin_ctz(left);
        size += element_fields[f].real ? 8 : element_fields[f].whole ? 4 : f == TEXT_FIELD ? 4 + e.text.size() : 0;
    }
    // Blocks grow from small (a subroutine of one element) to 1 MiB.
    const std::size_t FIRST_BLOCK = 64, LAST_BLOCK = std::size_t(1) << 20;
    std::vector<std::vector<unsigned char>> &blocks = store_->blocks;
    // A record does not run over two blocks: if it does not fit in the rest of the last one, a new
    // block is begun and the rest stays unused. decode relies on this when it reads from one
    // pointer.
    if (blocks.empty() || blocks.back().size() + size > blocks.back().capacity()) {
        // The capacities run 64, 128, 256 and so on up to 1 MiB. A record larger than that, with a
        // very long text, gets a block of its own size.
        std::size_t capacity = blocks.empty() ? FIRST_BLOCK : std::min(2 * blocks.back().capacity(), LAST_BLOCK);
        blocks.emplace_back();
        blocks.back().reserve(std::max(capacity, size));
    }
    std::vector<unsigned char> &block = blocks.back();
    std::size_t at = block.size();
    // A place in the store is one number: the block in the upper 32 bits, the offset within it in
    // the lower. Set at the first record only, when the list's run begins.
    if (count_ == 0) begin_ = std::uint64_t(blocks.size() - 1) << 32 | at;
    // Stays within the capacity reserved above, so the records already in the block are not moved.
    block.resize(at + size);
    unsigned char *p = block.data() + at;
    *p++ = static_cast<unsigned char>(e.kind);
    // Copied as bytes because the mask and the fields stand right behind one another, at addresses
    // that need not suit their types.
    std::memcpy(p, &mask, sizeof mask);
    p += sizeof mask;
    for (std::uint32_t left = mask; left; left &= left - 1) {
        int f = __builtin_ctz(left);
        const element_field &fd = element_fields[f];
        if (fd.real) {
            std::memcpy(p, &(e.*fd.real), 8);
            p += 8;
        } else if (fd.whole) {
            std::memcpy(p, &(e.*fd.whole), 4);
            p += 4;
        } else if (f == TEXT_FIELD) {
            std::uint32_t length = static_cast<std::uint32_t>(e.text.size());
            std::memcpy(p, &length, 4);
            std::memcpy(p + 4, e.text.data(), e.text.size());
            p += 4 + e.text.size();
        }
    }
    ++count_;
}

namespace {

// Where each number field lies in an element and its bytes in a record (8
// or 4; 0 for hit_off and the text): records are read and cleared by
// copies of bytes, without going through the member pointers.
struct field_place {
    // 16 bits are enough as long as an element stays below 64 KiB.
    std::uint16_t offset;
    std::uint8_t bytes;
};

std::array<field_place, FIELD_COUNT> make_field_places()
{
    // Measured on a real element through the member pointers of element_fields, so the offsets
    // follow each change of struct element by themselves.
    std::array<field_place, FIELD_COUNT> t{};
    element e;
    const char *base = reinterpret_cast<const char *>(&e);
    for (int f = 0; f < FIELD_COUNT; ++f) {
        const element_field &fd = element_fields[f];
        const char *at = fd.real ? reinterpret_cast<const char *>(&(e.*fd.real))
            : fd.whole           ? reinterpret_cast<const char *>(&(e.*fd.whole))
                                 : nullptr;
        t[static_cast<std::size_t>(f)] = {static_cast<std::uint16_t>(at ? at - base : 0),
                                          static_cast<std::uint8_t>(fd.real        ? 8
                                                                        : fd.whole ? 4
                                                                                   : 0)};
    }
    return t;
}

const std::array<field_place, FIELD_COUNT> field_places = make_field_places();

}

// Reads the record at `at` into `e` and answers the place of the next one. Only fields in the
// record's mask are written, so `e` must come in with its defaults or cleared, as iterator::load
// does it. `i` is not checked; it becomes the element's position. `fields`, if given, gets the
// mask.
std::uint64_t element_list::decode(std::uint64_t at, std::size_t i, element &e, std::uint32_t *fields) const
{
    std::size_t b = static_cast<std::size_t>(at >> 32), offset = static_cast<std::size_t>(at & 0xffffffffu);
    const std::vector<unsigned char> &block = store_->blocks[b];
    const unsigned char *start = block.data() + offset;
    const unsigned char *p = start;
    e.kind = static_cast<op>(*p++);
    std::uint32_t mask;
    std::memcpy(&mask, p, sizeof mask);
    p += sizeof mask;
    if (fields) *fields = mask;
    char *base = reinterpret_cast<char *>(&e);
    while (mask) {
        int f = __builtin_ctz(mask);
        mask &= mask - 1;
        field_place place = field_places[static_cast<std::size_t>(f)];
        if (place.bytes == 8) {
            std::memcpy(base + place.offset, p, 8);
            p += 8;
        } else if (place.bytes == 4) {
            std::memcpy(base + place.offset, p, 4);
            p += 4;
        } else if (f == HIT_OFF_FIELD) {
            e.hit_off = true;
        } else {
            std::uint32_t length;
            std::memcpy(&length, p, 4);
            e.text.assign(reinterpret_cast<const char *>(p + 4), length);
            p += 4 + length;
        }
    }
    e.list = this;
    e.position = i;
    std::size_t next = offset + static_cast<std::size_t>(p - start);
    // At the end of a block the next record is the first of the following block. After the last
    // record this is a place where nothing may stand yet, so a caller must go by the count, and a
    // cursor that has reached the end must not be used after a push_back.
    return next < block.size() ? (std::uint64_t(b) << 32 | next) : std::uint64_t(b + 1) << 32;
}

const element element_list::operator[](std::size_t i) const
{
    // Walks from the start, as records differ in length: reading item i costs i + 1 decodings. For
    // a run of items a cursor with next, or the iterator, reads each record once. `i` must be
    // below the size.
    cursor c = start();
    // Used for each record passed over without being cleared; only the place that decode answers
    // counts.
    element skipped;
    while (c.i < i) {
        c.at = decode(c.at, c.i, skipped);
        ++c.i;
    }
    return next(c);
}

const element element_list::next(cursor &c) const
{
    // A fresh element each time, so no field of the one before can linger. The cursor must stand
    // before the end.
    element e;
    c.at = decode(c.at, c.i, e);
    ++c.i;
    return e;
}

void element_list::iterator::load()
{
    // At the end nothing is decoded, since no record of this list stands there; the current
    // element keeps its old content.
    if (i_ >= list_->count_) return;
    // Only the fields that the element before set go back to zero.
    char *base = reinterpret_cast<char *>(&current_);
    // mask_ still tells the fields of the element before. For elements with three or four fields
    // this is far less work than making a new element, and the text keeps its memory.
    for (std::uint32_t left = mask_; left; left &= left - 1) {
        int f = __builtin_ctz(left);
        field_place place = field_places[static_cast<std::size_t>(f)];
        if (place.bytes == 8) {
            const double zero = 0;
            std::memcpy(base + place.offset, &zero, 8);
        } else if (place.bytes == 4) {
            const int zero = 0;
            std::memcpy(base + place.offset, &zero, 4);
        } else if (f == HIT_OFF_FIELD) current_.hit_off = false;
        else current_.text.clear();
    }
    // Also gets the new mask, which the next load clears by, and the next place, which ++ steps
    // to.
    next_ = list_->decode(at_, i_, current_, &mask_);
}

element_list::iterator &element_list::iterator::operator++()
{
    ++i_;
    at_ = next_;
    load();
    return *this;
}

const char *op_name(op o)
{
    // "?" stands for a value of the enum that has no row in the table.
    for (const op_info &i : ops())
        if (i.kind == o) return i.name;
    return "?";
}

void nest::index()
{
    // Starts all three indices over from the lists, whatever the reader had put in while it read,
    // and notes how many records they cover. Records that came without a number are in afterwards
    // too, under the number they hold. After a change to one of the lists it has to be called
    // again.
    tool_at.clear();
    first_station_at.clear();
    subroutine_at.clear();
    // These answer the number of a record by its index, which `insert` is given beside the number
    // and the record itself.
    auto tool_number = [&](std::uint32_t i) { return tools[i].tool; };
    auto station_tool = [&](std::uint32_t i) { return stations[i].tool; };
    auto subroutine_id = [&](std::uint32_t i) { return subroutines[i].id; };
    for (std::size_t i = 0; i < tools.size(); ++i)
        tool_at.insert(tools[i].tool, static_cast<std::uint32_t>(i), tool_number);
    for (std::size_t i = 0; i < stations.size(); ++i)
        first_station_at.insert(stations[i].tool, static_cast<std::uint32_t>(i), station_tool);
    for (std::size_t i = 0; i < subroutines.size(); ++i)
        subroutine_at.insert(subroutines[i].id, static_cast<std::uint32_t>(i), subroutine_id);
    indexed_tools = tools.size();
    indexed_stations = stations.size();
    indexed_subroutines = subroutines.size();
}

const tool_def *nest::find_tool_long_way(int number) const
{
    // Goes through the list itself, without the index: the first record with that number in list
    // order, or null. The pointer holds until the list changes.
    for (const tool_def &t : tools)
        if (t.tool == number) return &t;
    return nullptr;
}

const station_def *nest::first_station_long_way(int tool) const
{
    for (const station_def &s : stations)
        if (s.tool == tool) return &s;
    return nullptr;
}

const subroutine *nest::find_subroutine_long_way(int id) const
{
    for (const subroutine &s : subroutines)
        if (s.id == id) return &s;
    return nullptr;
}

namespace {

rapidjson::ParseResult parse(std::string_view text, reader &r)
{
    // The stream lives only for this call, so the reader's pointer to it is cleared before the
    // return.
    text_stream in(text);
    r.in = &in;
    rapidjson::Reader parser;
    // Numbers as strings bring every number to RawNumber, where this reader decides on its type.
    // With the encoding validated, bytes that are no UTF-8 inside a string end the parse with an
    // error.
    const unsigned flags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
    rapidjson::ParseResult result =
        r.recursive ? parser.Parse<flags>(in, r) : parser.Parse<flags | rapidjson::kParseIterativeFlag>(in, r);
    r.in = nullptr;
    return result;
}

// A nest, or with `whole` section::timing a profile file, into `out`;
// `kind` names the file in the refusals of the text as a whole.
bool read_json(std::string_view text, nest &out, refusals &why, section whole, const char *kind)
{
    // Both outputs start empty, so nothing of an earlier reading is left in them.
    why = refusals();
    out = nest();
    // For faults of the text as a whole: there is no path, and this one refusal is the only one
    // reported.
    auto refuse_whole = [&](std::size_t offset, const std::string &what) {
        refusal r;
        line_column_of(text, offset, r.line, r.column);
        r.what = what;
        why.first.push_back(r);
        why.total = 1;
        return false;
    };

    // 1. The encoding: UTF-8, no NUL anywhere (the file is the JSON, all of it).
    if (const char *wide = wide_encoding(text))
        return refuse_whole(
            0, std::string("the file is ") + wide + " text; a " + kind + " file is UTF-8 (save it as UTF-8)");
    // Checked over all the bytes before the parser runs, so that the message names the NUL byte
    // and its place.
    const void *nul = std::memchr(text.data(), '\0', text.size());
    if (nul)
        return refuse_whole(static_cast<std::size_t>(static_cast<const char *>(nul) - text.data()),
                            std::string("the file holds a NUL byte; a ") + kind + " file is JSON text");

    // 2. One pass of the parser, straight into the nest.
    std::size_t base = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // A nest's top-level members and its lists' first items, in one
    // allocation each rather than in several as they grow.
    auto reserve = [&](reader &r) {
        out.places.members.reserve(64);
        out.places.items.reserve(8);
        r.stack.reserve(8);
    };
    // Made only if the text is read a second time. It outlives the branch because `chosen` points
    // to it until the end.
    std::optional<reader> deep;
    reader shallow(text, base, out, whole);
    reserve(shallow);
    reader *chosen = &shallow;
    rapidjson::ParseResult result = parse(text.substr(base), shallow);
    if (shallow.recursed_too_deep) {
        // The first pass has left half a nest behind, and the first reader has frames and refusals
        // of its own, so both the nest and the reader start afresh.
        out = nest();
        chosen = &deep.emplace(text, base, out, whole);
        deep->recursive = false;
        reserve(*deep);
        result = parse(text.substr(base), *deep);
    }
    reader &r = *chosen;
    // Asked before `broken`, which open sets for this case as well; otherwise the text would be
    // reported as broken JSON.
    if (r.too_deep_at > 0)
        return refuse_whole(r.too_deep_at - 1,
                            "lists and objects nested more than " + std::to_string(MAX_DEPTH) + " deep; no " + kind +
                                " goes so deep");
    // Refusals collected before the fault are dropped: of a broken text only the break is
    // reported.
    if (result.IsError() || r.broken) {
        refusal b;
        describe_broken(text, base + result.Offset(), b);
        why.first.push_back(b);
        why.total = 1;
        return false;
    }

    // 3. References, once the tools, stations and subroutines are known.
    out.index();
    r.check_references();
    if (r.refused.empty()) {
        // Only now do the noted places cover the whole of a text that was read; after a refusal
        // they are not marked as usable.
        out.places.noted = true;
        return true;
    }

    // 4. The refusals in file order, their lines and columns in one walk.
    std::stable_sort(r.refused.begin(), r.refused.end(),
                     [](const pending &a, const pending &b) { return a.offset < b.offset; });
    if (r.refused.size() > MAX_REPORTED) r.refused.resize(MAX_REPORTED);
    // line, column and `walked` go on from one refusal to the next. This works because the offsets
    // rise after the sort; two refusals at one offset get the same place.
    int line = 1, column = 1;
    std::size_t walked = 0;
    for (const pending &p : r.refused) {
        std::size_t offset = std::min(p.offset, text.size());
        for (; walked < offset; ++walked) {
            if (text[walked] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        refusal one;
        one.path = p.path;
        one.line = line;
        one.column = column;
        one.what = p.what;
        why.first.push_back(std::move(one));
    }
    // May be larger than the number of refusals listed, as it counts all that were raised.
    why.total = r.refused_total;
    return false;
}

}

bool read_nest(std::string_view text, nest &out, refusals &why)
{
    return read_json(text, out, why, section::top, "nest");
}

bool read_timing_profile(std::string_view text, machine::timing_profile &out, refusals &why)
{
    // Read into a nest of its own, of which only the timing is used; `out` stays untouched when
    // the profile is refused.
    nest scratch;
    if (!read_json(text, scratch, why, section::timing, "profile")) return false;
    out = scratch.timing;
    return true;
}

bool read_nest(std::string_view text, nest &out, refusal &why)
{
    refusals all;
    bool ok = read_nest(text, out, all);
    // The first in file order; on success `why` comes back empty.
    why = ok || all.first.empty() ? refusal() : all.first.front();
    return ok;
}

std::string describe(const std::string &file, const refusal &why)
{
    return diagnostics::placed({file, why.line, why.column, why.path}, why.what);
}

void say_refusals(diagnostics::report &r, const std::string &file, const refusals &refused)
{
    // Lists the refusals that were kept, then counts the rest: with 30 raised and 20 kept, 10 are
    // counted. The std::min keeps the unsigned difference from going below 0.
    for (const refusal &why : refused.first)
        r.say_in<diagnostics::kind::nest_refused>("", {file, why.line, why.column, why.path}, why.what);
    r.count(diagnostics::kind::nest_refused, "", refused.total - std::min(refused.total, refused.first.size()));
    r.say_counts(diagnostics::kind::nest_refused, file);
}

bool read_nest(diagnostics::report &r, const std::string &file, const std::string &text, nest &out)
{
    refusals refused;
    if (read_nest(text, out, refused)) return true;
    // Asked only after the text was refused as a nest. For an NC program given by mistake one
    // message about the kind of file takes the place of the JSON refusals.
    if (looks_like_program(text)) r.say<diagnostics::kind::nest_is_program>(file);
    else say_refusals(r, file, refused);
    return false;
}

namespace {

// The text from its first byte that is no blank, line end or byte order mark.
std::string_view first_words(std::string_view text)
{
    // The mark is taken off before the blanks, so it counts only at the very start. A text of
    // blanks alone gives an empty view.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t start = text.find_first_not_of(" \t\r\n");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

bool digit(char c) { return c >= '0' && c <= '9'; }

}

bool looks_like_nest(std::string_view text)
{
    std::string_view t = first_words(text);
    // Looks at the first character only, so it says what kind of text this is meant to be, not
    // whether it can be read.
    return !t.empty() && t.front() == '{';
}

bool looks_like_program(std::string_view text)
{
    std::string_view t = first_words(text);
    // With fewer than two characters t[1] must not be read; only a lone "%" counts.
    if (t.size() < 2) return t == "%";
    // True for a "%" that ends its line, for "O" before a digit or a quote, and for "T" or "N"
    // before a digit, as in O1234, T5 or N10. A word such as "Nest" does not pass, as its second
    // character is no digit.
    return (t[0] == '%' && (t[1] == '\r' || t[1] == '\n')) || (t[0] == 'O' && (digit(t[1]) || t[1] == '"')) ||
        ((t[0] == 'T' || t[0] == 'N') && digit(t[1]));
}

}
