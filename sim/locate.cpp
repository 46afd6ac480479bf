#include "sim/locate.h"

#include "sim/json_text.h"

namespace sim {

namespace {

// "body[3].x" -> "body[3]" -> "body" -> "".
std::string parent_of(const std::string &path)
{
    std::size_t cut = path.find_last_of(".[");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

place find(const std::string &text, const text_map &map, std::string path)
{
    place p;
    for (;;) {
        auto it = map.value_at.find(path);
        if (it != map.value_at.end()) {
            line_column(text, it->second, p.line, p.column);
            return p;
        }
        if (path.empty())
            return p;
        path = parent_of(path);
    }
}

}

place locate(const std::string &text, const std::string &path)
{
    return locate_all(text, {path}).front();
}

std::vector<place> locate_all(const std::string &text, const std::vector<std::string> &paths)
{
    // The map of a whole nest costs more than reading it: only for a place asked for.
    if (paths.empty())
        return {};
    text_map map;
    map_text(text, map);
    std::vector<place> out;
    out.reserve(paths.size());
    for (const std::string &p : paths)
        out.push_back(find(text, map, p));
    return out;
}

}
