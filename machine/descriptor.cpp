// The descriptor's grammar. A descriptor is host text inside a fixed-size
// record: every scan is bounded by the end it is given.
#include "machine/descriptor.h"

#include "machine/units.h"
#include "machine/variants.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace vendra::machine {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char *skip_space(const char *p, const char *end)
{
    while (p < end && is_space(*p))
        ++p;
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
            if (*p == '0') --magnitude;
            else significant = true;
        }
    while (p < end && (is_digit(*p) || *p == '.'))
        ++p;
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
        for (; p < end && is_digit(*p); ++p)
            if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

// The integer behind a letter; 0 when none follows.
int int_after(const char *letter, const char *end)
{
    int value = 0;
    scan_int(letter + 1, end, &value);
    return value;
}

double real_after(const char *letter, const char *end)
{
    double value = 0.0;
    scan_real(letter + 1, end, &value);
    return value;
}

int clamp_int(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}

const char *option_letters(int variant) { return has_special_functions(variant) ? OPTION_LETTERS : GROUP_LETTERS; }

const char *find_option(const char *text, std::size_t length, char letter)
{
    return static_cast<const char *>(std::memchr(text, letter, length));
}

const char *scan_int(const char *p, const char *end, int *value)
{
    p = skip_space(p, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || !is_digit(*p)) return nullptr;
    const long long cap = static_cast<long long>(INT_MAX) + 1;
    long long v = 0;
    for (; p < end && is_digit(*p); ++p)
        if (v < cap) v = v * 10 + (*p - '0');
    if (negative) *value = v >= cap ? INT_MIN : static_cast<int>(-v);
    else *value = v > INT_MAX ? INT_MAX : static_cast<int>(v);
    return p;
}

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
    if (digits == 0) return nullptr;
    // An exponent counts only with a digit behind its letter and sign.
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char *e = p + 1;
        if (e < end && (*e == '+' || *e == '-')) ++e;
        if (e < end && is_digit(*e)) {
            while (e < end && is_digit(*e))
                ++e;
            p = e;
        }
    }
    double v = 0.0;
    std::from_chars_result r = std::from_chars(start, p, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) v = overflows(start, p) ? HUGE_VAL : 0.0;
    else if (r.ec != std::errc() || r.ptr != p) return nullptr;
    *value = negative ? -v : v;
    return p;
}

bool scan_group(const char *p, const char *end, qu_group *group)
{
    double v[5];
    int k = 0;
    for (int field = 0; field < 6; ++field) {
        if (field > 0) {
            if (p == end || *p != ',') return false;
            ++p;
        }
        if (field == 2) p = scan_int(p, end, &k);
        else p = scan_real(p, end, &v[field < 2 ? field : field - 1]);
        if (!p) return false;
    }
    group->qu_v1 = v[0];
    group->qu_v2 = std::fabs(v[1]);
    group->qu_v3 = k;
    group->qu_v4 = v[2];
    group->qu_v5 = v[3];
    group->qu_v6 = v[4];
    return true;
}

group_result record_group(const char *text, std::size_t length, char letter, qu_group *group)
{
    const char *at = find_option(text, length, letter);
    if (!at) return GROUP_ABSENT;
    return scan_group(at + 1, text + length, group) ? GROUP_READ : GROUP_MALFORMED;
}

void start_tool_options(tool_options *o)
{
    *o = tool_options();
    o->a_value = 1;
    o->b_value = 1;
}

void read_record_options(const char *text, std::size_t length, record_options *r)
{
    const char *end = text + length;
    const char *p;
    *r = record_options();

    // F function and its variant.
    r->f = find_option(text, length, 'F') != nullptr;
    r->l = find_option(text, length, 'L') != nullptr;

    // H and K of the F function; a letter that ends the text gives 0.
    if ((p = find_option(text, length, 'H')) != nullptr) {
        r->h = true;
        r->h_value = p + 1 == end ? 0 : clamp_int(int_after(p, end), 0, 1);
    }
    if ((p = find_option(text, length, 'K')) != nullptr) {
        r->k = true;
        r->k_value = p + 1 == end ? 0 : clamp_int(int_after(p, end), 0, 9);
    }

    // R selector, A and B values: a letter that ends the text keeps the
    // value of the records before.
    if ((p = find_option(text, length, 'R')) != nullptr) {
        r->r = true;
        r->r_read = p + 1 != end;
        if (r->r_read) r->r_value = int_after(p, end);
    }
    if ((p = find_option(text, length, 'A')) != nullptr) {
        r->a = true;
        r->a_read = p + 1 != end;
        if (r->a_read) r->a_value = int_after(p, end);
    }
    if ((p = find_option(text, length, 'B')) != nullptr) {
        r->b = true;
        r->b_read = p + 1 != end;
        if (r->b_read) r->b_value = int_after(p, end);
    }

    // I value, held to -1.5 .. 10.0 with the press's tolerance.
    if ((p = find_option(text, length, 'I')) != nullptr) {
        r->i = true;
        r->i_value = p + 1 == end ? 0.0 : real_after(p, end);
        if (!(r->i_value + 1.5 > -TOLERANCE)) r->i_value = -1.5;
        if (!(r->i_value - 10.0 < TOLERANCE)) r->i_value = 10.0;
    }

    for (int g = 0; g < 2; ++g)
        r->groups[g] = record_group(text, length, GROUP_LETTERS[g], &r->group_values[g]);
}

void add_record_options(const record_options &r, tool_options *o)
{
    if (r.f) o->f_seen = true;
    if (r.l) o->l_seen = true;
    if (r.h) o->h_value = r.h_value;
    if (r.k) o->k_value = r.k_value;
    // A requested R function always has 1 to 3.
    if (r.r) {
        o->r_seen = true;
        if (r.r_read) o->r_value = r.r_value;
        o->r_value = clamp_int(o->r_value, 1, 3);
    }
    if (r.i) o->i_value = r.i_value;
    // A and B values, at least 1.
    if (r.a) {
        o->a_seen = true;
        if (r.a_read) o->a_value = r.a_value;
        if (o->a_value <= 0) o->a_value = 1;
    }
    if (r.b) {
        o->b_seen = true;
        if (r.b_read) o->b_value = r.b_value;
        if (o->b_value <= 0) o->b_value = 1;
    }
}

void add_record_options(const char *text, std::size_t length, tool_options *o)
{
    record_options r;
    read_record_options(text, length, &r);
    add_record_options(r, o);
}

}
