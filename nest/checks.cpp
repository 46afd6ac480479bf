#include "nest/checks.h"

#include "host/host_utils.h"
#include "machine/descriptor.h"
#include "machine/grid.h"
#include "machine/header.h"
#include "machine/shapes.h"
#include "machine/units.h"
#include "machine/variants.h"
#include "nest/functions.h"
#include "nest/json_text.h"
#include "nest/locate.h"

#include <algorithm>
#include <tuple>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vendra::nest {

namespace {

using machine::about;
using machine::RAD_TO_DEG;

// A bolt circle's first hole may miss the radius by this much (mm): half a
// unit of the program's last decimal.
constexpr double RADIUS_TOLERANCE = machine::half_unit(machine::MM_DECIMALS);

// A body as the nest keeps it, and an element's JSON path.
using element_list_of = decltype(nest::body);
std::string path_of(const element &e) { return e.path(); }

std::string written(double v, int decimals)
{
    char text[400];
    machine::number_text(text, sizeof text, v, decimals);
    return text;
}

// A length as the program writes it.
std::string length_text(const nest &n, double mm)
{
    return n.units == machine::UNITS_INCH ? written(mm * machine::MM_TO_INCH, machine::INCH_DECIMALS)
                                          : written(mm, machine::MM_DECIMALS);
}

// A plain number (angle) as the program writes it.
std::string plain_text(double v) { return written(v, machine::PLAIN_DECIMALS); }

// The value of such a text, as the machine reads it.
double written_value(const std::string &text)
{
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// A nest text in quotes, on one line and short.
std::string quoted(const std::string &s, std::size_t max_bytes = 40)
{
    std::string out = "\"";
    std::size_t n = std::min(s.size(), max_bytes);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (n < s.size()) out += "...";
    return out + "\"";
}

std::string letters_text(const std::string &letters)
{
    std::string s;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (i > 0) s += i + 1 == letters.size() ? " and " : ", ";
        s += letters[i];
    }
    return s;
}

bool header_written(const nest &n) { return machine::writes_full_header(n.variant, n.write_program_number); }

bool is_laser(const nest &n, int tool)
{
    const tool_def *t = n.find_tool(tool);
    return t && t->laser;
}

bool is_punching(op o)
{
    return o == op::hit || o == op::cut || o == op::nibble_line || o == op::nibble_circle || o == op::nibble_arc ||
        o == op::grid || o == op::bolt_circle;
}

bool is_call(op o) { return o == op::sub_call || o == op::sub_repeat; }

// The host's tool_to_turret_station: the first record of the tool.
const station_def *first_station(const nest &n, int tool, std::size_t *at = nullptr)
{
    const station_def *s = n.first_station(tool);
    if (s && at) *at = static_cast<std::size_t>(s - n.stations.data());
    return s;
}

}

bool grid_refused(const nest &n, const element &e)
{
    return machine::grid_refused(n.variant, radians(e.dir1) * RAD_TO_DEG, radians(e.dir2) * RAD_TO_DEG,
                                 host_utils::cad_fmod);
}

namespace {

// ---- descriptors, read the way the plug-in reads them ----

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the first Q (or U) of a descriptor has a group that reads.
machine::group_result descriptor_group(const std::string &d, char letter)
{
    machine::qu_group group;
    return machine::record_group(d.data(), d.size(), letter, &group);
}

}

group_search search_groups(const nest &n, int station)
{
    group_search g;
    for (std::size_t i = 0; i < n.stations.size(); ++i) {
        const station_def &s = n.stations[i];
        if (s.station != station || is_laser(n, s.tool)) continue;
        for (const char *letter = machine::GROUP_LETTERS; *letter; ++letter) {
            if (descriptor_group(s.descriptor, *letter) == machine::GROUP_READ) {
                g.found = true;
                g.record = i;
                g.letter = *letter;
                return g;
            }
        }
    }
    return g;
}

namespace {

// ---- the checks ----

struct checker {
    const nest &n;
    std::vector<warning> out;
    // Past `keep` of a kind a warning is only counted in `more`.
    std::size_t keep = static_cast<std::size_t>(-1);
    std::map<warning_kind, std::size_t> *more = nullptr;
    std::map<warning_kind, std::size_t> kept;

    // The texts are taken, not copied: most are made for this call.
    void warn(warning_kind kind, std::string path, std::string what)
    {
        if (more && kept[kind]++ >= keep) {
            ++(*more)[kind];
            return;
        }
        out.push_back({kind, std::move(path), std::move(what)});
    }

    void variant()
    {
        int v = n.variant;
        if (!machine::is_named_variant(v))
            warn(warning_kind::plain_variant, "machine.variant",
                 std::to_string(v) +
                     " has no behaviour of its own in this dialect: it is written "
                     "as a plain variant (load block at the start, no special functions, no name or tool "
                     "table lines, no closing load block); only " +
                     std::to_string(machine::VARIANT_SPECIAL_FUNCTIONS) + " and " +
                     std::to_string(machine::VARIANT_AXIS_GRIDS) + " are treated specially");
        if (!machine::ends_main_program(v, n.rewind) && !n.subroutines.empty())
            warn(warning_kind::subroutines_in_main, "subroutines",
                 "variant " + std::to_string(v) +
                     " without rewind: no block ends the main program "
                     "before the subroutines, so a control that runs the text in order runs the blocks of "
                     "subroutine " +
                     std::to_string(n.subroutines.front().id) +
                     " as part of the main program (machine.rewind ends it with G99)");
    }

    void header_text(const std::string &path, const std::string &text, const char *what, std::size_t keeps,
                     const char *line, std::size_t long_keeps)
    {
        std::string s;
        if (text.size() > keeps) {
            s = std::to_string(text.size()) + " bytes: the " + line + " line keeps the first " + std::to_string(keeps);
            if (long_keeps > 0)
                s += text.size() > long_keeps ? ", the long name line the first " + std::to_string(long_keeps)
                                              : ", the long name line keeps it whole";
        }
        if (text.find('"') != std::string::npos)
            s += std::string(s.empty() ? "" : "; ") + "the " + what +
                " holds a double quote, which closes the text early on its header line";
        if (!s.empty()) warn(warning_kind::header_text, path, s);
    }

    // A line that keeps `most` bytes of a text whose character lies across
    // that place holds the first bytes of the character alone: no character
    // at all, on the control and when the program is read back.
    void header_cut(const std::string &path, const std::string &text, const char *line, int most)
    {
        std::size_t kept = static_cast<std::size_t>(machine::header_text_length(text.data(), text.size(), most));
        if (kept == 0 || kept >= text.size() || (static_cast<unsigned char>(text[kept]) & 0xc0) != 0x80) return;
        std::size_t start = kept, end = kept;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80)
            --start;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
            ++end;
        // The bytes left of the character shown as bytes, as every line shows them.
        static const char hex[] = "0123456789abcdef";
        std::string held = text.substr(0, start);
        for (std::size_t i = start; i < kept; ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            held += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        }
        warn(warning_kind::header_cut_character, path,
             "the " + std::string(line) + " line keeps " + std::to_string(most) + " bytes, which cut the character \"" +
                 text.substr(start, end - start) + "\" in two: the line holds \"" + held + "\", whose last " +
                 (kept - start == 1 ? std::string("byte is") : std::to_string(kept - start) + " bytes are") +
                 " no character");
    }

