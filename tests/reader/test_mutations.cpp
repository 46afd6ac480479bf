// Programs altered one way each against their nests: every alteration that
// changes what the press does must be reported by the round trip, and none
// that does not. What the press does is told apart by the program read
// back before and after the alteration (press.h), compared as sets, exact:
// the hits and paths with their looks and frames, the sheet events in
// order, the header and tool table. A program that no longer reads back is
// reported by its refusal.
#include "fuzz/nest_generator.h"
#include "nest/checks.h"
#include "nest/nest.h"
#include "reader/reader.h"
#include "readback/press.h"
#include "readback/roundtrip.h"
#include "tests/reader/posting.h"
#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace vendra;

namespace fs = std::filesystem;

namespace {

using posting::options_for;

// ---- what the press does, exactly ----

long long q(double v) { return std::isfinite(v) ? std::llround(v * 1e6) : 0x7fffffffffffffffLL; }

struct exact_press {
    std::vector<std::vector<long long>> punches;   // sorted
    std::vector<std::pair<int, long long>> events;
    std::vector<std::string> head;

    bool operator==(const exact_press &o) const { return punches == o.punches && events == o.events && head == o.head; }
};

exact_press exact(const readback::made &m, const readback::look_table &looks)
{
    exact_press e;
    for (const readback::punch &p : m.does.punches) {
        std::vector<long long> r{p.look, p.frame, q(p.x), q(p.y)};
        if (looks[p.look].is_path) {
            const readback::path_shape &s = *m.shape_of(p);
            for (double v : {s.x1, s.y1, s.cx, s.cy, s.radius, s.sweep})
                r.push_back(q(v));
            r.push_back(static_cast<long long>(s.kind));
        }
        e.punches.push_back(std::move(r));
    }
    std::sort(e.punches.begin(), e.punches.end());
    for (const readback::sheet_event &ev : m.does.events)
        e.events.emplace_back(static_cast<int>(ev.kind), q(ev.value));
    const readback::press_header &h = m.does.head;
    char line[512];
    std::snprintf(line, sizeof line, "%d %lld %d %d %d %d %lld %lld %lld %lld", h.has_number,
                  static_cast<long long>(h.number), h.has_name, h.has_long_name, h.has_material, h.has_sheet,
                  static_cast<long long>(h.sheet_number), q(h.size_x), q(h.size_y), q(h.thickness));
    e.head = {line, h.name, h.long_name, h.material};
    for (double c : h.clamps)
        e.head.push_back(std::to_string(q(c)));
    for (const readback::tool_line &t : h.tools) {
        std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d %lld %lld %lld %lld", t.station, t.s, t.k, t.f_code,
                      t.has_a, t.has_b, t.has_g, q(t.a), q(t.b), q(t.g), q(t.h));
        e.head.push_back(line);
    }
    return e;
}

// ---- the alterations ----

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string text_of(const std::vector<std::string> &lines)
{
    std::string t;
    for (const std::string &l : lines)
        t += l + "\r\n";
    return t;
}

bool is_block(const std::string &l) { return !l.empty() && l[0] == 'N'; }

