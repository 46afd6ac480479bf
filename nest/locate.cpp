#include "nest/locate.h"
#include "nest/text_stream.h"

#include <rapidjson/reader.h>

#include <algorithm>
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

    walker(std::unordered_map<std::string, std::size_t> &w) : wanted(w), left(w.size()) {}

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
    std::vector<std::size_t> order(paths.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
    std::vector<place> out(paths.size());
    int line = 1, column = 1;
    std::size_t walked = 0;
    for (std::size_t i : order) {
        if (offsets[i] == NOT_FOUND) continue;
        std::size_t to = std::min(offsets[i], text.size());
        for (; walked < to; ++walked) {
            if (text[walked] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        out[i].line = line;
        out[i].column = column;
    }
    return out;
}

}
