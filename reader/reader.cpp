// Reads the dialect line by line. Each numbered block is parsed into its
// words and run on a model of the machine: the position words move it (in a
// subroutine relative to the run's point), the cycle blocks expand into the
// hits and paths the control makes of them, the sheet and special-function
// blocks change its state. Blocks after the main program are kept and run
// once per subroutine call when the text is complete.
#include "reader/reader.h"

#include "machine/shapes.h"
#include "machine/timing.h"
#include "machine/units.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// A refusal is kept where it is found (state::fail); every step above it
// only stops and hands the failure up.
#define READER_PASS_UP(step)                                                                                           \
    do {                                                                                                               \
        if (!(step)) return false;                                                                                     \
    } while (false)

namespace vendra::reader {
namespace {

namespace press = vendra::machine;

using press::DEG_TO_RAD;
using press::MM_PER_INCH;
constexpr std::size_t MAX_LINE = 65536;
// Plain numbers (angles).
constexpr double ANGLE_HALF_UNIT = press::half_unit(press::PLAIN_DECIMALS) * DEG_TO_RAD;

// Sets of word letters are held as masks, A being bit 0, so C gives 4. The argument has to be A to
// Z, since other characters can push the shift out of range; each_word() refuses those before its
// callback sees them.
constexpr unsigned bit(char c) { return 1u << (c - 'A'); }

unsigned letters(const char *s)
{
    unsigned m = 0;
    for (; *s; ++s)
        m |= bit(*s);
    return m;
}

// The words each block of the dialect may carry.
struct rule {
    int g;
    const char *allowed;
    const char *required;
    const char *lengths;   // written in the program's units
    const char *integers;   // integer words
    const char *plain;   // plain numbers that may read nan or inf
};

// A code above 162 needs a larger table in rule_for(), which is indexed by the G number itself. A
// new code also needs a case in run(), as the default there does nothing.
const rule rules[] = {
    {0, "", "", "", "", ""},
    {1, "XYTFC", "XY", "XY", "T", ""},
    {2, "XYTFC", "XY", "XY", "T", ""},
    {3, "", "", "", "", ""},
    {5, "YTFMC", "Y", "Y", "TM", ""},
    {10, "XF", "X", "X", "", ""},
    {14, "", "", "", "", ""},
    {30, "HK", "HK", "", "HK", ""},
    {31, "HK", "", "", "HK", ""},
    {32, "I", "I", "", "", "I"},
    {33, "I", "I", "", "", "I"},
    {34, "I", "I", "", "", "I"},
    {35, "V", "V", "", "V", ""},
    {36, "", "", "", "", ""},
    {71, "XYIAHTFMC", "XYIAH", "XYI", "HTM", ""},
    {72, "XYRABHTFMC", "XYRABH", "XYR", "HTM", ""},
    {73, "XYIJAHKTFMC", "XYIJHK", "XYIJ", "HKTM", ""},
    {80, "XYPLASTFC", "XYLA", "XYPL", "ST", ""},
    {81, "XYPRABSTFC", "XYRAB", "XYPR", "ST", ""},
    {83, "XYIJDHKVW", "XYIJHKVW", "XYIJ", "DHKVW", ""},
    {97, "V", "V", "", "V", ""},
    {98, "", "", "", "", ""},
    {99, "", "", "", "", ""},
    {130, "IJL", "IJL", "", "", "IJL"},
    {131, "", "", "", "", ""},
    {132, "I", "I", "", "", "I"},
    {140, "HK", "HK", "", "HK", ""},
    {141, "HK", "", "", "HK", ""},
    {161, "XYIJPLAHTFMK", "XYLA", "XYL", "HTMK", "IF"},
    {162, "XYIJPRABHTFMK", "XYRAB", "XYR", "HTMK", "IF"},
};

struct compiled_rule {
    bool known = false;
    unsigned allowed = 0, required = 0, lengths = 0, integers = 0, plain = 0;
};

const compiled_rule *rule_for(long g)
{
    static const std::array<compiled_rule, 163> table = [] {
        std::array<compiled_rule, 163> t{};
        for (const rule &r : rules)
            t[static_cast<std::size_t>(r.g)] = {true,
                                                letters(r.allowed),
                                                letters(r.required),
                                                letters(r.lengths),
                                                letters(r.integers),
                                                letters(r.plain)};
        return t;
    }();
    if (g < 0 || g >= static_cast<long>(table.size()) || !table[static_cast<std::size_t>(g)].known) return nullptr;
    return &table[static_cast<std::size_t>(g)];
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The words of a line after its first word, as the control reads them when
// the line was edited by hand: a blank before each word, comments in
// parentheses left out. What it finds beyond the dialect's own form goes
// into `edit`: blanks other than one before each word (a run that touches a
// comment is the comment's), the first comment. False for a comment that is
// not closed.
bool clean_words(std::string_view s, std::string &out, hand_edit &edit)
{
    out.clear();
    std::size_t i = 0;
    bool after_comment = false;
    while (i < s.size()) {
        if (is_blank(s[i])) {
            std::size_t run = i;
            bool tab = false;
            for (; i < s.size() && is_blank(s[i]); ++i)
                tab = tab || s[i] == '\t';
            bool at_comment = after_comment || (i < s.size() && s[i] == '(');
            if (!at_comment && (tab || i - run > 1 || i == s.size())) edit.found |= hand_edit::extra_blanks;
            continue;
        }
        if (s[i] == '(') {
            std::size_t close = s.find(')', i);
            if (close == std::string_view::npos) return false;
            if (!(edit.found & hand_edit::comment)) edit.comment_text.assign(s.substr(i, close + 1 - i));
            edit.found |= hand_edit::comment;
            i = close + 1;
            after_comment = true;
            continue;
        }
        // A word: the text up to the next blank or comment.
        std::size_t end = i;
        while (end < s.size() && !is_blank(s[end]) && s[end] != '(')
            ++end;
        // A word that follows its line's first word without a blank stays
        // so: that is no word of the dialect.
        if (i > 0) out += ' ';
        out.append(s.substr(i, end - i));
        i = end;
        after_comment = false;
    }
    return true;
}

// Whether the text (after a block number) needs clean_words: it holds a
// tab, a parenthesis, two blanks in a row or a blank at its end.
bool hand_edited(std::string_view s)
{
    if (s.empty()) return false;
    if (s.back() == ' ') return true;
    // Branch-free, so that the compiler may take many characters at once.
    const char *c = s.data();
    const std::size_t n = s.size();
    bool found = false;
    for (std::size_t i = 0; i + 1 < n; ++i)
        found |= (c[i] == '\t') | (c[i] == '(') | ((c[i] == ' ') & (c[i + 1] == ' '));
    return found || c[n - 1] == '\t' || c[n - 1] == '(';
}

bool is_g_block(std::string_view rest)
{
    return rest.size() >= 3 && rest[0] == ' ' && rest[1] == 'G' && is_digit(rest[2]);
}

// "-?digits", within the range of a 64-bit int.
bool parse_integer(std::string_view s, std::int64_t &out)
{
    if (s.empty()) return false;
    std::size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    for (std::size_t j = i; j < s.size(); ++j)
        if (!is_digit(s[j])) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "-?digits(.digits)?", and with `special` also nan and inf as C prints them.
bool parse_number(std::string_view s, double &out, bool special, int *decimals = nullptr)
{
    if (special) {
        if (s == "nan" || s == "-nan") {
            out = std::nan("");
            return true;
        }
        if (s == "inf" || s == "-inf") {
            out = s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
            return true;
        }
    }
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i]))
        ++i, ++digits;
    if (digits == 0) return false;
    int fraction = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i]))
            ++i, ++fraction;
        if (fraction == 0) return false;
    }
    if (i != s.size()) return false;
    if (decimals) *decimals = fraction;
    // Up to 15 digits in all: the digits as a whole number, exact in a
    // double, divided by an exact power of ten is the nearest double to
    // the text, as from_chars reads it.
    if (digits + static_cast<std::size_t>(fraction) <= 15) {
        static const double tens[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        std::uint64_t whole = 0;
        for (char c : s)
            if (is_digit(c)) whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
        double v = static_cast<double>(whole) / tens[fraction];
        out = s[0] == '-' ? -v : v;
        return true;
    }
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && std::isfinite(out);
}

// One numbered block of the text, its words parsed.
struct block {
    enum class form : unsigned char { words, empty, text, m_only };
    std::int64_t n = 0;
    int line = 0;
    form kind = form::words;
    int g = -1;
    unsigned has = 0;
    std::array<double, 26> v{};
    int call = -1;   // G83: index into the calls
    std::string text;   // text and m_only: the block after its N word