    // Once for the nest: many controls show only ASCII in a program's text.
    void header_ascii()
    {
        for (const auto &[path, text, what] : {std::make_tuple("sheet.name", &n.name, "name"),
                                               std::make_tuple("sheet.material", &n.material, "material")}) {
            std::size_t at = 0;
            while (at < text->size() && static_cast<unsigned char>((*text)[at]) < 0x80)
                ++at;
            if (at == text->size()) continue;
            std::size_t end = at + 1;
            while (end < text->size() && (static_cast<unsigned char>((*text)[end]) & 0xc0) == 0x80)
                ++end;
            warn(warning_kind::header_not_ascii, path,
                 "the " + std::string(what) + " holds characters beyond ASCII (the first \"" +
                     text->substr(at, end - at) +
                     "\"): the program carries them as their UTF-8 bytes, which a control that shows only "
                     "ASCII shows as other characters");
            return;
        }
    }

    // The special-function variant writes its header only with a program
    // number: a nest that describes its sheet but gives none loses all of
    // it. Saying write_program_number: false keeps the program without one.
    void program_number()
    {
        if (!machine::has_special_functions(n.variant) || n.write_program_number || n.write_program_number_given)
            return;
        std::vector<std::string> given;
        if (!n.name.empty()) given.push_back("name");
        if (!n.material.empty()) given.push_back("material");
        if (n.size[0] != 0 || n.size[1] != 0) given.push_back("size");
        if (n.thickness != 0) given.push_back("thickness");
        if (!n.clamps.empty()) given.push_back("clamps");
        if (given.empty()) return;
        std::string said;
        for (std::size_t i = 0; i < given.size(); ++i)
            said += (i == 0 ? "" : i + 1 == given.size() ? " and " : ", ") + given[i];
        warn(warning_kind::no_program_number, "machine.program_number",
             "variant " + std::to_string(n.variant) +
                 " without a program number writes no header: the "
                 "sheet's " +
                 said +
                 " and the tool table are in no line of the program, and its reading back "
                 "has no tool table to check the T words against; machine.program_number writes them "
                 "(write_program_number: false keeps the program without them)");
    }

    // Where the header carries the sheet, a sheet without a size is a sheet
    // line of X0 Y0. (Without a header the program says nothing of it; the
    // reading back then checks nothing against the sheet either.)
    void sheet_size()
    {
        if ((n.size[0] > 0 && n.size[1] > 0) || !header_written(n)) return;
        warn(warning_kind::no_sheet_size, "sheet.size",
             std::string(n.size[0] == 0 && n.size[1] == 0 ? "no sheet size" : "a sheet of no size") +
                 ": the header's sheet line reads X" + length_text(n, n.size[0]) + " Y" + length_text(n, n.size[1]) +
                 ", and no hit or path is checked against the sheet");
    }

    // A plainly nibbled element takes its S word from s_value: left out, it
    // is 0, and 0 gives S1. The Q/U form writes no S word.
    void s_value(const element &e)
    {
        if ((e.kind != op::nibble_line && e.kind != op::nibble_circle && e.kind != op::nibble_arc) || e.s_value != 0)
            return;
        const station_def *st = first_station(n, e.tool);
        if (!st || search_groups(n, st->station).found) return;
        warn(warning_kind::no_s_value, member_path(path_of(e), "s_value"),
             "no s_value: the nibbling block is written with S1, the code of every value up to 0.9");
    }

    // An inch nest written as its programmer thinks, in inches: its
    // lengths are mm and its feed rates m/min whatever machine.units says,
    // so the program says 25.4 times less (a feed 39.37 times more). Only
    // what the press cannot be in mm is told: a sheet or a punch too small,
    // a feed too fast (machine/units.h).
    static std::string pair_text(const double v[2]) { return "[" + value_text(v[0]) + ", " + value_text(v[1]) + "]"; }
    // Inches in mm, or inch/min in m/min, as a nest would give them.
    static std::string in_mm(double v) { return written(v * machine::MM_PER_INCH, machine::INCH_DECIMALS); }
    void inch_numbers_of(const element *e)
    {
        double rate = e ? e->rate : n.initial_feedrate;
        if (machine::feed_reads_as(rate) != machine::READS_INCH_ONLY) return;
        char program_feed[64];
        machine::number_text(program_feed, sizeof program_feed, rate * machine::MM_PER_M * machine::MM_TO_INCH,
                             machine::INCH_DECIMALS);
        warn(warning_kind::inch_numbers, e ? member_path(path_of(*e), "rate") : "machine.initial_feedrate",
             value_text(rate) +
                 " is faster than the press moves in m/min, the unit of a nest's feed rates "
                 "whatever machine.units says: the program says F" +
                 std::string(program_feed) + " inch/min; " + value_text(rate) + " inch/min is " +
                 in_mm(rate / machine::MM_PER_M));
    }
    void inch_numbers()
    {
        if (n.units != machine::UNITS_INCH) return;
        double longer = std::max(std::fabs(n.size[0]), std::fabs(n.size[1]));
        if (longer > 0 && machine::sheet_reads_as(longer) == machine::READS_INCH_ONLY) {
            std::string said = header_written(n)
                ? " (X" + length_text(n, n.size[0]) + " Y" + length_text(n, n.size[1]) + " on its sheet line)"
                : "";
            warn(warning_kind::inch_numbers, "sheet.size",
                 pair_text(n.size) +
                     " is smaller than any sheet in mm, the unit of a nest's lengths whatever "
                     "machine.units says: the program takes a sheet of " +
                     length_text(n, n.size[0]) + " x " + length_text(n, n.size[1]) + " inches" + said + "; " +
                     value_text(n.size[0]) + " x " + value_text(n.size[1]) + " inches is [" + in_mm(n.size[0]) + ", " +
                     in_mm(n.size[1]) + "]");
        }
        for (std::size_t i = 0; i < n.tools.size(); ++i) {
            const tool_def &t = n.tools[i];
            double largest = std::max(std::fabs(t.dims[0]), std::fabs(t.dims[1]));
            if (t.laser || largest <= 0 || machine::punch_reads_as(largest) != machine::READS_INCH_ONLY) continue;
            warn(warning_kind::inch_numbers, member_path(item_path("tools", i), "dims"),
                 pair_text(t.dims) +
                     " is smaller than any punch in mm, the unit of a nest's lengths whatever "
                     "machine.units says: the program punches with a tool of " +
                     length_text(n, largest) + " inches; " + pair_text(t.dims) + " inches is [" + in_mm(t.dims[0]) +
                     ", " + in_mm(t.dims[1]) + "]");
        }
        inch_numbers_of(nullptr);
        auto scan = [&](const element_list_of &body) {
            for (const element &e : body)
                if (e.kind == op::feedrate) inch_numbers_of(&e);
        };
        scan(n.body);
        for (const subroutine &s : n.subroutines)
            scan(s.body);
    }

