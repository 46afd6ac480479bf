#include "nest/locate.h"
#include "nest/text_stream.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace vendra::nest {

namespace {

const std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

// "body[3].x" -> "body[3]" -> "body" -> "".
std::string parent_of(const std::string &path)
{
    std::size_t cut = path.find_last_of(".[");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// One walk of the text with the path of the value at hand built as it goes
// (nothing kept but the places asked for), ended once every one is found.
struct walker : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, walker> {
    std::unordered_map<std::string, std::size_t> &wanted;
    std::size_t left;   // wanted places not found yet
    text_stream *in = nullptr;
    std::size_t base = 0;
    std::string path;
    struct level {
        bool object;
        std::size_t length;   // of the path without this level's part
        std::size_t items;
    };
    std::vector<level> levels;
    std::string key;

    walker(std::unordered_map<std::string, std::size_t> &w, std::string at = std::string())
        : wanted(w), left(w.size()), path(std::move(at))
    {
    }

    // The path of the value that begins now, and whether the walk goes on.
    bool arrive(std::size_t at)
    {
        if (!levels.empty()) {
            level &l = levels.back();
            path.resize(l.length);
            if (l.object) {
                if (!path.empty()) path += '.';
                path += key;
            } else {
                path += '[';
                path += std::to_string(l.items++);
                path += ']';
            }
        }
        auto it = wanted.find(path);
        if (it != wanted.end() && it->second == NOT_FOUND) {
            it->second = at;
            --left;
        }
        return left > 0;
    }
    std::size_t tell() const { return base + in->Tell(); }

    bool open(bool object)
    {
        if (!arrive(tell())) return false;
        levels.push_back({object, path.size(), 0});
        return true;
    }
    bool close()
    {
        levels.pop_back();
        return true;
    }

    bool Null() { return arrive(tell() - 4); }
    bool Bool(bool b) { return arrive(tell() - (b ? 4 : 5)); }
    bool RawNumber(const char *, rapidjson::SizeType, bool) { return arrive(tell()); }
    bool String(const char *, rapidjson::SizeType, bool) { return arrive(tell()); }
    bool Key(const char *s, rapidjson::SizeType length, bool)
    {
        key.assign(s, length);
        return true;
    }
    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }
};

// The newlines in [from, to): eight bytes at a time.
std::size_t newlines(const char *from, const char *to)
{
    std::size_t count = 0;
    const std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull, lows = 0x7f7f7f7f7f7f7f7full;
    for (; to - from >= 8; from += 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        std::uint64_t t = word ^ (ones * '\n');
        // A byte's high bit set where the byte of t is zero, exactly.
        std::uint64_t zero = ~(((t & lows) + lows) | t) & highs;
        count += static_cast<std::size_t>(__builtin_popcountll(zero));
    }
    for (; from < to; ++from)
        count += *from == '\n';
    return count;
}

// Line and column (from 1, columns in bytes) of each offset; NOT_FOUND
// gives line 0. One pass over the text up to the last of them.
std::vector<place> lines_and_columns(std::string_view text, const std::vector<std::size_t> &offsets)
{
    std::vector<std::size_t> order(offsets.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
    std::vector<place> out(offsets.size());
    std::size_t line = 1, walked = 0, line_start = 0;
    for (std::size_t i : order) {
        if (offsets[i] == NOT_FOUND) continue;
        std::size_t to = std::min(offsets[i], text.size());
        line += newlines(text.data() + walked, text.data() + to);
        walked = to;
        std::size_t last = text.substr(0, to).rfind('\n');
        line_start = last == std::string_view::npos ? 0 : last + 1;
        out[i].line = static_cast<int>(line);
        out[i].column = static_cast<int>(to - line_start + 1);
    }
    return out;
}

}

place locate(std::string_view text, const std::string &path) { return locate_all(text, {path}).front(); }

std::vector<place> locate_all(std::string_view text, const std::vector<std::string> &paths)
{
    if (paths.empty()) return {};
    // 1. Every path asked for and every path that encloses one.
    std::unordered_map<std::string, std::size_t> wanted;
    for (std::string p : paths)
        for (;;) {
            if (!wanted.emplace(p, NOT_FOUND).second || p.empty()) break;
            p = parent_of(p);
        }

    // 2. One walk, as far as the text is JSON.
    walker w(wanted);
    std::size_t base = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    text_stream in(text.substr(base));
    w.in = &in;
    w.base = base;
    rapidjson::Reader parser;
    parser.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag>(in, w);

    // 3. Each path at its own place or its nearest enclosing one; lines and
    // columns in one pass over the text, in the order of the places.
    std::vector<std::size_t> offsets;
    for (std::string p : paths) {
        std::size_t at = NOT_FOUND;
        for (;;) {
            auto it = wanted.find(p);
            if (it != wanted.end() && it->second != NOT_FOUND) {
                at = it->second;
                break;
            }
            if (p.empty()) break;
            p = parent_of(p);
        }
        offsets.push_back(at);
    }
    return lines_and_columns(text, offsets);
}

namespace {

// "tools[12].dims" -> the number in brackets at `at` ("12"), `at` moved past "]".
bool index_at(const std::string &path, std::size_t &at, std::size_t &index)
{
    if (at >= path.size() || path[at] != '[') return false;
    std::size_t i = at + 1, value = 0;
    for (; i < path.size() && path[i] >= '0' && path[i] <= '9'; ++i)
        value = value * 10 + static_cast<std::size_t>(path[i] - '0');
    if (i == at + 1 || i >= path.size() || path[i] != ']') return false;
    at = i + 1;
    index = value;
    return true;
}

// The list items that a path lies in, innermost first: its list, the
// item's number and the list's own path.
struct list_item {
    std::uint32_t list;
    std::size_t index;
    std::string list_path;
};

std::vector<list_item> items_of(const std::string &path)
{
    static const char *const lists[] = {"tools", "stations", "turret", "body", "subroutines"};
    std::vector<list_item> out;
    std::size_t end = path.find_first_of(".[");
    std::string top = path.substr(0, end);
    for (std::uint32_t l = 0; l < 5; ++l) {
        std::size_t at = end, index = 0;
        if (top != lists[l] || !index_at(path, at, index)) continue;
        out.push_back({l, index, top});
        std::size_t inner = 0;
        if (l == text_places::SUBROUTINES && path.compare(at, 5, ".body") == 0 && (at += 5, index_at(path, at, inner)))
            out.insert(out.begin(),
                       {static_cast<std::uint32_t>(text_places::SUBROUTINE_BODY + index), inner,
                        top + "[" + std::to_string(index) + "].body"});
    }
    return out;
}

bool encloses(const std::string &outer, const std::string &path)
{
    return outer.empty() ||
        (path.compare(0, outer.size(), outer) == 0 &&
         (path.size() == outer.size() || path[outer.size()] == '.' || path[outer.size()] == '['));
}

// One value of the text at `at`, read as the value at `base`: the places of
// `wanted` in it noted. Answers where it ends, NOT_FOUND where the walk
// stopped (all found, or no JSON).
std::size_t walk_value(std::string_view text, std::size_t at, const std::string &base,
                       std::unordered_map<std::string, std::size_t> &wanted)
{
    walker w(wanted, base);
    text_stream in(text.substr(at));
    w.in = &in;
    w.base = at;
    rapidjson::Reader parser;
    rapidjson::ParseResult r = parser.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag |
                                            rapidjson::kParseStopWhenDoneFlag>(in, w);
    return r.IsError() ? NOT_FOUND : at + in.Tell();
}

// The items of a list from item `first` at `at` up to item `last`, each
// read as list_path[i].
void walk_items(std::string_view text, std::size_t at, const std::string &list_path, std::size_t first,
                std::size_t last, std::unordered_map<std::string, std::size_t> &wanted)
{
    for (std::size_t i = first; i <= last; ++i) {
        std::size_t end = walk_value(text, at, list_path + "[" + std::to_string(i) + "]", wanted);
        if (end == NOT_FOUND || i == last) return;
        at = text.find_first_not_of(" \t\r\n", end);
        if (at == std::string_view::npos || text[at] != ',') return;
        at = text.find_first_not_of(" \t\r\n", at + 1);
        if (at == std::string_view::npos) return;
    }
}

// The place of `path` from the noted places, NOT_FOUND where they do not
// lead to it or to a value that encloses it within the walk.
std::size_t noted_place(std::string_view text, const text_places &known, const std::vector<text_places::item> &sorted,
                        const std::string &path)
{
    std::unordered_map<std::string, std::size_t> wanted;
    auto want_down_to = [&](const std::string &outer) {
        for (std::string p = path;; p = parent_of(p)) {
            wanted.emplace(p, NOT_FOUND);
            if (p.size() <= outer.size()) break;
        }
    };
    auto best = [&](const std::string &outer) {
        for (std::string p = path;; p = parent_of(p)) {
            auto it = wanted.find(p);
            if (it != wanted.end() && it->second != NOT_FOUND) return it->second;
            if (p.size() <= outer.size()) return NOT_FOUND;
        }
    };
    for (const list_item &li : items_of(path)) {
        auto after =
            std::upper_bound(sorted.begin(), sorted.end(), li, [](const list_item &a, const text_places::item &b) {
                return a.list != b.list ? a.list < b.list : a.index < b.index;
            });
        if (after == sorted.begin() || (after - 1)->list != li.list) continue;
        const text_places::item &from = *(after - 1);
        std::string item = li.list_path + "[" + std::to_string(li.index) + "]";
        want_down_to(item);
        walk_items(text, from.at, li.list_path, from.index, li.index, wanted);
        return best(item);
    }
    const text_places::member *outer = nullptr;
    for (const text_places::member &m : known.members)
        if (encloses(m.path, path) && (!outer || m.path.size() > outer->path.size())) outer = &m;
    if (!outer) return NOT_FOUND;
    // No member of the text encloses it: the whole nest does.
    if (outer->path.empty()) return outer->at;
    want_down_to(outer->path);
    walk_value(text, outer->at, outer->path, wanted);
    return best(outer->path);
}

}

std::vector<place> locate_all(std::string_view text, const text_places &known, const std::vector<std::string> &paths)
{
    if (!known.noted || text.size() < known.walk_below) return locate_all(text, paths);
    std::vector<text_places::item> sorted = known.items;
    std::sort(sorted.begin(), sorted.end(), [](const text_places::item &a, const text_places::item &b) {
        return a.list != b.list ? a.list < b.list : a.index < b.index;
    });
    std::vector<std::size_t> offsets;
    std::vector<std::string> rest;
    std::vector<std::size_t> rest_at;
    for (const std::string &p : paths) {
        offsets.push_back(noted_place(text, known, sorted, p));
        if (offsets.back() == NOT_FOUND) {
            rest.push_back(p);
            rest_at.push_back(offsets.size() - 1);
        }
    }
    std::vector<place> out = lines_and_columns(text, offsets);
    if (!rest.empty()) {
        std::vector<place> walked = locate_all(text, rest);
        for (std::size_t i = 0; i < rest.size(); ++i)
            out[rest_at[i]] = walked[i];
    }
    return out;
}

}