    bool with(char c) const { return (has & bit(c)) != 0; }
    double at(char c) const { return v[static_cast<std::size_t>(c - 'A')]; }
    int integer(char c) const { return static_cast<int>(at(c)); }
};

// Where the words are read relative to: the main program's origin, or a
// subroutine run's point.
struct frame {
    bool relative = false;
    double bx = 0, by = 0;
    origin from;
    std::size_t order = 0;   // the calling block's place (runs only)
    std::size_t *step = nullptr;
    int depth = 0;
};

// What the machine is and has at a moment.
struct machine {
    bool has_pos = false;
    double x = 0, y = 0;   // the point last written, absolute
    double rx = 0, ry = 0;   // the same relative to the run's point
    double tol = 0;
    int station = 0;   // the tool in place: the last T word of any block
    int punched = 0;   // the station of the last punching block
    unsigned specials = 0;
    std::uint32_t functions = 0;   // the reader's function_states
    double shift_x = 0;
    int side = 0;
    int last_g = -1;
    bool start_load = false;   // the last G05 was the program's first block
};

// Lines kept for later, in pieces of a fixed size: a string grown line by
// line would hold up to twice its text, and three times while it moves.
class line_store {
public:
    std::size_t append(std::string_view text)
    {
        if (pieces_.empty() || PIECE - used_ < text.size()) {
            pieces_.emplace_back(new char[PIECE]);
            used_ = 0;
        }
        std::memcpy(pieces_.back().get() + used_, text.data(), text.size());
        std::size_t at = (pieces_.size() - 1) * PIECE + used_;
        used_ += text.size();
        return at;
    }
    std::string_view at(std::size_t offset, std::size_t length) const
    {
        return {pieces_[offset / PIECE].get() + offset % PIECE, length};
    }
    void clear()
    {
        pieces_.clear();
        pieces_.shrink_to_fit();
        used_ = 0;
    }

private:
    static constexpr std::size_t PIECE = 1u << 20;
    static_assert(PIECE >= MAX_LINE, "a line fits in one piece");
    std::vector<std::unique_ptr<char[]>> pieces_;
    std::size_t used_ = 0;
};

struct function_hash {
    std::size_t operator()(const function_state &f) const
    {
        std::size_t h = f.on * 2 + (f.qu_started ? 1 : 0);
        auto mix = [&h](double v) { h = h * 1000003u ^ (v != v ? 1u : std::hash<double>()(v)); };
        mix(f.qu_start_i);
        for (int i = 0; i < SPECIAL_COUNT; ++i) {
            h = h * 31u + static_cast<std::size_t>(f.code[i]);
            for (double v : f.values[i])
                mix(v);
        }
        return h;
    }
};

}   // namespace

struct reader::state {
    static constexpr std::size_t NOT_STORED = static_cast<std::size_t>(-1);
    sink &out;
    options opt;
    double scale = 1;   // program units to mm
    double half_unit = press::length_half_unit_mm(press::UNITS_MM);   // of a length word
    double feed_scale = 1;   // F words to m/min

    std::string partial;   // a line not yet ended
    std::string last_line;   // the last line read, for a text cut short
    int line = 0;
    bool failed = false;
    error why;

    // Text so far.
    bool header_sent = false;
    bool any_block = false;
    bool trailer = false;
    bool ended = false;   // G03 or G99 ran
    header head;
    std::size_t blocks = 0;

    // The machine running the main program.
    machine main;
    std::size_t order = 0;
    std::array<bool, SPECIAL_COUNT> span_open{};
    std::array<special_span, SPECIAL_COUNT> spans{};
    // Every set of functions in force so far, each once (0: all off).
    std::vector<function_state> function_states = std::vector<function_state>(1);
    std::unordered_map<function_state, std::uint32_t, function_hash> function_numbers{{function_state(), 0}};

    // Subroutines and calls.
    // Blocks a call may run (kept) and the main program's blocks after its
    // first call (deferred), as text: parsed again when they run. A line
    // that is both has one record.
    struct stored_line {
        std::int64_t n;
        std::uint64_t offset : 46;
        std::uint64_t length : 17;
        std::uint64_t deferred : 1;   // its text is in deferred_text, else in kept_text
        int line;
        // For a G83 its index into `calls`, otherwise -1. Parsing the block again cannot find this
        // out, so blocks_of() puts it back.
        int call;
    };
    static_assert(sizeof(stored_line) == 24, "a line's record stays small");
    static_assert(MAX_LINE < (1u << 17), "a line's length fits its record");
    line_store kept_text;
    // A deque: a program of a million lines grows it without a copy of them all.
    std::deque<stored_line> lines;
    // The kept lines are every line from kept_from on (none while it is
    // NOT_STORED); the deferred ones the deferred_count from deferred_from.
    std::size_t kept_from = NOT_STORED;
    std::size_t deferred_from = 0, deferred_count = 0;
    bool kept_sorted = true;
    std::size_t kept_size() const { return kept_from == NOT_STORED ? 0 : lines.size() - kept_from; }
    const stored_line &kept_at(std::size_t i) const { return lines[kept_from + i]; }
    std::string_view text_of(const stored_line &l) const
    {
        return (l.deferred ? deferred_text : kept_text).at(l.offset, l.length);
    }
    // By subroutine, the first and last of its kept lines. Its blocks are
    // parsed when a call runs it and dropped after: held all at once, a
    // program of many subroutines would take several times its text.
    // The rest of a subroutine is read from its lines when it is handed on.
    std::deque<std::pair<std::size_t, std::size_t>> sub_kept;
    // A sub_call without what the reader does not use, and with where its
    // line is, for what is said of it: where the deferred lines hold it,
    // there; else in a text of its own.
    struct call_record {
        double x, y, pitch_x, pitch_y;
        std::int64_t first_block, last_block;
        std::int64_t at_block;
        std::size_t order;
        std::uint64_t text_offset : 45;
        std::uint64_t text_length : 17;
        std::uint64_t text_deferred : 1;
        std::uint64_t in_subroutine : 1;
        int runs_x, runs_y;
        int subroutine;
        int at_line;
    };
    static_assert(sizeof(call_record) == 88, "a call's record stays small");
    // A deque: a program of a million calls grows it without a copy of them all.
    std::deque<call_record> calls;
    line_store call_text_store;
    std::string call_text(std::size_t i) const
    {
        const call_record &c = calls[i];
        return std::string((c.text_deferred ? deferred_text : call_text_store).at(c.text_offset, c.text_length));
    }
    // The main program's first call waits for the subroutines after the
    // main program; what the main program does after it waits too, since a
    // run may reposition the clamps, change the sheet or the tool for it.
    // Those blocks are kept as text and run after the call at finish().
    int first_call = -1;
    line_store deferred_text;
    bool replaying = false;
    long long punched = 0;   // hits and paths, every run counted
    long long called_blocks = 0;   // blocks run by subroutine calls
    std::vector<std::pair<std::int64_t, std::int64_t>> active;   // ranges being run

    block current;

    state(sink &s, const options &o) : out(s), opt(o)
    {
        if (opt.unit == units::inch) {
            scale = MM_PER_INCH;
            half_unit = press::length_half_unit_mm(press::UNITS_INCH);
            feed_scale = press::feed_m_per_min(1, true);
        }
    }

    // The hits and paths so far within their bound.
    bool within_items(int at, std::string_view text)
    {
        if (punched <= opt.max_items) return true;
        return fail(at, text, "the program makes more than " + std::to_string(opt.max_items) + " hits and paths");
    }
    bool fail(int at, std::string_view text, std::string what)
    {
        if (!failed) {
            failed = true;
            why.line = at;
            why.text.assign(text.data(), text.size());
            why.what = std::move(what);
        }
        return false;
    }