    void sheet()
    {
        sheet_size();
        if (!header_written(n)) return;
        header_text("sheet.name", n.name, "name", machine::NAME_LINE_CHARS, "name", machine::LONG_NAME_LINE_CHARS);
        header_cut("sheet.name", n.name, "name", machine::NAME_LINE_CHARS);
        header_cut("sheet.name", n.name, "long name", machine::LONG_NAME_LINE_CHARS);
        header_text("sheet.material", n.material, "material", machine::MATERIAL_LINE_CHARS, "material", 0);
        header_cut("sheet.material", n.material, "material", machine::MATERIAL_LINE_CHARS);
        header_ascii();
        if (n.thickness <= 0)
            warn(warning_kind::thickness, "sheet.thickness",
                 value_text(n.thickness) + " is no thickness: the sheet line carries T" + length_text(n, n.thickness));
    }

    void stations()
    {
        const std::string letters = machine::option_letters(n.variant);
        std::map<int, std::size_t> first_of_station;
        for (std::size_t i = 0; i < n.stations.size(); ++i) {
            const station_def &s = n.stations[i];
            if (is_laser(n, s.tool)) continue;
            std::string at = item_path("stations", i);
            auto first = first_of_station.emplace(s.station, i);
            if (!first.second) {
                const station_def &f = n.stations[first.first->second];
                std::string table = header_written(n) ? "; the tool table lists station " + std::to_string(s.station) +
                        " once per record, each time with the last record's tool"
                                                      : "";
                if (f.tool != s.tool)
                    warn(warning_kind::shared_station, member_path(at, "station"),
                         "station " + std::to_string(s.station) + " holds tool " + std::to_string(f.tool) + " (" +
                             item_path("stations", first.first->second) + ") and tool " + std::to_string(s.tool) +
                             ": both are written as T" + std::to_string(s.station) +
                             ", with the option letters of both records" + table);
                else if (header_written(n))
                    warn(warning_kind::shared_station, member_path(at, "station"),
                         "station " + std::to_string(s.station) + " is listed again for tool " +
                             std::to_string(s.tool) + table);
            } else if (header_written(n) && n.find_tool(s.tool)) {
                bool has_turret = false;
                for (const turret_def &t : n.turret)
                    has_turret = has_turret || t.station == s.station;
                if (!has_turret)
                    warn(warning_kind::no_turret_record, member_path(at, "station"),
                         "station " + std::to_string(s.station) +
                             " has no turret record: its tool table line reads S0 K1");
            }
            descriptor_words(at, s, letters);
            descriptor_groups(at, s);
        }
        if (header_written(n))
            for (std::size_t i = 0; i < n.turret.size(); ++i) {
                int station = n.turret[i].station;
                bool used = false;
                for (const station_def &s : n.stations)
                    used = used || (s.station == station && !is_laser(n, s.tool));
                if (!used)
                    warn(warning_kind::unused_turret_record, member_path(item_path("turret", i), "station"),
                         "no station record has station " + std::to_string(station) +
                             ": the tool table does not use this turret record");
            }
    }

    // F23 and F24 stand for F19 while a station has a Q or U group, but
    // they take A for the punch's size: the reference number that F19
    // carries there reads as one.
    void reference_sizes()
    {
        if (!header_written(n)) return;
        std::map<int, std::size_t> last_of_station;
        for (std::size_t i = 0; i < n.stations.size(); ++i)
            if (!is_laser(n, n.stations[i].tool)) last_of_station[n.stations[i].station] = i;
        for (const auto &s : last_of_station) {
            const station_def &record = n.stations[s.second];
            const tool_def *t = n.find_tool(record.tool);
            if (!t) continue;
            machine::shape_form form = machine::shape_form_of(t->shape);
            bool by_number = form.words == machine::F_WORDS_REF_NUMBER;
            if (!by_number && form.words != machine::F_WORDS_REF_RECORD) continue;
            group_search g = search_groups(n, s.first);
            if (!g.found) continue;
            int f_code = machine::table_f_code(form, g.letter == 'Q' ? 1 : 2);
            int number = by_number ? t->special_ref : t->ref;
            std::string size = std::to_string(number) +
                (n.units == machine::UNITS_INCH
                     ? " inches (" + written(number * machine::MM_PER_INCH, machine::MM_DECIMALS) + " mm)"
                     : " mm");
            warn(warning_kind::reference_size, member_path(item_path("stations", s.second), "tool"),
                 "station " + std::to_string(s.first) + " has a " + g.letter +
                     " group, so its tool table line "
                     "writes F" +
                     std::to_string(f_code) + " in place of F" + std::to_string(form.f_code) + " for tool " +
                     std::to_string(t->tool) + ", with its reference number in A (" +
                     (by_number ? "special_ref" : "ref") + "): the press reads F" + std::to_string(f_code) + " A" +
                     std::to_string(number) + " as a round punch of " + size);
        }
    }

    // A word such as ROUND asks for R and U: option letters count inside
    // words too. Letters that are all options (FLH1K2, RA) are meant.
    void descriptor_words(const std::string &at, const station_def &s, const std::string &letters)
    {
        const std::string &d = s.descriptor;
        std::size_t i = 0;
        while (i < d.size()) {
            auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
            if (!is_letter(d[i])) {
                ++i;
                continue;
            }
            std::size_t start = i;
            while (i < d.size() && is_letter(d[i]))
                ++i;
            if (i - start < 2) continue;
            std::string switched;
            bool plain_word = false;
            for (std::size_t k = start; k < i; ++k) {
                char c = d[k];
                bool option = letters.find(c) != std::string::npos;
                if (!option) plain_word = true;
                else if (d.find(c) == k) switched += c;
            }
            if (!plain_word || switched.empty()) continue;
            bool group = switched.find_first_of("QU") != std::string::npos;
            warn(warning_kind::descriptor_word, member_path(at, "descriptor"),
                 "the word " + quoted(d.substr(start, i - start)) + " switches on " + letters_text(switched) +
                     ": upper-case option letters count wherever they stand, also inside a word" +
                     (group ? " (Q and U ask for a group of six numbers)" : "") +
                     "; in lower case it stays a plain word");
        }
    }

    // Only the groups that the plug-in's search reads: records in table
    // order, Q before U, up to the first group that reads.
    void descriptor_groups(const std::string &at, const station_def &s)
    {
        std::size_t self = static_cast<std::size_t>(&s - n.stations.data());
        group_search g = search_groups(n, s.station);
        for (const char *at_letter = machine::GROUP_LETTERS; *at_letter; ++at_letter) {
            char letter = *at_letter;
            if (descriptor_group(s.descriptor, letter) != machine::GROUP_MALFORMED) continue;
            bool reached = !g.found || self < g.record || (self == g.record && letter == 'Q');
            if (!reached) continue;
            std::string then = !g.found ? "the tool works without a Q/U function"
                : g.record == self
                ? std::string("the station takes its ") + g.letter + " group"
                : std::string("the station takes the ") + g.letter + " group of " + item_path("stations", g.record);
            warn(warning_kind::descriptor_group, member_path(at, "descriptor"),
                 "station " + std::to_string(s.station) + ": the " + letter + " group of " + quoted(s.descriptor) +
                     " cannot be read (six numbers, "
                     "real,real,integer,real,real,real, right behind the letter): message 1338 "
                     "each time the station's group is looked up, and " +
                     then);
        }
    }

