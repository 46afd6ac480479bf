#include "reader/program.h"

#include "diagnostics/report.h"
#include "machine/units.h"

#include <charconv>
#include <cmath>
#include <system_error>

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

namespace {

// A plain word may read nan: the same as another nan.
bool same(double a, double b) { return a == b || (a != a && b != b); }

}

bool function_state::operator==(const function_state &o) const
{
    if (on != o.on || qu_started != o.qu_started || !same(qu_start_i, o.qu_start_i)) return false;
    for (int i = 0; i < SPECIAL_COUNT; ++i) {
        if (code[i] != o.code[i]) return false;
        for (int k = 0; k < 3; ++k)
            if (!same(values[i][k], o.values[i][k])) return false;
    }
    return true;
}

const tool_entry *program::find_tool(int station) const
{
    // The last line of a station counts, as the control reads them in order.
    const tool_entry *found = nullptr;
    for (const tool_entry &t : tools)
        if (t.station == station) found = &t;
    return found;
}

std::string what_of(const error &e) { return e.text.empty() ? e.what : e.what + ": " + e.text; }

std::string describe(const std::string &file, const error &e)
{
    return diagnostics::placed({file, e.line, 0, {}}, what_of(e));
}

std::string number_text(double v, int decimals)
{
    if (!std::isfinite(v)) return std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf";
    char buf[400];
    if (decimals >= 0) {
        vendra::machine::number_text(buf, sizeof buf, v, decimals);
        return buf;
    }
    // Any shortest form fits in far less; only what was written is taken.
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v == 0 ? 0.0 : v);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

}