    bool take_line(std::string_view text);
    void defer_block(const block &b, std::string_view text);
    bool replay();
    bool header_line(std::string_view text, hand_edit &edit);
    bool sheet_line_(std::string_view text, std::string_view words);
    bool tool_line(std::string_view text, std::string_view first, std::string_view words);
    // `edit`, when given, is told what a line edited by hand holds; a block
    // read again (a subroutine's, a deferred one) is read without it.
    bool parse_block(std::string_view text, block &b, hand_edit *edit = nullptr);
    void tell_hand_edit(const hand_edit &edit)
    {
        if (edit.found) out.on_hand_edit(edit);
    }
    bool check_words(std::string_view text, const compiled_rule &r, const block &b);
    bool run(const block &b, frame &f, machine &m, std::string_view text);
    // The steps of run(), one per family of codes.
    // `deferred_at`: where the deferred lines hold the text already.
    bool keep_block(const block &b, const frame &f, std::string_view text, std::size_t deferred_at = NOT_STORED);
    bool convert_call(const block &b, frame &f, machine &m, std::string_view text, bool kept_now);
    void convert_text(const block &b, const frame &f, const machine &m);
    void convert_motion(const block &b, const frame &f, machine &m);
    void convert_hit(const block &b, const frame &f, machine &m);
    void convert_pattern(const block &b, const frame &f, machine &m);
    void punch_row(const block &b, const frame &f, const machine &m);
    void punch_circle(const block &b, const frame &f, const machine &m);
    void punch_grid(const block &b, const frame &f, const machine &m);
    void convert_nibble(const block &b, const frame &f, machine &m);
    void nibble_line(const block &b, const machine &m, path &p) const;
    void nibble_arc(const block &b, const machine &m, path &p) const;
    void convert_special(const block &b, const frame &f, machine &m);
    void convert_sheet_event(const block &b, const frame &f, machine &m);
    bool finish();
    bool name_subroutines();
    void blocks_of(int subroutine, std::vector<block> &blocks);

    // The main program ends here: what was kept was its own.
    void end_main()
    {
        ended = true;
        if (replaying) return;   // the subroutines are read: their blocks are what is kept
        // Only the deferred lines are still wanted: every line before them
        // was kept for the main program's own sake.
        const std::size_t dead = deferred_count ? deferred_from : lines.size();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(dead));
        if (lines.empty()) std::deque<stored_line>().swap(lines);
        deferred_from = 0;
        kept_from = NOT_STORED;
        kept_text.clear();
        kept_sorted = true;
    }

    std::size_t find_kept(std::int64_t n) const
    {
        const std::size_t size = kept_size();
        if (size == 0) return 0;
        if (kept_sorted) {
            auto from = lines.begin() + static_cast<std::ptrdiff_t>(kept_from);
            auto it =
                std::lower_bound(from, lines.end(), n, [](const stored_line &k, std::int64_t v) { return k.n < v; });
            return it != lines.end() && it->n == n ? static_cast<std::size_t>(it - from) : size;
        }
        for (std::size_t i = 0; i < size; ++i)
            if (kept_at(i).n == n) return i;
        return size;
    }

    void send_header()
    {
        // Called for each block and for the closing %, but sends once. Tool lines go to the sink
        // as they are read, so it gets on_tool() before on_header().
        if (!header_sent) {
            header_sent = true;
            out.on_header(head);
        }
    }

    // Helpers of run().
    void position(const block &b, const frame &f, machine &m);
    // What every hit, path and move carries: the machine's sheet, clamp
    // travel and station, the block that made it and its place in the
    // machine's order (a call's runs take the call's place, then a step).
    template <class item> void stamp(item &it, const block &b, const frame &f, const machine &m)
    {
        // The F word of Q/U nibbling is its parameter, no feed rate.
        it.feed = b.with('F') && b.g != 161 && b.g != 162 ? b.at('F') * feed_scale : 0;
        it.shift_x = m.shift_x;
        it.side = m.side;
        it.station = m.station;
        it.at = {b.n, b.line};
        it.from = f.from;
        if (f.step) {
            it.order = f.order;
            it.from.step = (*f.step)++;
        } else {
            it.order = order++;
        }
    }
    // And a hit or a path: its index angle and the special functions on.
    template <class item> void stamp_punched(item &it, const block &b, const frame &f, const machine &m)
    {
        ++punched;
        it.indexed = b.with('C');
        it.angle = b.at('C');
        it.specials = m.specials;
        it.functions = m.functions;
        stamp(it, b, f, m);
    }
    void emit_hit(const block &b, const frame &f, const machine &m, double x, double y, double tol, hit_kind kind,
                  int item);
    void emit_path(path &p, const block &b, const frame &f, const machine &m);
    void emit_event(event &e, const block &b, const frame &f, const machine &m);
    void emit_code(event_kind kind, double value, const block &b, const frame &f, const machine &m);
    void change_station(const block &b, const frame &f, machine &m, bool punching);
    void switch_special(const block &b, const frame &f, machine &m, special s, bool on, double v0, double v1,
                        double v2);
    void set_functions(machine &m, const function_state &next);
    bool run_call(int call, machine &m, std::size_t order, std::size_t *step, int depth);
    // `deferred`: the line goes into the deferred lines next.
    int note_call(const block &b, std::string_view text, bool kept_now, std::size_t deferred_at = NOT_STORED);
};

// ---- lines ----

bool reader::state::take_line(std::string_view text)
{
    ++line;
    if (!trailer) last_line.assign(text.data(), text.size());
    if (trailer) {
        for (char c : text)
            if (!is_blank(c)) return fail(line, text, "text after the closing %");
        return true;
    }
    hand_edit edit;
    edit.at.line = line;
    // Blanks before a line, an empty line and a line of comments only: the
    // control reads past them.
    std::string_view t = text;
    while (!t.empty() && is_blank(t.front()))
        t.remove_prefix(1);
    if (t.size() != text.size()) edit.found |= hand_edit::extra_blanks;
    if (t.empty()) {
        edit.found = hand_edit::empty_line;
        out.on_hand_edit(edit);
        return true;
    }
    if (t.front() == '(') {
        std::string words;
        if (!clean_words(t, words, edit)) return fail(line, text, "a comment without its closing parenthesis");
        if (words.empty()) {
            out.on_hand_edit(edit);
            return true;
        }
        return fail(line, text, "not a line of this dialect");
    }
    std::string_view trimmed = t;
    while (is_blank(trimmed.back()))
        trimmed.remove_suffix(1);
    if (trimmed == "%") {
        if (trimmed.size() != text.size()) edit.found |= hand_edit::extra_blanks;
        tell_hand_edit(edit);
        trailer = true;
        send_header();
        return true;
    }
    if (t[0] == 'N') {
        READER_PASS_UP(parse_block(t, current, &edit));
        edit.at.block = current.n;
        tell_hand_edit(edit);
        send_header();
        any_block = true;
        ++blocks;
        if (first_call >= 0 && !ended) {
            defer_block(current, t);
            return true;
        }
        frame top;
        READER_PASS_UP(run(current, top, main, t));
        return within_items(line, text);
    }
    if (any_block) return fail(line, text, "a header line after the first block");
    READER_PASS_UP(header_line(t, edit));
    tell_hand_edit(edit);
    return true;
}

bool reader::state::header_line(std::string_view text, hand_edit &edit)
{
    auto quoted = [&](std::size_t from, std::string &into, bool &flag) {
        std::string_view s = text.substr(from);
        // A long text is cut with its closing quote.
        if (!s.empty() && s.back() == '"') s.remove_suffix(1);
        into.assign(s.data(), s.size());
        flag = true;
        return true;
    };
    if (text.size() >= 2 && text[0] == 'O' && text[1] == '"') return quoted(2, head.name, head.has_name);
    if (text.size() >= 3 && text[0] == 'O' && text[1] == 'P' && text[2] == '"')
        return quoted(3, head.long_name, head.has_long_name);
    if (text.size() >= 3 && text[0] == 'O' && text[1] == 'M' && text[2] == '"')
        return quoted(3, head.material, head.has_material);
    if (text[0] != 'O' && text[0] != 'T') return fail(line, text, "not a line of this dialect");
    // The first word, then the others as the control reads them.
    std::size_t end = 0;
    while (end < text.size() && !is_blank(text[end]) && text[end] != '(')
        ++end;
    std::string_view first = text.substr(0, end), words = text.substr(end);
    std::string cleaned;
    if (hand_edited(words)) {
        if (!clean_words(words, cleaned, edit)) return fail(line, text, "a comment without its closing parenthesis");
        words = cleaned;
    }
    if (text[0] == 'T') return tool_line(text, first, words);
    std::int64_t number = 0;
    if (!parse_integer(first.substr(1), number) || number < 0) return fail(line, text, "malformed program number");
    if (words.empty()) {
        head.has_program_number = true;
        head.program_number = number;
        return true;
    }
    head.sheet.program_number = number;
    return sheet_line_(text, words);
}

// Splits " A1 B2" into its words and hands each letter and value to f;
// false on a blank too many, a word without a letter, or when f says so.
template <typename F> bool each_word(std::string_view s, F &&f)
{
    while (!s.empty()) {
        if (s[0] != ' ') return false;
        s.remove_prefix(1);
        std::size_t end = s.find(' ');
        std::string_view w = s.substr(0, end);
        if (w.empty() || w[0] < 'A' || w[0] > 'Z') return false;
        if (!f(w[0], w.substr(1))) return false;
        s = end == std::string_view::npos ? std::string_view() : s.substr(end);
    }
    return true;
}