    void index_angle(const element &e)
    {
        if (e.index == 0 && e.angle != 0)
            warn(warning_kind::index_angle, member_path(path_of(e), "angle"),
                 "angle " + value_text(e.angle) + " with index 0: no C word is written, the angle is dropped");
        else if (e.index != 0 && e.index != 1) {
            bool cycle = (e.kind == op::cut && e.hits > 1) || (e.kind == op::bolt_circle && e.holes > 1) ||
                (e.kind == op::grid && !grid_refused(n, e));
            warn(warning_kind::index_angle, member_path(path_of(e), "index"),
                 "index " + std::to_string(e.index) + ": only index 1 writes the C word" +
                     (cycle ? "; M1 is written without one" : "; the angle is dropped"));
        }
    }

    void patterns(const element &e)
    {
        if (e.kind == op::cut && e.hits == 0)
            warn(warning_kind::no_hits, member_path(path_of(e), "hits"), "a cut of 0 hits: nothing is written");
        if (e.kind == op::bolt_circle && e.holes == 0)
            warn(warning_kind::no_hits, member_path(path_of(e), "holes"),
                 "a bolt circle of 0 holes: nothing is written");
        if (e.kind == op::grid) {
            bool refused = grid_refused(n, e);
            if (e.count1 == 0 || e.count2 == 0)
                warn(warning_kind::no_hits, member_path(path_of(e), e.count1 == 0 ? "count1" : "count2"),
                     std::string("a grid of 0 hits: ") +
                         (refused ? "nothing is written" : "written all the same, as a G73 block with a count of 0"));
            else if (e.count1 == 1 && e.count2 == 1 && !refused)
                warn(warning_kind::single_hit_grid, member_path(path_of(e), "count1"),
                     "a grid of one hit each way: written as a G73 block with H1 K1 (a hit element "
                     "writes one hit)");
        }
        if (e.kind == op::bolt_circle && e.holes > 1) {
            double off = std::hypot(e.x - e.cx, e.y - e.cy);
            if (std::fabs(off - e.radius) > RADIUS_TOLERANCE)
                warn(warning_kind::hole_off_radius, member_path(path_of(e), "radius"),
                     "the first hole (" + value_text(e.x) + ", " + value_text(e.y) + ") lies " + value_text(off) +
                         " from the centre, not on the radius " + value_text(e.radius) + ": the " +
                         std::to_string(e.holes) + " holes are punched on R" + length_text(n, e.radius) +
                         ", the first at A" + plain_text(std::atan2(e.y - e.cy, e.x - e.cx) * RAD_TO_DEG));
        }
    }

    void direction(const element &e)
    {
        if ((e.kind != op::nibble_circle && e.kind != op::nibble_arc) || e.direction == 1 || e.direction == -1) return;
        std::string r = "R" + length_text(n, -e.radius);
        std::string s = std::to_string(e.direction) + " is neither 1 nor -1: written as " + r;
        if (e.kind == op::nibble_circle) {
            s += ", the R of a clockwise circle";
        } else {
            double a = 0, b = 0;
            nibble_angles(e, a, b);
            s += std::string(" with ") +
                (e.direction > 0 ? "a counter-clockwise sweep" : "the clockwise angle swept counter-clockwise") +
                " (A" + plain_text(a) + " B" + plain_text(b) + ")";
        }
        warn(warning_kind::direction, member_path(path_of(e), "direction"), s);
    }

    void repeat(const element &e)
    {
        if (e.kind != op::sub_repeat) return;
        std::string runs = std::to_string(e.runs);
        bool along_x = about(e.pitch_y, 0.0);
        if (!along_x && !about(e.pitch_x, 0.0))
            warn(warning_kind::repeat_pitch, member_path(path_of(e), "pitch_x"),
                 "both pitches are set: the runs go along Y only (H1 K" + runs +
                     "), while I still carries the X pitch " + length_text(n, e.pitch_x));
        if (e.runs < 2) return;
        std::string pitch = length_text(n, along_x ? e.pitch_x : e.pitch_y);
        if (pitch != "0") return;
        const char *key = along_x ? "pitch_x" : "pitch_y";
        double given = along_x ? e.pitch_x : e.pitch_y;
        std::string where = given == 0
            ? std::string("no pitch")
            : value_text(given) + " is not zero to the handler but is written as " + (along_x ? "I0" : "J0");
        warn(warning_kind::repeat_pitch, member_path(path_of(e), key),
             where + ": the " + runs + " runs go along " + (along_x ? "X (H" + runs + " K1)" : "Y (H1 K" + runs + ")") +
                 " and all land on the same spot");
    }

    // The reader, as a control, takes every digit behind the N as part of
    // the block number, and the text is written right behind it.
    void pass_through(const element &e, bool first, bool last, const subroutine *owner)
    {
        if (e.kind != op::nc || e.text.empty() || !is_digit(e.text[0])) return;
        std::size_t digits = 0;
        while (digits < e.text.size() && is_digit(e.text[digits]))
            ++digits;
        std::string s = quoted(e.text, 20) +
            " begins with a digit: written right after the block number, it reads as " +
            (digits == 1 ? "one more digit" : std::to_string(digits) + " more digits") +
            " of it: the block reads N<number>" + e.text.substr(0, std::min<std::size_t>(e.text.size(), 20)) +
            (e.text.size() > 20 ? "..." : "") + ", another block number";
        if (owner) {
            if (first || last)
                s += std::string("; it is the ") +
                    (first && last ? "only"
                         : first   ? "first"
                                   : "last") +
                    " block of subroutine " + std::to_string(owner->id) + ", so the " +
                    (first && last ? "V and W"
                         : first   ? "V"
                                   : "W") +
                    " of its calls name" + (first && last ? "" : "s") +
                    " a block that the program does not have: they run no subroutine";
        }
        warn(warning_kind::pass_through_number, member_path(path_of(e), "text"), s);
    }

    // The A and B words of an arc carry two decimals: an arc that sweeps
    // less than that tells them apart reads as a whole turn.
    void arc_sweep(const element &e)
    {
        if (e.kind != op::nibble_arc) return;
        double start = 0, end = 0, swept = 0;
        host_utils::calc_sra_era_da(e.x, e.y, e.x2, e.y2, e.cx, e.cy, static_cast<double>(e.direction), &start, &end,
                                    &swept);
        double a_angle = 0, b_angle = 0;
        nibble_angles(e, a_angle, b_angle);
        std::string a = plain_text(a_angle);
        std::string b = plain_text(b_angle);
        double degrees = std::fabs(swept * RAD_TO_DEG);
        if (!machine::is_whole_turn(machine::ccw_turn(written_value(a), written_value(b))) || degrees >= 180.0) return;
        char sweep[32];
        *std::to_chars(sweep, sweep + sizeof sweep - 1, degrees, std::chars_format::general, 3).ptr = '\0';
        warn(warning_kind::arc_sweep, path_of(e),
             std::string("the arc sweeps ") + sweep +
                 " degrees, less than its A and B words tell apart: "
                 "written as A" +
                 a + " B" + b + ", which the machine nibbles as a full circle");
    }

