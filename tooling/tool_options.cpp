// Option letters of the station descriptors and their Q/U parameter group.
// A descriptor is host text inside a fixed-size record: every scan here is
// bounded by the record, and numbers are read without the C library's
// locale-dependent conversions.
#include "tooling/tool_options.h"

#include "host/host_abi.h"
#include "tooling/stations.h"
#include "words/block.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// One station's descriptor: [text, end).
struct descriptor {
    const char *text;
    const char *end;
};

descriptor station_text(int index)
{
    std::size_t length = 0;
    const char *text = station_descriptor(index, &length);
    descriptor d = {text, text + length};
    return d;
}

// First occurrence of an option letter, or null.
const char *find_letter(const descriptor &d, char letter)
{
    return static_cast<const char *>(
        std::memchr(d.text, letter, static_cast<std::size_t>(d.end - d.text)));
}

bool is_last(const descriptor &d, const char *letter) { return letter + 1 == d.end; }

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char *skip_space(const char *p, const char *end)
{
    while (p < end && is_space(*p))
        ++p;
    return p;
}

// White space, optional sign, digits; saturates instead of overflowing.
// Returns where the number ends, or null when there is no digit.
const char *scan_int(const char *p, const char *end, int *value)
{
    p = skip_space(p, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || !is_digit(*p))
        return nullptr;
    const long long cap = static_cast<long long>(INT_MAX) + 1;
    long long v = 0;
    for (; p < end && is_digit(*p); ++p)
        if (v < cap)
            v = v * 10 + (*p - '0');
    if (negative)
        *value = v >= cap ? INT_MIN : static_cast<int>(-v);
    else
        *value = v > INT_MAX ? INT_MAX : static_cast<int>(v);
    return p;
}