bool reader::state::sheet_line_(std::string_view text, std::string_view words)
{
    // X, Y and T (the thickness) in this order, then one word per clamp
    // lettered from A on: the letters of later clamps run into X, Y and T.
    sheet_line &sl = head.sheet;
    sl.clamps.clear();
    int index = 0;
    bool ok = each_word(words, [&](char c, std::string_view value) {
        double v = 0;
        if (!parse_number(value, v, false)) return false;
        v *= scale;
        char expected = index < 3 ? "XYT"[index] : static_cast<char>('A' + (index - 3));
        if (c != expected || index - 3 >= 26) return false;
        if (index == 0) sl.size_x = v;
        else if (index == 1) sl.size_y = v;
        else if (index == 2) sl.thickness = v;
        else sl.clamps.push_back(v);
        ++index;
        return true;
    });
    if (!ok || index < 3) return fail(line, text, "malformed sheet line");
    sl.line = line;
    head.has_sheet = true;
    return true;
}

bool reader::state::tool_line(std::string_view text, std::string_view first, std::string_view words)
{
    tool_entry t;
    t.line = line;
    std::int64_t station = 0;
    if (words.empty() || !parse_integer(first.substr(1), station) || station < INT_MIN || station > INT_MAX)
        return fail(line, text, "malformed tool table line");
    t.station = static_cast<int>(station);
    unsigned seen = 0;
    bool ok = each_word(words, [&](char c, std::string_view value) {
        if (seen & bit(c)) return false;
        seen |= bit(c);
        std::int64_t i = 0;
        double v = 0;
        switch (c) {
        case 'S':
        case 'K':
        case 'F':
            if (!parse_integer(value, i) || i < INT_MIN || i > INT_MAX) return false;
            (c == 'S' ? t.s : c == 'K' ? t.k : t.f_code) = static_cast<int>(i);
            return true;
        case 'A':
        case 'B':
        case 'H':
            if (!parse_number(value, v, false)) return false;
            if (c == 'A') {
                t.has_a = true;
                t.a = v;
            } else if (c == 'B') {
                t.has_b = true;
                t.b = v * scale;
            } else {
                t.h = v * scale;
            }
            return true;
        case 'G':
            if (!parse_number(value, v, false)) return false;
            t.has_g = true;
            t.g = v;
            return true;
        default: return false;
        }
    });
    if (!ok || (seen & letters("SKH")) != letters("SKH") || (t.has_b && !t.has_a) || (t.f_code != 0) != t.has_a)
        return fail(line, text, "malformed tool table line");
    if (!press::f_code_outline(t.f_code, t.has_b, &t.shape))
        return fail(line, text, "unknown F code in a tool table line");
    t.qu = t.f_code == press::F_Q_GROUP || t.f_code == press::F_U_GROUP;
    // F19 names its tool by a number, every other A is a length.
    if (t.f_code != press::F_SPECIAL) t.a *= scale;
    out.on_tool(t);
    return true;
}

// ---- blocks ----

namespace {

bool read_g_word(std::string_view value, block &b, const compiled_rule *&r, std::string &what)
{
    std::int64_t g = 0;
    if (!parse_integer(value, g) || value[0] == '-') {
        what = "malformed word G" + std::string(value);
        return false;
    }
    r = rule_for(static_cast<long>(g > 1000 ? -1 : g));
    if (!r) {
        what = "unknown G code G" + std::string(value);
        return false;
    }
    b.g = static_cast<int>(g);
    return true;
}

// A word after the G word, as its block's rule reads it; lengths are
// scaled to mm.
bool read_word(const compiled_rule &r, double scale, char c, std::string_view value, block &b, std::string &what)
{
    if (!(r.allowed & bit(c))) {
        what =
            std::string("word ") + c + std::string(value) + " does not belong in a G" + std::to_string(b.g) + " block";
        return false;
    }
    if (b.has & bit(c)) {
        what = std::string("word ") + c + " given twice";
        return false;
    }
    double v = 0;
    bool good;
    if (r.integers & bit(c)) {
        std::int64_t n = 0;
        good = parse_integer(value, n) && n >= INT_MIN && n <= INT_MAX;
        v = static_cast<double>(n);
    } else {
        good = parse_number(value, v, (r.plain & bit(c)) != 0);
        if (good && (r.lengths & bit(c))) v *= scale;
    }
    if (!good) {
        what = std::string("malformed word ") + c + std::string(value);
        return false;
    }
    b.has |= bit(c);
    b.v[static_cast<std::size_t>(c - 'A')] = v;
    return true;
}

}

bool reader::state::parse_block(std::string_view text, block &b, hand_edit *edit)
{
    b.line = line;
    b.has = 0;
    b.g = -1;
    b.call = -1;
    b.text.clear();
    std::size_t i = 1;
    while (i < text.size() && (is_digit(text[i]) || (i == 1 && text[i] == '-')))
        ++i;
    if (!parse_integer(text.substr(1, i - 1), b.n)) return fail(line, text, "malformed block number");
    std::string_view rest = text.substr(i);
    if (rest.empty()) {
        b.kind = block::form::empty;
        return true;
    }
    // Every word of the dialect begins with a blank; anything else after
    // the number is text passed through to the control. A G block edited by
    // hand is read as the control reads it.
    bool g_block = is_g_block(rest);
    std::string cleaned;
    if (hand_edited(rest)) {
        hand_edit found;
        bool closed = clean_words(rest, cleaned, found);
        if (g_block || is_g_block(cleaned)) {
            if (!closed) return fail(line, text, "a comment without its closing parenthesis");
            if (edit) {
                edit->found |= found.found;
                edit->comment_text = found.comment_text;
            }
            g_block = true;
            rest = cleaned;
        }
    }
    if (!g_block) {
        bool m_only = rest[0] == ' ' && each_word(rest, [](char c, std::string_view v) {
                          std::int64_t m = 0;
                          return c == 'M' && parse_integer(v, m);
                      });
        b.kind = m_only ? block::form::m_only : block::form::text;
        b.text.assign(rest.data(), rest.size());
        return true;
    }
    b.kind = block::form::words;
    const compiled_rule *r = nullptr;
    std::string what;
    bool ok = each_word(rest, [&](char c, std::string_view value) {
        // The first word is the G word: it names the rule of the others.
        return r ? read_word(*r, scale, c, value, b, what) : read_g_word(value, b, r, what);
    });
    if (!ok) return fail(line, text, what.empty() ? "malformed text between the words" : what);
    return check_words(text, *r, b);
}

// The words that the block's rule requires, and the counts of a block that
// expands: bounded before it runs.
bool reader::state::check_words(std::string_view text, const compiled_rule &r, const block &b)
{
    unsigned missing = r.required & ~b.has;
    if (missing) {
        char c = 'A';
        while (!(missing & bit(c)))
            ++c;
        return fail(line, text, "G" + std::to_string(b.g) + " block without its " + std::string(1, c) + " word");
    }
    if (b.g == 71 || b.g == 72 || b.g == 73 || b.g == 83) {
        long long h = b.with('H') ? b.integer('H') : 1, k = b.with('K') ? b.integer('K') : 1;
        if (h < 0 || k < 0) return fail(line, text, b.g == 83 ? "negative number of runs" : "negative number of hits");
        long long most = b.g == 83 ? opt.max_called_blocks : opt.max_items;
        if (h * k > most)
            return fail(line, text,
                        std::string(b.g == 83 ? "too many runs" : "too many hits in one block") + " (" +
                            std::to_string(h * k) + ", more than " + std::to_string(most) + ")");
    }
    return true;
}

// ---- the machine ----

void reader::state::position(const block &b, const frame &f, machine &m)
{
    double x = b.at('X'), y = b.at('Y');
    // In a run at X 100, the words X10 and then X5 bring rx to 10 and 15, so the machine stands at
    // 110 and then at 115. Both words are rounded, so the second point carries two half units of
    // error more than the run's own point.
    if (f.relative) {
        m.rx += x;
        m.ry += y;
        m.x = f.bx + m.rx;
        m.y = f.by + m.ry;
        m.tol += half_unit;
    } else {
        m.x = x;
        m.y = y;
        m.tol = half_unit;
    }
    m.has_pos = true;
}