    void calls(const element &e)
    {
        if (!is_call(e.kind) || !machine::has_special_functions(n.variant) || is_laser(n, e.tool) ||
            first_station(n, e.tool))
            return;
        warn(warning_kind::call_without_station, member_path(path_of(e), "tool"),
             "no station holds tool " + std::to_string(e.tool) +
                 ": the call switches no special functions, those in force stay on");
    }

    void elements(const element_list_of &body, const subroutine *owner)
    {
        std::size_t i = 0;
        for (const element &e : body) {
            if (is_punching(e.kind)) index_angle(e);
            patterns(e);
            s_value(e);
            direction(e);
            arc_sweep(e);
            repeat(e);
            calls(e);
            pass_through(e, i == 0, i + 1 == body.size(), owner);
            ++i;
        }
    }

    // A punching tool whose first station is numbered 0 or less: its T word
    // names another station, or none.
    void station_numbers()
    {
        std::map<std::size_t, std::string> first_use;   // station record -> first element
        auto scan = [&](const element_list_of &body) {
            for (const element &e : body) {
                std::size_t at = 0;
                if (is_punching(e.kind) && first_station(n, e.tool, &at) && n.stations[at].station <= 0)
                    first_use.emplace(at, path_of(e));
            }
        };
        scan(n.body);
        for (const subroutine &s : n.subroutines)
            scan(s.body);
        for (const auto &u : first_use) {
            const station_def &s = n.stations[u.first];
            std::string tool = std::to_string(s.tool);
            std::string what = s.station == 0 ? "station 0: the T words of tool " + tool + " read T1, so " + u.second +
                    " and every other element of the tool punch with station 1"
                                              : "station " + std::to_string(s.station) +
                    ": no T word is written for tool " + tool + " (message 837 each time), so " + u.second +
                    " and every other element of the tool punch with the station selected before";
            warn(warning_kind::station_number, member_path(item_path("stations", u.first), "station"),
                 what + "; its special functions are not switched");
        }
    }

    void uncalled()
    {
        std::vector<bool> called(n.subroutines.size(), false);
        std::vector<std::size_t> todo;
        auto visit = [&](const element_list_of &body) {
            for (const element &e : body)
                if (is_call(e.kind)) {
                    const subroutine *s = n.find_subroutine(e.sub);
                    std::size_t at = s ? static_cast<std::size_t>(s - n.subroutines.data()) : 0;
                    if (s && !called[at]) {
                        called[at] = true;
                        todo.push_back(at);
                    }
                }
        };
        visit(n.body);
        while (!todo.empty()) {
            std::size_t i = todo.back();
            todo.pop_back();
            visit(n.subroutines[i].body);
        }
        for (std::size_t i = 0; i < n.subroutines.size(); ++i)
            if (!called[i])
                warn(warning_kind::uncalled_subroutine, member_path(item_path("subroutines", i), "id"),
                     "nothing in the main program calls subroutine " + std::to_string(n.subroutines[i].id) +
                         ": its blocks are written after the main program all the same");
    }

    // The plug-in switches the special functions in the order of the
    // program's text, while a subroutine runs with those its call left on
    // and leaves its own on after it: the elements run as the press runs
    // them, each hit or path against what its station asks for.
    struct functions_run {
        station_asks asks;
        element_keys keys;
        text_switches switches;
        machine::function_set press = machine::no_functions();
        std::unordered_set<std::uint64_t> told;   // by element key
        // A subroutine runs alike from alike functions: what each run left,
        // by subroutine and the functions it started from.
        struct ran {
            machine::function_set from, left;
            bool done;
        };
        std::vector<std::vector<ran>> runs;
        explicit functions_run(const nest &n) : asks(n), keys(n), switches(n, asks, keys), runs(n.subroutines.size()) {}
    };

    void punched(functions_run &r, const element &e, bool is_path)
    {
        const station_def *first = n.first_station(e.tool);
        int s = first ? first->station : 0;
        machine::function_set wanted, got;
        bool differ = punched_with(r.press, is_path, r.asks.of(s), wanted, got);
        // A station numbered 0 or less has a warning of its own (station-number).
        if (!differ || !(s > 0 || !first) || !r.told.insert(r.keys.of(e)).second) return;
        // Past the lines shown, only counted: no text made.
        if (more && kept[warning_kind::subroutine_functions] >= keep)
            warn(warning_kind::subroutine_functions, std::string(), std::string());
        else warn(warning_kind::subroutine_functions, path_of(e), functions_difference(n, e, wanted, got));
    }

    void run_functions(functions_run &r, const element_list_of &body, int depth)
    {
        for (const element &e : body) {
            r.switches.apply(e, r.press);
            switch (e.kind) {
            case op::hit:
                if (!e.hit_off) punched(r, e, false);
                break;
            case op::cut:
                if (e.hits > 1 || (e.hits == 1 && !e.value1)) punched(r, e, false);
                break;
            case op::bolt_circle:
                if (e.holes > 1 || (e.holes == 1 && !e.value1)) punched(r, e, false);
                break;
            case op::grid:
                if (e.count1 > 0 && e.count2 > 0) punched(r, e, false);
                break;
            case op::nibble_line:
            case op::nibble_circle:
            case op::nibble_arc: punched(r, e, true); break;
            case op::sub_call:
            case op::sub_repeat: {
                const subroutine *called = n.find_subroutine(e.sub);
                if (!called || depth >= machine::MAX_CALL_DEPTH) break;
                std::size_t sub = static_cast<std::size_t>(called - n.subroutines.data());
                std::vector<functions_run::ran> &known = r.runs[sub];
                int runs = e.kind == op::sub_call ? 1 : e.runs;
                // The functions each run starts from: once they come round
                // again, the runs repeat them to the last.
                std::vector<machine::function_set> starts;
                for (int k = 0; k < runs; ++k) {
                    auto again = std::find_if(starts.begin(), starts.end(), [&](const machine::function_set &f) {
                        return machine::same_functions(&f, &r.press);
                    });
                    if (again != starts.end()) {
                        std::size_t j = static_cast<std::size_t>(again - starts.begin());
                        std::size_t period = starts.size() - j;
                        r.press = starts[j + static_cast<std::size_t>(runs - k) % period];
                        break;
                    }
                    starts.push_back(r.press);
                    auto same = std::find_if(known.begin(), known.end(), [&](const functions_run::ran &x) {
                        return machine::same_functions(&x.from, &r.press);
                    });
                    if (same != known.end()) {
                        // A call that comes back to its own subroutine is
                        // refused; here it runs no further.
                        if (!same->done) break;
                        r.press = same->left;
                        continue;
                    }
                    known.push_back({r.press, r.press, false});
                    std::size_t mine = known.size() - 1;
                    run_functions(r, n.subroutines[sub].body, depth + 1);
                    r.runs[sub][mine].left = r.press;
                    r.runs[sub][mine].done = true;
                }
                break;
            }
            default: break;
            }
        }
    }