// For an unsigned span that std::from_chars found out of range: whether it
// is too large (else too small). Decided by the decimal magnitude of its
// first significant digit.
bool overflows(const char *p, const char *end)
{
    long long magnitude = 0;
    bool significant = false;
    for (; p < end && is_digit(*p); ++p)
        if (significant || *p != '0') {
            significant = true;
            ++magnitude;
        }
    if (p < end && *p == '.')
        for (++p; p < end && is_digit(*p) && !significant; ++p) {
            if (*p == '0')
                --magnitude;
            else
                significant = true;
        }
    while (p < end && (is_digit(*p) || *p == '.'))
        ++p;
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        for (; p < end && is_digit(*p); ++p)
            if (exponent < 1000000000)
                exponent = exponent * 10 + (*p - '0');
        if (negative)
            exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

// White space, optional sign, digits with an optional point and fraction
// (one digit at least), an optional exponent. Null when there is no number.
const char *scan_real(const char *p, const char *end, double *value)
{
    p = skip_space(p, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char *start = p;
    int digits = 0;
    while (p < end && is_digit(*p)) {
        ++p;
        ++digits;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && is_digit(*p)) {
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
        return nullptr;
    // An exponent counts only with a digit behind its letter and sign.
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char *e = p + 1;
        if (e < end && (*e == '+' || *e == '-'))
            ++e;
        if (e < end && is_digit(*e)) {
            while (e < end && is_digit(*e))
                ++e;
            p = e;
        }
    }
    double v = 0.0;
    std::from_chars_result r = std::from_chars(start, p, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        v = overflows(start, p) ? HUGE_VAL : 0.0;
    else if (r.ec != std::errc() || r.ptr != p)
        return nullptr;
    *value = negative ? -v : v;
    return p;
}

// "%lf,%lf,%d,%lf,%lf,%lf" over [p, end): all six or nothing.
bool scan_group(const char *p, const char *end, qu_group *group)
{
    double v[5];
    int k = 0;
    for (int field = 0; field < 6; ++field) {
        if (field > 0) {
            if (p == end || *p != ',')
                return false;
            ++p;
        }
        if (field == 2)
            p = scan_int(p, end, &k);
        else
            p = scan_real(p, end, &v[field < 2 ? field : field - 1]);
        if (!p)
            return false;
    }
    group->qu_v1 = v[0];
    group->qu_v2 = std::fabs(v[1]);
    group->qu_v3 = k;
    group->qu_v4 = v[2];
    group->qu_v5 = v[3];
    group->qu_v6 = v[4];
    return true;
}

// The integer behind a letter; 0 when none follows.
int int_after(const descriptor &d, const char *letter)
{
    int value = 0;
    scan_int(letter + 1, d.end, &value);
    return value;
}

double real_after(const descriptor &d, const char *letter)
{
    double value = 0.0;
    scan_real(letter + 1, d.end, &value);
    return value;
}

int clamp_int(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

// Message 1338; true when the answer asks to stop the search.
bool malformed_group_stops(void)
{
    char text[WORD_TEXT];
    const char *message = cmsg(1338);
    copy_text(text, sizeof text, message ? message : "");
    return pp_wait_for_key(2, text) > 0;
}

enum group_search { GROUP_FOUND, GROUP_NOT_FOUND, GROUP_SEARCH_STOPPED };

// The group search in one record: Q first, then U.
group_search scan_record_groups(const descriptor &d, int *mode, qu_group *group)
{
    static const char letters[2] = {'Q', 'U'};
    for (int i = 0; i < 2; ++i) {
        const char *letter = find_letter(d, letters[i]);
        if (!letter)
            continue;
        qu_group found = qu_group();
        if (scan_group(letter + 1, d.end, &found)) {
            *mode = i + 1;
            *group = found;
            return GROUP_FOUND;
        }
        if (malformed_group_stops())
            return GROUP_SEARCH_STOPPED;
    }
    return GROUP_NOT_FOUND;
}

}

bool read_qu_params(int station, int *mode, qu_group *group)
{
    // 1. Outputs cleared; no table, no group.
    *mode = 0;
    *group = qu_group();
    int count = station_count();
    if (count == 0)
        return false;

    // 2. Q before U within a record, earlier records first.
    for (int i = 0; i < count; ++i) {
        if (!station_matches(i, station))
            continue;
        group_search result = scan_record_groups(station_text(i), mode, group);
        if (result == GROUP_FOUND)
            return true;
        if (result == GROUP_SEARCH_STOPPED)
            return false;
    }
    return false;
}

void tool_qu_mode(int station, int *mode)
{
    *mode = 0;
    int count = station_count();
    for (int i = 0; i < count; ++i) {
        if (!station_matches(i, station))
            continue;
        int found_mode = 0;
        qu_group group;
        if (read_qu_params(station, &found_mode, &group))
            *mode = found_mode;
    }
}

// A group search for the options; mode and group change together only.
static void take_qu_group(int station, tool_options *o)
{
    int mode = 0;
    qu_group group;
    if (read_qu_params(station, &mode, &group)) {
        o->qu_mode = mode;
        o->qu_params = group;
    }
}

void read_tool_options(int station, tool_options *o)
{
    // 1. Starting values.
    *o = tool_options();
    o->a_value = 1;
    o->b_value = 1;

    // 2. Every matching record adds its letters; later values replace.
    int count = station_count();
    for (int i = 0; i < count; ++i) {
        if (!station_matches(i, station))
            continue;
        descriptor d = station_text(i);
        const char *p;

        // 2.1 F function and its variant.
        if (find_letter(d, 'F'))
            o->f_seen = true;
        if (find_letter(d, 'L'))
            o->l_seen = true;

        // 2.2 H and K of the F function.
        if ((p = find_letter(d, 'H')) != nullptr) {
            o->h_value = is_last(d, p) ? 0 : clamp_int(int_after(d, p), 0, 1);
        }
        if ((p = find_letter(d, 'K')) != nullptr) {
            o->k_value = is_last(d, p) ? 0 : clamp_int(int_after(d, p), 0, 9);
        }

        // 2.3 R selector: a requested R function always has 1 to 3.
        if ((p = find_letter(d, 'R')) != nullptr) {
            o->r_seen = true;
            if (!is_last(d, p))
                o->r_value = int_after(d, p);
            o->r_value = clamp_int(o->r_value, 1, 3);
        }

        // 2.4 I value, held to -1.5 .. 10.0 with the machine's tolerance.
        if ((p = find_letter(d, 'I')) != nullptr) {
            o->i_value = is_last(d, p) ? 0.0 : real_after(d, p);
            if (!(o->i_value + 1.5 > -0.000001))
                o->i_value = -1.5;
            if (!(o->i_value - 10.0 < 0.000001))
                o->i_value = 10.0;
        }

        // 2.5 A and B values, at least 1.
        if ((p = find_letter(d, 'A')) != nullptr) {
            o->a_seen = true;
            if (!is_last(d, p))
                o->a_value = int_after(d, p);
            if (o->a_value <= 0)
                o->a_value = 1;
        }
        if ((p = find_letter(d, 'B')) != nullptr) {
            o->b_seen = true;
            if (!is_last(d, p))
                o->b_value = int_after(d, p);
            if (o->b_value <= 0)
                o->b_value = 1;
        }

        // 2.6 Q, then U: each asks for the station's group search.
        if (find_letter(d, 'Q'))
            take_qu_group(station, o);
        if (find_letter(d, 'U'))
            take_qu_group(station, o);
    }
}