void reader::state::emit_hit(const block &b, const frame &f, const machine &m, double x, double y, double tol,
                             hit_kind kind, int item)
{
    hit h;
    h.x = x;
    h.y = y;
    h.kind = kind;
    h.item = item;
    h.tolerance = tol + 1e-9 * (1 + std::fabs(x) + std::fabs(y));
    stamp_punched(h, b, f, m);
    out.on_hit(h);
}

void reader::state::emit_path(path &p, const block &b, const frame &f, const machine &m)
{
    // The words of either form: S of the plain one, I, F and K of the Q/U one.
    p.s_code = b.integer('S');
    p.qu_i = b.at('I');
    p.qu_f = b.at('F');
    p.qu_k = b.integer('K');
    p.tolerance += 1e-9 * (1 + std::fabs(p.x0) + std::fabs(p.y0) + std::fabs(p.radius));
    stamp_punched(p, b, f, m);
    out.on_path(p);
}

void reader::state::emit_event(event &e, const block &b, const frame &f, const machine &m)
{
    e.at = {b.n, b.line};
    e.from = f.from;
    if (f.step) {
        e.order = f.order;
        e.from.step = (*f.step)++;
    } else {
        e.order = order++;
    }
    e.x = m.x;
    e.y = m.y;
    out.on_event(e);
}

// The machine's functions become `next`: numbered the first time they are seen.
void reader::state::set_functions(machine &m, const function_state &next)
{
    auto found = function_numbers.find(next);
    if (found != function_numbers.end()) {
        m.functions = found->second;
        return;
    }
    m.functions = static_cast<std::uint32_t>(function_states.size());
    function_states.push_back(next);
    function_numbers.emplace(next, m.functions);
    out.on_functions(next);
}

void reader::state::switch_special(const block &b, const frame &f, machine &m, special s, bool on, double v0, double v1,
                                   double v2)
{
    std::size_t i = static_cast<std::size_t>(s);
    bool was_on = (m.specials & special_bit(s)) != 0;
    event e;
    e.kind = on ? event_kind::special_on : event_kind::special_off;
    e.code = b.g;
    e.function = s;
    e.value[0] = v0;
    e.value[1] = v1;
    e.value[2] = v2;
    emit_event(e, b, f, m);
    if (on) m.specials |= special_bit(s);
    else m.specials &= ~special_bit(s);
    function_state next = function_states[m.functions];
    next.on = m.specials;
    next.code[i] = on ? b.g : 0;
    next.values[i][0] = on ? v0 : 0;
    next.values[i][1] = on ? v1 : 0;
    next.values[i][2] = on ? v2 : 0;
    if (s == special::qu) {
        next.qu_started = false;
        next.qu_start_i = 0;
    }
    set_functions(m, next);
    // Spans are the main program's; a subroutine's switching shows in its
    // events and in the hits it makes.
    if (f.step) return;
    if (was_on && span_open[i]) {
        spans[i].off = {b.n, b.line};
        out.on_special(spans[i]);
        span_open[i] = false;
    }
    if (on) {
        special_span &sp = spans[i];
        sp = special_span();
        sp.function = s;
        sp.code = b.g;
        sp.values[0] = v0;
        sp.values[1] = v1;
        sp.values[2] = v2;
        sp.on = {b.n, b.line};
        span_open[i] = true;
    }
}

// ---- the blocks by code family ----

// A block is run in this order:
//  1. kept as text while a later call may run it (keep_block);
//  2. a G83 is noted as a call; the main program's calls run once the
//     subroutines have been read (convert_call);
//  3. after the main program's end nothing else runs here: those blocks are
//     the subroutines, which run from their calls;
//  4. a pass-through text or an M block is an event (convert_text);
//  5. a G block runs by its family: positioning, hits, patterns, nibbling,
//     special functions, sheet events. Every one of them leaves its G code
//     as the last one (G00 reads it).
bool reader::state::run(const block &b, frame &f, machine &m, std::string_view text)
{
    bool keep = keep_block(b, f, text);
    if (b.kind == block::form::words && b.g == 83) return convert_call(b, f, m, text, keep);
    if (ended && !f.step) return true;
    if (b.kind != block::form::words) {
        convert_text(b, f, m);
        m.last_g = -1;
        return true;
    }
    switch (b.g) {
    case 1:
    case 5: convert_motion(b, f, m); break;
    case 2: convert_hit(b, f, m); break;
    case 71:
    case 72:
    case 73: convert_pattern(b, f, m); break;
    case 80:
    case 161:
    case 81:
    case 162: convert_nibble(b, f, m); break;
    case 30:
    case 31:
    case 140:
    case 141:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 97:
    case 98:
    case 130:
    case 131:
    case 132: convert_special(b, f, m); break;
    default: convert_sheet_event(b, f, m); break;
    }
    m.last_g = b.g;
    return true;
}

// Blocks after the main program are the subroutines: kept, not run.
// Without an end every block runs in order, as a control would run it, and
// is kept as well until an end shows it was the main program.
bool reader::state::keep_block(const block &b, const frame &f, std::string_view text, std::size_t deferred_at)
{
    bool keep = !f.step && !replaying && !opt.no_calls && (ended || !opt.expect_end);
    if (keep) {
        if (kept_from == NOT_STORED) kept_from = lines.size();
        else if (lines.back().n >= b.n) kept_sorted = false;
        const bool shared = deferred_at != NOT_STORED;
        lines.push_back({b.n, shared ? deferred_at : kept_text.append(text), text.size(), shared, b.line, -1});
    }
    return keep;
}

// A G83 of the text noted as a call, once, when it is first read.
int reader::state::note_call(const block &b, std::string_view text, bool kept_now, std::size_t deferred_at)
{
    call_record c{};
    c.subroutine = -1;
    c.x = b.at('X');
    c.y = b.at('Y');
    c.pitch_x = b.at('I');
    c.pitch_y = b.at('J');
    c.runs_x = b.integer('H');
    c.runs_y = b.integer('K');
    c.first_block = static_cast<std::int64_t>(b.at('V'));
    c.last_block = static_cast<std::int64_t>(b.at('W'));
    c.at_block = b.n;
    c.at_line = b.line;
    c.in_subroutine = ended;
    c.text_length = text.size();
    c.text_deferred = deferred_at != NOT_STORED;
    c.text_offset = deferred_at != NOT_STORED ? deferred_at : call_text_store.append(text);
    int index = static_cast<int>(calls.size());
    calls.push_back(c);
    if (kept_now || deferred_at != NOT_STORED) lines.back().call = index;
    return index;
}

// G83. In a run the call runs at once, one level deeper. The main
// program's first call waits for the subroutines after the main program,
// and so does everything after it (take_line); once they are read the calls
// run where they stand (replay).
bool reader::state::convert_call(const block &b, frame &f, machine &m, std::string_view text, bool kept_now)
{
    int index = b.call;
    if (!f.step && !replaying) {
        index = note_call(b, text, kept_now);
        if (ended) return true;
    }
    position(b, f, m);
    if (f.step) {
        READER_PASS_UP(run_call(index, m, f.order, f.step, f.depth + 1));
    } else if (replaying) {
        calls[static_cast<std::size_t>(index)].order = order++;
        std::size_t step = 0;
        READER_PASS_UP(run_call(index, m, calls[static_cast<std::size_t>(index)].order, &step, 1));
    } else {
        calls[static_cast<std::size_t>(index)].order = order++;
        first_call = index;
    }
    m.last_g = b.g;
    return true;
}

// A main program block after the first call: read now (kept for the calls
// as any block is, its call noted, the main program's end seen), run at
// finish().
void reader::state::defer_block(const block &b, std::string_view text)
{
    // Kept for the calls too: the one text serves both.
    const std::size_t at = deferred_text.append(text);
    if (deferred_count++ == 0) deferred_from = lines.size();
    frame top;
    if (!keep_block(b, top, text, at)) lines.push_back({b.n, at, text.size(), true, b.line, -1});
    if (b.kind == block::form::words && b.g == 83) note_call(b, text, true, at);
    if (b.kind == block::form::words && (b.g == 3 || b.g == 99)) end_main();
}

// The main program from its first call on, now that the subroutines are
// read: the call's runs, then the blocks after it on the machine as the
// runs left it.
bool reader::state::replay()
{
    if (first_call < 0) return true;
    bool had_end = ended;
    replaying = true;
    ended = false;
    machine m = main;
    std::size_t step = 0;
    READER_PASS_UP(run_call(first_call, m, calls[static_cast<std::size_t>(first_call)].order, &step, 1));
    int at_line = line;
    for (std::size_t i = deferred_from; i < deferred_from + deferred_count; ++i) {
        const stored_line &d = lines[i];
        std::string_view text = text_of(d);
        line = d.line;
        block b;
        // Read once already: it parses the same again.
        parse_block(text, b);
        b.call = d.call;
        frame top;
        READER_PASS_UP(run(b, top, m, text));
        READER_PASS_UP(within_items(d.line, text));
    }
    line = at_line;
    main = m;
    ended = had_end;
    replaying = false;
    return true;
}