    void subroutine_functions()
    {
        if (!machine::has_special_functions(n.variant)) return;
        functions_run r(n);
        run_functions(r, n.body, 0);
    }

    void all()
    {
        variant();
        program_number();
        inch_numbers();
        sheet();
        stations();
        reference_sizes();
        station_numbers();
        elements(n.body, nullptr);
        for (const subroutine &s : n.subroutines)
            elements(s.body, &s);
        uncalled();
        subroutine_functions();
    }
};

// ---- subroutine calls: cycles and hits ----

struct call_graph {
    const nest &n;

    explicit call_graph(const nest &of) : n(of) {}

    bool target(const element &e, std::size_t &to) const
    {
        if (!is_call(e.kind)) return false;
        const subroutine *s = n.find_subroutine(e.sub);
        if (!s) return false;
        to = static_cast<std::size_t>(s - n.subroutines.data());
        return true;
    }
};

// "3 calls 1, which calls 3"; a long chain keeps its ends, so that the
// refusal stays one short line.
std::string chain_text(const std::vector<int> &ids)
{
    const std::size_t head = 6, tail = 2;
    std::string s = std::to_string(ids[0]) + " calls " + std::to_string(ids[1]);
    for (std::size_t k = 2; k < ids.size(); ++k) {
        if (ids.size() > head + tail + 1 && k == head) {
            s += ", then " + std::to_string(ids.size() - head - tail) + " more";
            k = ids.size() - tail - 1;
            continue;
        }
        s += ", which calls " + std::to_string(ids[k]);
    }
    return s;
}

struct cycle_call {
    std::size_t sub, element;
    std::string what;
};

