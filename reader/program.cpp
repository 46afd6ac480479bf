#include "reader/program.h"

#include <charconv>
#include <cmath>

namespace vendra::reader {

double tool_entry::width() const
{
    switch (shape) {
    case tool_shape::round:
    case tool_shape::square:
    case tool_shape::rectangle:
    case tool_shape::oblong: return a;
    default: return 0;
    }
}

double tool_entry::height() const
{
    switch (shape) {
    case tool_shape::round: return a;
    case tool_shape::square: return has_b ? b : a;
    case tool_shape::rectangle:
    case tool_shape::oblong: return b;
    default: return 0;
    }
}

const char *special_name(special s)
{
    switch (s) {
    case special::f: return "F";
    case special::r: return "R";
    case special::a: return "A";
    case special::b: return "B";
    case special::qu: return "Q/U";
    }
    return "?";
}

const tool_entry *program::find_tool(int station) const
{
    // The last line of a station counts, as the control reads them in order.
    const tool_entry *found = nullptr;
    for (const tool_entry &t : tools)
        if (t.station == station)
            found = &t;
    return found;
}

std::string describe(const std::string &file, const error &e)
{
    std::string s = file;
    if (e.line > 0)
        s += ":" + std::to_string(e.line);
    s += ": " + e.what;
    if (!e.text.empty())
        s += ": " + e.text;
    return s;
}

std::string number_text(double v, int decimals)
{
    if (!std::isfinite(v))
        return std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    return s;
}

}