// Empty blocks and pass-through text, and blocks of M words only.
void reader::state::convert_text(const block &b, const frame &f, const machine &m)
{
    event e;
    e.text = b.text;
    if (b.kind == block::form::m_only) {
        e.kind = event_kind::m_function;
        std::int64_t code = 0;
        std::string_view t(b.text);
        parse_integer(t.substr(2, t.find(' ', 1) == t.npos ? t.npos : t.find(' ', 1) - 2), code);
        e.code = static_cast<int>(code);
    } else {
        e.kind = event_kind::nc_text;
    }
    emit_event(e, b, f, m);
}

// The T word of any block puts its tool in place; a punching block without
// one punches with the tool in place. A punching block whose tool is not
// the last punching block's is a tool change.
void reader::state::change_station(const block &b, const frame &f, machine &m, bool punching)
{
    if (b.with('T')) m.station = b.integer('T');
    if (!punching || m.station == m.punched) return;
    m.punched = m.station;
    event e;
    e.kind = event_kind::tool_change;
    e.code = m.station;
    emit_event(e, b, f, m);
}

// An event that carries its block's G code and at most one value.
void reader::state::emit_code(event_kind kind, double value, const block &b, const frame &f, const machine &m)
{
    event e;
    e.kind = kind;
    e.code = b.g;
    e.value[0] = value;
    emit_event(e, b, f, m);
}

// G01 rapid and G05 load position.
void reader::state::convert_motion(const block &b, const frame &f, machine &m)
{
    change_station(b, f, m, false);
    move mv;
    mv.has_from = m.has_pos;
    mv.x0 = m.x;
    mv.y0 = m.y;
    mv.indexed = b.with('C');
    mv.angle = b.at('C');
    if (b.g == 1) {
        mv.kind = move_kind::rapid;
        position(b, f, m);
        mv.x = m.x;
        mv.y = m.y;
        mv.length = mv.has_from ? std::hypot(mv.x - mv.x0, mv.y - mv.y0) : 0;
        stamp(mv, b, f, m);
    } else {
        m.start_load = !f.step && blocks == 1 && opt.load_block_first;
        mv.kind = move_kind::load;
        mv.x = m.x;
        mv.y = b.at('Y');
        mv.length = mv.has_from ? std::fabs(mv.y - mv.y0) : 0;
        stamp(mv, b, f, m);
        // The load position has no X: the machine keeps its X.
        if (!f.step) m.y = mv.y;
    }
    out.on_move(mv);
}

// G02: one hit.
void reader::state::convert_hit(const block &b, const frame &f, machine &m)
{
    change_station(b, f, m, true);
    position(b, f, m);
    emit_hit(b, f, m, m.x, m.y, m.tol, hit_kind::single, 0);
}

// G71 row, G72 bolt-hole circle, G73 grid: the hits the control makes of
// them, each with the tolerance its words add up to.
void reader::state::convert_pattern(const block &b, const frame &f, machine &m)
{
    change_station(b, f, m, true);
    position(b, f, m);
    if (b.g == 71) punch_row(b, f, m);
    else if (b.g == 72) punch_circle(b, f, m);
    else punch_grid(b, f, m);
}

void reader::state::punch_row(const block &b, const frame &f, const machine &m)
{
    long long n = b.integer('H');
    double pitch = b.at('I'), a = b.at('A') * DEG_TO_RAD;
    double ux = std::cos(a), uy = std::sin(a);
    for (long long k = 0; k < n; ++k) {
        double d = static_cast<double>(k) * pitch;
        double tol = m.tol + static_cast<double>(k) * half_unit + std::fabs(d) * ANGLE_HALF_UNIT;
        emit_hit(b, f, m, m.x + d * ux, m.y + d * uy, tol, hit_kind::row, static_cast<int>(k));
    }
}

void reader::state::punch_circle(const block &b, const frame &f, const machine &m)
{
    long long n = b.integer('H');
    double r = b.at('R'), a = b.at('A'), step = b.at('B');
    for (long long k = 0; k < n; ++k) {
        double t = (a + static_cast<double>(k) * step) * DEG_TO_RAD;
        double tol = m.tol + half_unit + std::fabs(r) * (1 + static_cast<double>(k)) * ANGLE_HALF_UNIT;
        emit_hit(b, f, m, m.x + r * std::cos(t), m.y + r * std::sin(t), tol, hit_kind::circle, static_cast<int>(k));
    }
}

void reader::state::punch_grid(const block &b, const frame &f, const machine &m)
{
    long long nx = b.integer('H'), ny = b.integer('K');
    double pi = b.at('I'), pj = b.at('J');
    // Without A the pitches lie along X and Y.
    double a = b.with('A') ? b.at('A') * DEG_TO_RAD : 0;
    double ux = std::cos(a), uy = std::sin(a);
    double atol = b.with('A') ? ANGLE_HALF_UNIT : 0;
    for (long long j = 0; j < ny; ++j)
        for (long long i = 0; i < nx; ++i) {
            double di = static_cast<double>(i) * pi, dj = static_cast<double>(j) * pj;
            double tol = m.tol + static_cast<double>(i + j) * half_unit + (std::fabs(di) + std::fabs(dj)) * atol;
            emit_hit(b, f, m, m.x + di * ux - dj * uy, m.y + di * uy + dj * ux, tol, hit_kind::grid,
                     static_cast<int>(j * nx + i));
        }
}

// G80 and G161 nibble a line, G81 and G162 an arc or a circle; the second
// of each pair is the Q/U form.
void reader::state::convert_nibble(const block &b, const frame &f, machine &m)
{
    change_station(b, f, m, true);
    position(b, f, m);
    path p;
    if (b.g == 80 || b.g == 161) nibble_line(b, m, p);
    else nibble_arc(b, m, p);
    emit_path(p, b, f, m);
}

void reader::state::nibble_line(const block &b, const machine &m, path &p) const
{
    p.kind = path_kind::line;
    p.qu = b.g == 161;
    double len = b.at('L'), a = b.at('A');
    p.x0 = m.x;
    p.y0 = m.y;
    p.x1 = m.x + len * std::cos(a * DEG_TO_RAD);
    p.y1 = m.y + len * std::sin(a * DEG_TO_RAD);
    p.start_angle = a;
    p.length = std::fabs(len);
    p.tolerance = m.tol + half_unit + std::fabs(len) * ANGLE_HALF_UNIT;
}

void reader::state::nibble_arc(const block &b, const machine &m, path &p) const
{
    p.qu = b.g == 162;
    double r = b.at('R'), a = b.at('A'), e = b.at('B');
    p.cx = m.x;
    p.cy = m.y;
    p.radius = std::fabs(r);
    p.start_angle = a;
    // A positive R runs counter-clockwise from A to B, a negative one
    // clockwise; B on A is a whole turn.
    double ccw = press::ccw_turn(a, e);
    bool whole = press::is_whole_turn(ccw);
    if (whole) p.sweep = r < 0 ? -360.0 : 360.0;
    else p.sweep = r < 0 ? -(360.0 - ccw) : ccw;
    p.kind = whole ? path_kind::circle : path_kind::arc;
    p.x0 = p.cx + p.radius * std::cos(a * DEG_TO_RAD);
    p.y0 = p.cy + p.radius * std::sin(a * DEG_TO_RAD);
    p.x1 = p.cx + p.radius * std::cos((a + p.sweep) * DEG_TO_RAD);
    p.y1 = p.cy + p.radius * std::sin((a + p.sweep) * DEG_TO_RAD);
    p.length = p.radius * std::fabs(p.sweep) * DEG_TO_RAD;
    p.tolerance = m.tol + half_unit + p.radius * ANGLE_HALF_UNIT;
}