// Every call that closes a cycle, by a depth-first walk without recursion
// (chains of calls may be as long as the nest has subroutines).
std::vector<cycle_call> find_cycles(const nest &n, const call_graph &g)
{
    enum { unseen, open, done };
    std::vector<int> colour(n.subroutines.size(), unseen);
    std::vector<cycle_call> found;
    struct frame {
        std::size_t sub;
        element_list::cursor next;
    };
    for (std::size_t root = 0; root < n.subroutines.size(); ++root) {
        if (colour[root] != unseen) continue;
        std::vector<frame> stack{{root, n.subroutines[root].body.start()}};
        colour[root] = open;
        while (!stack.empty()) {
            frame &f = stack.back();
            const element_list_of &body = n.subroutines[f.sub].body;
            if (f.next.i == body.size()) {
                colour[f.sub] = done;
                stack.pop_back();
                continue;
            }
            std::size_t at = f.next.i;
            std::size_t to = 0;
            if (!g.target(body.next(f.next), to)) continue;
            if (colour[to] == unseen) {
                colour[to] = open;
                stack.push_back({to, n.subroutines[to].body.start()});
            } else if (colour[to] == open) {
                std::size_t from = stack.size();
                while (stack[from - 1].sub != to)
                    --from;
                std::vector<int> ids{n.subroutines[stack.back().sub].id, n.subroutines[to].id};
                for (std::size_t k = from; k < stack.size(); ++k)
                    ids.push_back(n.subroutines[stack[k].sub].id);
                found.push_back({stack.back().sub, at, chain_text(ids)});
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const cycle_call &a, const cycle_call &b) {
        return a.sub != b.sub ? a.sub < b.sub : a.element < b.element;
    });
    return found;
}

using hits_t = unsigned long long;
const hits_t OVER = machine::MAX_NEST_HITS + 1;
const hits_t BLOCKS_OVER = static_cast<hits_t>(machine::MAX_CALLED_BLOCKS) + 1;

// Sums and products that stop at `over`.
hits_t add(hits_t a, hits_t b, hits_t over = OVER) { return std::min(over, a + b); }
hits_t times(hits_t a, hits_t b, hits_t over = OVER) { return a != 0 && b > over / a ? over : std::min(over, a * b); }

hits_t runs_of(const element &e) { return e.kind == op::sub_repeat ? static_cast<hits_t>(std::max(e.runs, 0)) : 1; }

// What the subroutines make when they are called: their hits, the most
// blocks that a run of each may take (machine::MAX_BLOCKS_PER_ELEMENT for
// each element, one more for each hit of a grid that the plug-in refuses),
// and how deep the calls below each nest.
struct hit_counter {
    const nest &n;
    const call_graph &g;
    std::vector<hits_t> of_sub;
    std::vector<hits_t> blocks_of_sub;
    std::vector<int> depth_of_sub;   // 0: the subroutine calls none
    std::vector<std::size_t> deepest_of_sub;   // the called subroutine below which it is deepest

    // `written`: a call as the one block that it is written as, not as what
    // its runs make (a subroutine as it is written after the main program).
    hits_t element_hits(const element &e, bool written = false) const
    {
        std::size_t to = 0;
        if (written && is_call(e.kind)) return 0;
        switch (e.kind) {
        case op::hit:
        case op::nibble_line:
        case op::nibble_circle:
        case op::nibble_arc: return 1;
        case op::cut: return static_cast<hits_t>(std::max(e.hits, 0));
        case op::bolt_circle: return static_cast<hits_t>(std::max(e.holes, 0));
        case op::grid:
            return times(static_cast<hits_t>(std::max(e.count1, 0)), static_cast<hits_t>(std::max(e.count2, 0)));
        case op::sub_call: return g.target(e, to) ? of_sub[to] : 0;
        case op::sub_repeat: return g.target(e, to) ? times(static_cast<hits_t>(std::max(e.runs, 0)), of_sub[to]) : 0;
        default: return 0;
        }
    }

    hits_t body_hits(const element_list_of &body, bool written = false) const
    {
        hits_t sum = 0;
        for (const element &e : body)
            sum = add(sum, element_hits(e, written));
        return sum;
    }

    hits_t element_blocks(const element &e) const
    {
        hits_t blocks = machine::MAX_BLOCKS_PER_ELEMENT;
        std::size_t to = 0;
        if (e.kind == op::grid && grid_refused(n, e)) blocks = add(blocks, element_hits(e), BLOCKS_OVER);
        if (g.target(e, to)) blocks = add(blocks, times(runs_of(e), blocks_of_sub[to], BLOCKS_OVER), BLOCKS_OVER);
        return blocks;
    }

    // The blocks that the calls of a body run, every run counted.
    hits_t called_blocks(const element_list_of &body) const
    {
        hits_t sum = 0;
        std::size_t to = 0;
        for (const element &e : body)
            if (g.target(e, to)) sum = add(sum, times(runs_of(e), blocks_of_sub[to], BLOCKS_OVER), BLOCKS_OVER);
        return sum;
    }

    void count_sub(std::size_t sub)
    {
        const element_list_of &body = n.subroutines[sub].body;
        of_sub[sub] = body_hits(body);
        hits_t blocks = 0;
        std::size_t to = 0;
        for (const element &e : body) {
            blocks = add(blocks, element_blocks(e), BLOCKS_OVER);
            if (g.target(e, to) && depth_of_sub[to] + 1 > depth_of_sub[sub]) {
                depth_of_sub[sub] = depth_of_sub[to] + 1;
                deepest_of_sub[sub] = to;
            }
        }
        blocks_of_sub[sub] = blocks;
    }

    // Each subroutine after every one it calls; cycles are refused before.
    void count()
    {
        std::size_t count = n.subroutines.size();
        of_sub.assign(count, 0);
        blocks_of_sub.assign(count, 0);
        depth_of_sub.assign(count, 0);
        deepest_of_sub.assign(count, 0);
        std::vector<bool> counted(count, false), queued(count, false);
        struct frame {
            std::size_t sub;
            element_list::cursor next;
        };
        for (std::size_t root = 0; root < count; ++root) {
            if (counted[root]) continue;
            std::vector<frame> stack{{root, n.subroutines[root].body.start()}};
            queued[root] = true;
            while (!stack.empty()) {
                frame &f = stack.back();
                const element_list_of &body = n.subroutines[f.sub].body;
                if (f.next.i == body.size()) {
                    count_sub(f.sub);
                    counted[f.sub] = true;
                    stack.pop_back();
                    continue;
                }
                std::size_t to = 0;
                if (g.target(body.next(f.next), to) && !counted[to] && !queued[to]) {
                    queued[to] = true;
                    stack.push_back({to, n.subroutines[to].body.start()});
                }
            }
        }
    }

    // What the main program makes, its calls' runs expanded, and every
    // subroutine once as it is written: the calls of a subroutine reach the
    // press only when the main program reaches that subroutine, or when no
    // block ends the main program before the subroutines, so that the press
    // runs their blocks, calls and all, in order.
    bool subroutines_run_in_order() const { return !machine::ends_main_program(n.variant, n.rewind); }

    hits_t total() const
    {
        hits_t sum = body_hits(n.body);
        for (const subroutine &s : n.subroutines)
            sum = add(sum, body_hits(s.body, !subroutines_run_in_order()));
        return sum;
    }

    // The bodies that run as the main program: the subroutines too when no
    // block ends the main program before them.
    template <class visit> void main_bodies(visit each) const
    {
        each(n.body);
        if (subroutines_run_in_order())
            for (const subroutine &s : n.subroutines)
                each(s.body);
    }

    hits_t total_called_blocks() const
    {
        hits_t sum = 0;
        main_bodies([&](const element_list_of &body) { sum = add(sum, called_blocks(body), BLOCKS_OVER); });
        return sum;
    }

    // Every call of the main program below which the calls nest deeper than
    // the machine takes, with the chain down to the deepest.
    void too_deep(std::vector<refusal> &out) const
    {
        main_bodies([&](const element_list_of &body) {
            std::size_t to = 0;
            for (const element &e : body) {
                if (!g.target(e, to) || depth_of_sub[to] + 1 <= machine::MAX_CALL_DEPTH) continue;
                std::vector<int> ids{n.subroutines[to].id};
                for (std::size_t s = to; depth_of_sub[s] > 0; s = deepest_of_sub[s])
                    ids.push_back(n.subroutines[deepest_of_sub[s]].id);
                refusal r;
                r.path = member_path(path_of(e), "sub");
                r.what = "subroutine calls nest " + std::to_string(depth_of_sub[to] + 1) +
                    " deep from here, deeper than the " + std::to_string(machine::MAX_CALL_DEPTH) +
                    " that a program may nest: " + chain_text(ids);
                out.push_back(r);
            }
        });
    }

    // The call at which the blocks that the calls run pass their limit.
    void blocks_excess(refusal &why) const
    {
        hits_t sum = 0;
        main_bodies([&](const element_list_of &body) {
            std::size_t to = 0;
            for (const element &e : body) {
                if (!why.path.empty() || !g.target(e, to)) continue;
                hits_t blocks = times(runs_of(e), blocks_of_sub[to], BLOCKS_OVER);
                sum = add(sum, blocks, BLOCKS_OVER);
                if (sum < BLOCKS_OVER) continue;
                std::string limit = std::to_string(machine::MAX_CALLED_BLOCKS);
                std::string call = e.kind == op::sub_repeat
                    ? std::to_string(e.runs) + " runs of subroutine " + std::to_string(e.sub)
                    : "subroutine " + std::to_string(e.sub);
                why.path = path_of(e);
                why.what =
                    (blocks >= BLOCKS_OVER ? call + " may run more than " + limit + " blocks"
                                           : "the blocks that the subroutine calls may run pass " + limit + " here") +
                    " (up to " + std::to_string(machine::MAX_BLOCKS_PER_ELEMENT) +
                    " for each element of a run), the most that a program's calls may run";
            }
        });
    }

    // Exact where the numbers allow it (a grid's two counts, the runs of a
    // subroutine that itself stays below the limit).
    std::string element_words(const element &e) const
    {
        std::size_t to = 0;
        hits_t h = element_hits(e);
        if (e.kind == op::grid)
            h = static_cast<hits_t>(std::max(e.count1, 0)) * static_cast<hits_t>(std::max(e.count2, 0));
        if (e.kind == op::sub_repeat && g.target(e, to) && of_sub[to] < OVER)
            h = static_cast<hits_t>(std::max(e.runs, 0)) * of_sub[to];
        std::string amount = h >= OVER && e.kind != op::grid && e.kind != op::sub_repeat
            ? "more than " + std::to_string(machine::MAX_NEST_HITS)
            : std::to_string(h);
        if (e.kind == op::sub_repeat && !(g.target(e, to) && of_sub[to] < OVER))
            amount = "more than " + std::to_string(machine::MAX_NEST_HITS);
        switch (e.kind) {
        case op::grid:
            return "a grid of " + std::to_string(e.count1) + " x " + std::to_string(e.count2) + " makes " + amount +
                " hits";
        case op::sub_call: return "subroutine " + std::to_string(e.sub) + " makes " + amount + " hits";
        case op::sub_repeat:
            return std::to_string(e.runs) + " runs of subroutine " + std::to_string(e.sub) + " make " + amount +
                " hits";
        default: return "this element makes " + amount + " hits";
        }
    }

    // The element at which the hits pass the limit, looked for inside a
    // subroutine when one call alone passes it (a loop: chains of such calls
    // may be long).
    void find_excess(const element_list_of &start, hits_t &sum, refusal &why, bool written = false) const
    {
        const element_list_of *body = &start;
        for (element_list::cursor c = body->start(); c.i < body->size();) {
            const element e = body->next(c);
            hits_t h = element_hits(e, written);
            std::size_t to = 0;
            if (h >= OVER && is_call(e.kind) && g.target(e, to) && of_sub[to] >= OVER) {
                body = &n.subroutines[to].body;
                sum = 0;
                c = body->start();
                continue;
            }
            sum = add(sum, h);
            if (sum >= OVER) {
                why.path = path_of(e);
                why.what = h >= OVER ? element_words(e) + ", more than the " + std::to_string(machine::MAX_NEST_HITS) +
                        " that a nest may make"
                                     : "the nest's hits pass " + std::to_string(machine::MAX_NEST_HITS) +
                        " here, the most that a nest may make";
                return;
            }
        }
    }
};

}

