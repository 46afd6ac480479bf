#include "reader/program.h"

#include "machine/units.h"

#include <cmath>

namespace vendra::reader {

double tool_entry::width() const { return vendra::machine::outline_width(shape, a); }

double tool_entry::height() const { return vendra::machine::outline_height(shape, a, has_b, b); }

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
    vendra::machine::number_text(buf, sizeof buf, v, decimals);
    return buf;
}

}