// The tool's special functions switched on and off: F (G30/G140, G31/G141),
// R (G32 to G34; G32 I0 switches it off), A (G97, G98), B (G35, G36) and
// Q/U (G130, G131), and G132, where Q/U nibbling starts again.
void reader::state::convert_special(const block &b, const frame &f, machine &m)
{
    switch (b.g) {
    case 30:
    case 140: switch_special(b, f, m, special::f, true, b.at('H'), b.at('K'), 0); break;
    case 31:
    case 141: switch_special(b, f, m, special::f, false, 0, 0, 0); break;
    case 32:
    case 33:
    case 34: switch_special(b, f, m, special::r, !(b.g == 32 && b.at('I') == 0), b.at('I'), 0, 0); break;
    case 97: switch_special(b, f, m, special::a, true, b.at('V'), 0, 0); break;
    case 98: switch_special(b, f, m, special::a, false, 0, 0, 0); break;
    case 35: switch_special(b, f, m, special::b, true, b.at('V'), 0, 0); break;
    case 36: switch_special(b, f, m, special::b, false, 0, 0, 0); break;
    case 130: switch_special(b, f, m, special::qu, true, b.at('I'), b.at('J'), b.at('L')); break;
    case 131: switch_special(b, f, m, special::qu, false, 0, 0, 0); break;
    case 132: {
        emit_code(event_kind::qu_nibble_start, b.at('I'), b, f, m);
        function_state next = function_states[m.functions];
        next.qu_started = true;
        next.qu_start_i = b.at('I');
        set_functions(m, next);
        break;
    }
    default: break;
    }
}

// G00 (a stop, or the next sheet after a load position), G03 and G99 (the
// main program's end), G10 (a clamp reposition), G14 (the clamp check).
void reader::state::convert_sheet_event(const block &b, const frame &f, machine &m)
{
    switch (b.g) {
    case 0:
        if (m.last_g == 5 && !m.start_load) {
            m.side += 1;
            m.shift_x = 0;
            emit_code(event_kind::sheet_change, 0, b, f, m);
        } else if (m.last_g == 5 || m.last_g == 14) {
            // The start blocks: the load position or the clamp check, then G00.
            emit_code(event_kind::start_stop, 0, b, f, m);
        } else {
            emit_code(event_kind::program_stop, 0, b, f, m);
        }
        break;
    case 3:
    case 99:
        if (!f.step) end_main();
        emit_code(b.g == 3 ? event_kind::program_end : event_kind::rewind, 0, b, f, m);
        break;
    case 10: {
        m.shift_x -= b.at('X');
        event e;
        e.kind = event_kind::reposition;
        e.code = b.g;
        e.value[0] = b.at('X');
        e.feed = b.with('F') ? b.at('F') * feed_scale : 0;
        emit_event(e, b, f, m);
        break;
    }
    case 14: emit_code(event_kind::clamp_check, 0, b, f, m); break;
    default: break;
    }
}

void reader::state::blocks_of(int subroutine, std::vector<block> &blocks)
{
    const auto &range = sub_kept[static_cast<std::size_t>(subroutine)];
    int at_line = line;
    for (std::size_t i = range.first; i <= range.second; ++i) {
        block b;
        const stored_line &k = kept_at(i);
        line = k.line;
        // Read once already: it parses the same again.
        parse_block(text_of(k), b);
        b.call = k.call;
        blocks.push_back(std::move(b));
    }
    line = at_line;
}

// Runs every run of call `index` from the call's point on machine `m`. What
// a run does to the machine (the tool in place, the special functions, a
// reposition, a sheet change) holds for the next run and after the call,
// as on the press; the position goes back to the call's point.
bool reader::state::run_call(int index, machine &m, std::size_t order_of_call, std::size_t *step, int depth)
{
    const call_record &c = calls[static_cast<std::size_t>(index)];
    const std::string text = call_text(static_cast<std::size_t>(index));
    if (depth > opt.max_call_depth)
        return fail(c.at_line, text, "subroutine calls nest deeper than " + std::to_string(opt.max_call_depth));
    if (c.subroutine < 0) return true;   // a subroutine without blocks
    for (const auto &r : active)
        if (c.first_block <= r.second && r.first <= c.last_block)
            return fail(c.at_line, text, "subroutine calls itself");
    active.emplace_back(c.first_block, c.last_block);
    std::vector<block> blocks;
    if (c.runs_x > 0 && c.runs_y > 0) blocks_of(c.subroutine, blocks);
    const double px = m.x, py = m.y, prx = m.rx, pry = m.ry, ptol = m.tol;
    for (int k = 0; k < c.runs_y; ++k)
        for (int h = 0; h < c.runs_x; ++h) {
            frame f;
            f.relative = true;
            f.bx = px + h * c.pitch_x;
            f.by = py + k * c.pitch_y;
            f.from.call = index;
            f.from.run = k * c.runs_x + h;
            f.order = order_of_call;
            f.step = step;
            f.depth = depth;
            m.x = f.bx;
            m.y = f.by;
            m.rx = m.ry = 0;
            m.tol = ptol + (h + k) * half_unit;
            m.last_g = -1;
            for (const block &b : blocks) {
                READER_PASS_UP(run(b, f, m, text));
                READER_PASS_UP(within_items(c.at_line, text));
                if (++called_blocks > opt.max_called_blocks)
                    return fail(c.at_line, text,
                                "subroutine calls run more than " + std::to_string(opt.max_called_blocks) + " blocks");
            }
        }
    m.x = px;
    m.y = py;
    m.rx = prx;
    m.ry = pry;
    m.tol = ptol;
    active.pop_back();
    return true;
}

bool reader::state::finish()
{
    if (failed) return false;
    if (!partial.empty()) {
        std::string last;
        last.swap(partial);
        READER_PASS_UP(take_line(last));
    }
    if (!trailer)
        return fail(line, last_line,
                    line == 0 ? "the program is empty" : "the program ends without %: it is cut short");
    READER_PASS_UP(name_subroutines());
    READER_PASS_UP(replay());
    // Close the spans still open.
    for (std::size_t i = 0; i < SPECIAL_COUNT; ++i)
        if (span_open[i]) {
            out.on_special(spans[i]);
            span_open[i] = false;
        }
    for (const auto &range : sub_kept) {
        subroutine s;
        s.first_block = kept_at(range.first).n;
        s.last_block = kept_at(range.second).n;
        s.first_line = kept_at(range.first).line;
        s.last_line = kept_at(range.second).line;
        out.on_subroutine(s);
    }
    for (const call_record &r : calls) {
        sub_call c;
        c.x = r.x;
        c.y = r.y;
        c.pitch_x = r.pitch_x;
        c.pitch_y = r.pitch_y;
        c.runs_x = r.runs_x;
        c.runs_y = r.runs_y;
        c.first_block = r.first_block;
        c.last_block = r.last_block;
        c.subroutine = r.subroutine;
        c.in_subroutine = r.in_subroutine;
        c.at = {r.at_block, r.at_line};
        c.order = r.order;
        out.on_call(c);
    }
    program summary;
    summary.unit = opt.unit;
    summary.head = head;
    summary.blocks = blocks;
    summary.lines = static_cast<std::size_t>(line);
    summary.called_blocks = called_blocks;
    summary.has_end = ended;
    summary.has_trailer = trailer;
    out.on_finish(summary);
    return true;
}

// The subroutines that the calls name, each once, found among the kept
// blocks; a call that names blocks which are no subroutine is refused.
bool reader::state::name_subroutines()
{
    // By the kept line a subroutine begins at, the last subroutine that
    // begins there (-1: none).
    std::vector<int> by_first;
    for (std::size_t ci = 0; ci < calls.size(); ++ci) {
        call_record &c = calls[ci];
        if (c.last_block < c.first_block) continue;
        std::size_t first = find_kept(c.first_block), last = find_kept(c.last_block);
        if (first >= kept_size() || last >= kept_size() || first > last)
            return fail(c.at_line, call_text(ci),
                        "G83 names blocks " + std::to_string(c.first_block) + " to " + std::to_string(c.last_block) +
                            ", which are no subroutine");
        if (by_first.empty()) by_first.assign(kept_size(), -1);
        const int found = by_first[first];
        // The same last line is the same last block.
        if (found >= 0 && sub_kept[static_cast<std::size_t>(found)].second == last) {
            c.subroutine = found;
            continue;
        }
        c.subroutine = static_cast<int>(sub_kept.size());
        by_first[first] = c.subroutine;
        sub_kept.emplace_back(first, last);
    }
    return true;
}

// ---- the interface ----

reader::reader(sink &out, const options &opt) : s_(new state(out, opt)) {}
reader::~reader() = default;