// The words of a block after its N word: " G02", " X10", ...
std::vector<std::string> words_of(const std::string &l)
{
    std::vector<std::string> w;
    std::size_t at = l.find(' ');
    while (at != std::string::npos) {
        std::size_t next = l.find(' ', at + 1);
        w.push_back(l.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return w;
}

std::string number_of(const std::string &head, const std::vector<std::string> &words)
{
    std::string s = head;
    for (const std::string &w : words)
        s += w;
    return s;
}

// The G code of a block, -1 for text.
int g_of(const std::string &l)
{
    std::vector<std::string> w = words_of(l);
    if (w.empty() || w[0].size() < 3 || w[0][1] != 'G') return -1;
    return std::atoi(w[0].c_str() + 2);
}

struct alteration {
    std::string kind;
    int line = 0;   // from 1
    std::string before, after;
    std::vector<std::string> lines;
};

std::string changed_number(const std::string &value, char letter)
{
    // Integers by one, angles by 45, lengths and values by a tenth and 1.5
    // more: far past the rounding of any word, also along a row of hits.
    if (letter == 'T' || letter == 'H' || letter == 'K' || letter == 'V' || letter == 'W' || letter == 'S')
        return std::to_string(std::atoll(value.c_str()) + 1);
    double was = std::atof(value.c_str());
    double v = letter == 'C' || letter == 'A' ? was + 45 : was + 1.5 + std::fabs(was) * 0.1;
    return reader::number_text(v, 3);
}

std::vector<alteration> alterations(const std::string &program)
{
    std::vector<std::string> lines = lines_of(program);
    std::vector<alteration> out;
    auto add = [&](const std::string &kind, std::size_t i, std::vector<std::string> changed) {
        alteration a;
        a.kind = kind;
        a.line = static_cast<int>(i + 1);
        a.before = lines[i];
        a.after = i < changed.size() ? changed[i] : std::string("(deleted)");
        a.lines = std::move(changed);
        out.push_back(std::move(a));
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &l = lines[i];
        bool block = is_block(l);
        int g = block ? g_of(l) : -1;
        std::vector<std::string> words = words_of(l);
        std::string head = l.substr(0, l.find(' '));
        if (block) {
            std::vector<std::string> v = lines;
            v.erase(v.begin() + static_cast<long>(i));
            add("a block deleted", i, v);
            v = lines;
            v.insert(v.begin() + static_cast<long>(i), l);
            add("a block duplicated", i, v);
            bool function = g == 30 || g == 31 || g == 140 || g == 141 || g == 32 || g == 33 || g == 34 || g == 35 ||
                g == 36 || g == 97 || g == 98 || g == 130 || g == 131 || g == 132;
            if (function) {
                v = lines;
                v.erase(v.begin() + static_cast<long>(i));
                add("a function block deleted", i, v);
            }
            if (g == 5 && i + 1 < lines.size() && g_of(lines[i + 1]) == 0) {
                v = lines;
                v.erase(v.begin() + static_cast<long>(i), v.begin() + static_cast<long>(i) + 2);
                add("a flip or turn removed", i, v);
            }
        }
        // A word moved to the end of its block, and into the next block that
        // lacks its letter.
        if (block && g >= 0 && words.size() >= 3) {
            std::vector<std::string> w = words;
            std::string moved = w[1];
            w.erase(w.begin() + 1);
            w.push_back(moved);
            std::vector<std::string> v = lines;
            v[i] = number_of(head, w);
            add("a word moved within its block", i, v);
            if (i + 1 < lines.size() && is_block(lines[i + 1]) && g_of(lines[i + 1]) >= 0 &&
                lines[i + 1].find(" " + std::string(1, moved[1])) == std::string::npos) {
                v = lines;
                w = words;
                w.erase(w.begin() + 1);
                v[i] = number_of(head, w);
                v[i + 1] += moved;
                add("a word moved to the next block", i, v);
            }
        }
        // A word changed: T, C, H, K, I, J, V, W; a G10's X; a nibbling C.
        for (std::size_t k = block ? 1 : 0; k < words.size(); ++k) {
            char letter = words[k].size() > 1 ? words[k][1] : 0;
            std::string kind;
            if (std::string("TCHKIJVW").find(letter) != std::string::npos && letter != 0)
                kind = std::string("a ") + letter + " word changed";
            if (g == 10 && letter == 'X') kind = "a G10 value changed";
            if ((g == 80 || g == 81) && letter == 'C') kind = "a nibbling C changed";
            if (kind.empty() || (!block && letter == 'T' && k == 0)) continue;
            std::vector<std::string> w = words;
            w[k] = " " + std::string(1, letter) + changed_number(words[k].substr(2), letter);
            std::vector<std::string> v = lines;
            v[i] = block ? number_of(head, w) : l.substr(0, l.find(' ')) + number_of("", w);
            add(kind, i, v);
        }
        if ((g == 80 || g == 81) && l.find(" C") == std::string::npos) {
            std::vector<std::string> v = lines;
            v[i] += " C90";
            add("a nibbling C changed", i, v);
        }
    }
    return out;
}

// ---- the programs ----

struct subject {
    std::string name;
    nest::nest n;
    std::string program;
};

bool posts_and_reads_back(subject &s)
{
    posting::posted run = posting::post(s.n);
    if (!run.ran) return false;
    s.program = run.program;
    reader::program p;
    reader::error e;
    if (!reader::read_program(s.program, p, e, options_for(s.n))) return false;
    readback::round_trip trip;
    std::string why;
    return readback::compare(s.n, p, trip, why) && readback::faults(trip.differences) == 0;
}

std::vector<subject> subjects()
{
    std::vector<subject> out;
    for (const char *name : {"bracket", "cover_14030", "inch_plate", "grid_14020", "subroutines", "flip_reposition"}) {
        subject s;
        s.name = name;
        nest::refusal why;
        if (nest::read_nest(support::slurp(fs::path(VENDRA_SOURCE_DIR) / "examples" / (std::string(name) + ".json")),
                            s.n, why) &&
            posts_and_reads_back(s))
            out.push_back(std::move(s));
    }
    // Generated nests, small enough to alter line by line: those with a
    // dialect warning and those without an end among them.
    std::mt19937 random(7031);
    int warned = 0, endless = 0, plain = 0;
    for (int i = 0; i < 1500 && (warned < 24 || endless < 16 || plain < 32); ++i) {
        std::vector<uint8_t> bytes(64 + random() % 900);
        for (uint8_t &b : bytes)
            b = static_cast<uint8_t>(random());
        fuzz::input in(bytes.data(), bytes.size());
        std::string text = fuzz::generate_nest(in);
        subject s;
        s.name = "generated " + std::to_string(i);
        nest::refusal why;
        if (!nest::read_nest(text, s.n, why) || nest::nest_refusals(s.n, text).total != 0 ||
            nest::nest_hits(s.n) > 2000)
            continue;
        bool has_end = readback::reader_options_of(s.n).expect_end;
        bool has_warning = !nest::dialect_warnings(s.n).empty();
        int &count = !has_end && !s.n.subroutines.empty() ? endless : has_warning ? warned : plain;
        int most = &count == &endless ? 16 : &count == &warned ? 24 : 32;
        if (count >= most || !posts_and_reads_back(s) || s.program.size() > 20000) continue;
        ++count;
        out.push_back(std::move(s));
    }
    return out;
}

TEST(Mutations, EveryAlterationThatChangesWhatThePressDoesIsReportedAndNoOther)
{
    std::vector<subject> all = subjects();
    ASSERT_GT(all.size(), 20u);
    std::mt19937 pick(2027);
    std::map<std::string, std::pair<int, int>> tally;   // kind: (changes, alterations)
    for (const subject &s : all) {
        reader::options opt = options_for(s.n);
        reader::program before;
        reader::error e;
        ASSERT_TRUE(reader::read_program(s.program, before, e, opt));
        readback::round_trip trip;
        std::string why;
        ASSERT_TRUE(readback::compare(s.n, before, trip, why));
        exact_press was = exact(readback::made_of(before, trip.looks), trip.looks);

        // A few of each kind in each program.
        std::map<std::string, std::vector<alteration>> by_kind;
        for (alteration &a : alterations(s.program))
            by_kind[a.kind].push_back(std::move(a));
        for (auto &kv : by_kind) {
            std::vector<alteration> &list = kv.second;
            std::shuffle(list.begin(), list.end(), pick);
            for (std::size_t k = 0; k < list.size() && k < 6; ++k) {
                const alteration &a = list[k];
                reader::program after;
                bool reads = reader::read_program(text_of(a.lines), after, e, opt);
                bool changed = true, reported = true;
                std::string said = reads ? std::string() : "  refused: " + e.what + "\n";
                if (reads) {
                    readback::made m = readback::made_of(after, trip.looks);
                    changed = !(exact(m, trip.looks) == was);
                    std::vector<readback::difference> d = readback::compare(trip.expected, m, trip.looks);
                    reported = readback::faults(d) > 0;
                    said = posting::describe(d);
                }
                std::pair<int, int> &t = tally[a.kind];
                t.first += changed;
                ++t.second;
                EXPECT_EQ(reported, changed)
                    << s.name << ", " << a.kind << " at line " << a.line << ": " << a.before << " -> " << a.after
                    << (changed ? " changes what the press does" : " changes nothing the press does") << "\n"
                    << said;
            }
        }
    }
    for (const auto &kv : tally)
        std::printf("  %-34s %4d of %4d change what the press does\n", kv.first.c_str(), kv.second.first,
                    kv.second.second);
}

}