void nibble_angles(const element &e, double &a, double &b)
{
    if (e.kind == op::nibble_circle) {
        double start = std::atan2(e.y - e.cy, e.x - e.cx) * RAD_TO_DEG;
        a = host_utils::cad_fmod(start, 360.0);
        b = host_utils::cad_fmod(360.0 + start, 360.0);
        return;
    }
    double start = 0, end = 0, swept = 0;
    host_utils::calc_sra_era_da(e.x, e.y, e.x2, e.y2, e.cx, e.cy, static_cast<double>(e.direction), &start, &end,
                                &swept);
    if (e.direction == -1) swept = -swept;
    a = host_utils::cad_fmod(start * RAD_TO_DEG, 360.0);
    b = host_utils::cad_fmod((start + swept) * RAD_TO_DEG, 360.0);
}

const char *warning_name(warning_kind kind)
{
    switch (kind) {
    case warning_kind::shared_station: return "shared-station";
    case warning_kind::no_turret_record: return "no-turret-record";
    case warning_kind::unused_turret_record: return "unused-turret-record";
    case warning_kind::call_without_station: return "call-without-station";
    case warning_kind::index_angle: return "index-angle";
    case warning_kind::no_hits: return "no-hits";
    case warning_kind::single_hit_grid: return "single-hit-grid";
    case warning_kind::hole_off_radius: return "hole-off-radius";
    case warning_kind::thickness: return "thickness";
    case warning_kind::plain_variant: return "plain-variant";
    case warning_kind::header_text: return "header-text";
    case warning_kind::header_cut_character: return "header-cut-character";
    case warning_kind::header_not_ascii: return "header-not-ascii";
    case warning_kind::uncalled_subroutine: return "uncalled-subroutine";
    case warning_kind::descriptor_word: return "descriptor-word";
    case warning_kind::descriptor_group: return "descriptor-group";
    case warning_kind::no_program_number: return "no-program-number";
    case warning_kind::no_sheet_size: return "no-sheet-size";
    case warning_kind::no_s_value: return "no-s-value";
    case warning_kind::inch_numbers: return "inch-numbers";
    case warning_kind::reference_size: return "reference-size";
    case warning_kind::subroutine_functions: return "subroutine-functions";
    case warning_kind::direction: return "direction";
    case warning_kind::repeat_pitch: return "repeat-pitch";
    case warning_kind::station_number: return "station-number";
    case warning_kind::subroutines_in_main: return "subroutines-in-main";
    case warning_kind::pass_through_number: return "pass-through-number";
    case warning_kind::arc_sweep: return "arc-sweep";
    }
    return "?";
}

bool is_dialect_warning(warning_kind kind)
{
    return kind == warning_kind::direction || kind == warning_kind::repeat_pitch ||
        kind == warning_kind::station_number || kind == warning_kind::subroutines_in_main ||
        kind == warning_kind::pass_through_number || kind == warning_kind::arc_sweep;
}

std::vector<warning> nest_warnings(const nest &n)
{
    checker c{n, {}, static_cast<std::size_t>(-1), nullptr, {}};
    c.out.reserve(16);
    c.all();
    return std::move(c.out);
}

std::vector<warning> nest_warnings(const nest &n, std::size_t keep, std::map<warning_kind, std::size_t> &more)
{
    checker c{n, {}, static_cast<std::size_t>(-1), nullptr, {}};
    c.keep = keep;
    c.more = &more;
    c.all();
    return std::move(c.out);
}

std::vector<warning> dialect_warnings(const nest &n)
{
    std::vector<warning> all = nest_warnings(n), out;
    for (warning &w : all)
        if (is_dialect_warning(w.kind)) out.push_back(std::move(w));
    return out;
}

void say_warnings(diagnostics::report &r, const std::string &file, std::string_view text,
                  const std::vector<warning> &warnings, const std::map<warning_kind, std::size_t> &more,
                  const text_places *known)
{
    std::vector<const warning *> shown;
    std::vector<std::string> paths;
    for (const warning &w : warnings)
        if (r.admit(diagnostics::kind::nest_warning, warning_name(w.kind))) {
            shown.push_back(&w);
            paths.push_back(w.path);
        }
    std::vector<place> places = known ? locate_all(text, *known, paths) : locate_all(text, paths);
    for (std::size_t i = 0; i < shown.size(); ++i)
        r.say_at<diagnostics::kind::nest_warning>({file, places[i].line, places[i].column, shown[i]->path},
                                                  shown[i]->what);
    for (const auto &k : more)
        r.count(diagnostics::kind::nest_warning, warning_name(k.first), k.second);
    r.say_counts(diagnostics::kind::nest_warning, file);
}

unsigned long long nest_hits(const nest &n)
{
    call_graph g(n);
    hit_counter h{n, g, {}, {}, {}, {}};
    h.count();
    return h.total();
}

unsigned long long nest_called_blocks(const nest &n)
{
    call_graph g(n);
    hit_counter h{n, g, {}, {}, {}, {}};
    h.count();
    return h.total_called_blocks();
}

refusals nest_refusals(const nest &n, std::string_view text)
{
    std::vector<refusal> out;
    call_graph g(n);
    for (const cycle_call &c : find_cycles(n, g)) {
        refusal r;
        r.path = member_path(item_path(n.subroutines[c.sub].body.path(), c.element), "sub");
        r.what = c.what;
        out.push_back(r);
    }
    if (out.empty()) {
        hit_counter h{n, g, {}, {}, {}, {}};
        h.count();
        h.too_deep(out);
        if (h.total() >= OVER) {
            refusal r;
            hits_t sum = 0;
            h.find_excess(n.body, sum, r);
            for (std::size_t i = 0; i < n.subroutines.size() && r.path.empty(); ++i)
                h.find_excess(n.subroutines[i].body, sum, r, !h.subroutines_run_in_order());
            out.push_back(r);
        } else if (h.total_called_blocks() >= BLOCKS_OVER) {
            refusal r;
            h.blocks_excess(r);
            out.push_back(r);
        }
    }
    refusals list;
    list.total = out.size();
    if (out.size() > MAX_REPORTED) out.resize(MAX_REPORTED);
    std::vector<std::string> paths;
    for (const refusal &r : out)
        paths.push_back(r.path);
    std::vector<place> places = locate_all(text, paths);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].line = places[i].line;
        out[i].column = places[i].column;
    }
    list.first = std::move(out);
    return list;
}

}