bool reader::feed(std::string_view text)
{
    state &s = *s_;
    if (s.failed) return false;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view piece = text.substr(0, nl);
        if (s.partial.size() + piece.size() > MAX_LINE)
            return s.fail(s.line + 1, std::string_view(s.partial).substr(0, 80),
                          "line longer than " + std::to_string(MAX_LINE) + " characters");
        if (nl == std::string_view::npos) {
            s.partial.append(piece.data(), piece.size());
            return true;
        }
        std::string_view whole = piece;
        if (!s.partial.empty()) {
            s.partial.append(piece.data(), piece.size());
            whole = s.partial;
        }
        if (!whole.empty() && whole.back() == '\r') whole.remove_suffix(1);
        if (whole.find('\r') != std::string_view::npos || whole.find('\0') != std::string_view::npos)
            return s.fail(s.line + 1, whole, "a control character inside a line");
        bool ok = s.take_line(whole);
        s.partial.clear();
        READER_PASS_UP(ok);
        text.remove_prefix(nl + 1);
    }
    return true;
}

bool reader::finish() { return s_->finish(); }

bool reader::failed() const { return s_->failed; }
const error &reader::failure() const { return s_->why; }

// ---- collector ----

void collector::on_header(const header &h) { result.head = h; }
void collector::on_tool(const tool_entry &t) { result.tools.push_back(t); }
void collector::on_hit(const hit &h) { result.hits.push_back(h); }
void collector::on_path(const path &p) { result.paths.push_back(p); }
void collector::on_move(const move &m) { result.moves.push_back(m); }
void collector::on_event(const event &e) { result.events.push_back(e); }
void collector::on_special(const special_span &s) { result.specials.push_back(s); }
void collector::on_functions(const function_state &f) { result.functions.push_back(f); }
void collector::on_call(const sub_call &c) { result.calls.push_back(c); }
void collector::on_subroutine(const subroutine &s) { result.subroutines.push_back(s); }
void collector::on_finish(const program &summary)
{
    result.unit = summary.unit;
    result.head = summary.head;
    result.blocks = summary.blocks;
    result.lines = summary.lines;
    result.called_blocks = summary.called_blocks;
    result.has_end = summary.has_end;
    result.has_trailer = summary.has_trailer;
}

bool read_program(std::string_view text, program &out, error &why, const options &opt)
{
    collector c;
    reader r(c, opt);
    if (!r.feed(text) || !r.finish()) {
        // On failure `out` is left as it was.
        why = r.failure();
        return false;
    }
    out = std::move(c.result);
    return true;
}

namespace {

// What the words of a text say of its units, line by line.
struct units_scan {
    units_reading result;
    bool decided = false;
    std::string inch_only, mm_only;   // the first word that reads only so
    std::string words;   // a hand-edited line's, as the control reads it

    static std::string at(char letter, std::string_view value, int line)
    {
        return std::string(1, letter) + std::string(value) + " on line " + std::to_string(line);
    }
    void note(press::reads_as r, char letter, std::string_view value, int line, const char *as_inch, const char *as_mm)
    {
        if (r == press::READS_INCH_ONLY && inch_only.empty()) inch_only = at(letter, value, line) + as_inch;
        else if (r == press::READS_MM_ONLY && mm_only.empty()) mm_only = at(letter, value, line) + as_mm;
    }

    // One word: a letter and its number, as written. Its value is read only
    // where it may still tell something.
    void word(int g, bool sheet, bool tool, int f_code, char letter, std::string_view value, int line, double &largest,
              std::string &largest_word)
    {
        std::size_t point = value.find('.');
        if (point != std::string_view::npos && value.size() - point - 1 == 3 &&
            !(tool && (letter == 'G' || (letter == 'A' && f_code == press::F_SPECIAL)))) {
            double v = 0;
            if (!parse_number(value, v, false)) return;
            result.unit = units::inch;
            result.told = true;
            result.because = at(letter, value, line) + " has three decimals, as inch programs write lengths";
            decided = true;
            return;
        }
        bool size = (sheet && (letter == 'X' || letter == 'Y')) ||
            (tool && (letter == 'A' || letter == 'B') && f_code != press::F_SPECIAL && f_code != 0);
        // Positions and feeds tell from 200 on: three digits before the point.
        std::size_t whole = point == std::string_view::npos ? value.size() : point;
        bool large = whole - (!value.empty() && value[0] == '-' ? 1 : 0) >= 3;
        bool position = !size && large && g >= 0 && (letter == 'X' || letter == 'Y') && mm_only.empty();
        bool feed = !size && large && g >= 0 && letter == 'F' && g != 161 && g != 162 && inch_only.empty();
        double v = 0;
        if (!(size || position || feed) || !parse_number(value, v, false)) return;
        if (size && std::fabs(v) > largest) {
            largest = std::fabs(v);
            largest_word = std::string(1, letter) + std::string(value);
        } else if (position) {
            note(press::position_reads_as(v), letter, value, line, "", " is farther than any position in inches");
        } else if (feed) {
            note(press::feed_reads_as(v), letter, value, line, " is faster than any feed in m/min", "");
        }
    }

    // The words after a line's first word, each with the blank before it
    // (" X1 Y2"): false for a line edited by hand, which is cleaned first.
    template <class F> static bool each_plain_word(std::string_view rest, F &&f)
    {
        const char *p = rest.data(), *end = p + rest.size();
        while (p < end) {
            if (*p != ' ') return false;
            const char *w = ++p;
            while (p < end && *p != ' ') {
                if (*p == '(' || *p == '\t') return false;
                ++p;
            }
            if (p == w) return false;
            f(std::string_view(w, static_cast<std::size_t>(p - w)));
        }
        return true;
    }

    void scan_line(std::string_view text, int line)
    {
        while (!text.empty() && is_blank(text.front()))
            text.remove_prefix(1);
        if (text.size() < 2) return;
        bool block = text[0] == 'N', tool = text[0] == 'T';
        bool sheet = text[0] == 'O' && is_digit(text[1]);
        if (!block && !tool && !sheet) return;
        std::size_t end = 0;
        while (end < text.size() && !is_blank(text[end]) && text[end] != '(')
            ++end;
        std::string_view rest = text.substr(end);
        int g = -1, f_code = 0;
        double largest = 0;
        std::string largest_word;
        // In the dialect's order: a block's G word first, a tool table
        // line's F word before its A and B.
        auto each = [&](std::string_view w) {
            std::int64_t code = 0;
            if (decided || g == -2 || w[0] < 'A' || w[0] > 'Z') return;
            if (block && g == -1)
                g = w[0] == 'G' && parse_integer(w.substr(1), code) && code >= 0 ? static_cast<int>(code) : -2;
            else if (tool && w[0] == 'F' && parse_integer(w.substr(1), code)) f_code = static_cast<int>(code);
            else word(g, sheet, tool, f_code, w[0], w.substr(1), line, largest, largest_word);
        };
        if (!each_plain_word(rest, each)) {
            hand_edit ignored;
            if (!clean_words(rest, words, ignored)) return;
            g = -1;
            f_code = 0;
            largest = 0;
            largest_word.clear();
            each_plain_word(words, each);
        }
        if (decided || largest_word.empty()) return;
        if (sheet)
            note(press::sheet_reads_as(largest), largest_word[0], std::string_view(largest_word).substr(1), line,
                 ": no sheet in mm is so small", ": no sheet in inches is so large");
        else
            note(press::punch_reads_as(largest), largest_word[0], std::string_view(largest_word).substr(1), line,
                 ": no punch in mm is so small", ": no punch in inches is so large");
    }

    void finish()
    {
        if (decided) return;
        if (!inch_only.empty() && mm_only.empty()) {
            result = {units::inch, true, inch_only};
        } else if (!mm_only.empty() && inch_only.empty()) {
            result = {units::mm, true, mm_only};
        } else if (!mm_only.empty()) {
            result = {units::mm, false, mm_only + ", but " + inch_only};
        } else {
            result = {units::mm, false, "no word has three decimals, and every number reads as mm and as inch alike"};
        }
    }
};

}

struct units_reader::state {
    units_scan scan;
    int line = 0;
    bool closed = false;   // past the closing %
};

units_reader::units_reader() : s_(new state) {}
units_reader::~units_reader() = default;

bool units_reader::feed(std::string_view text)
{
    state &s = *s_;
    while (!text.empty() && !s.scan.decided && !s.closed) {
        std::size_t nl = text.find('\n');
        std::string_view l = text.substr(0, nl);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        ++s.line;
        if (l == "%") {
            s.closed = true;
            break;
        }
        s.scan.scan_line(l, s.line);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    }
    return !s.scan.decided && !s.closed;
}

units_reading units_reader::finish()
{
    s_->scan.finish();
    return s_->scan.result;
}

units_reading read_units(std::string_view text)
{
    units_reader reading;
    reading.feed(text);
    return reading.finish();
}

units guess_units(std::string_view text) { return read_units(text).unit; }

}
