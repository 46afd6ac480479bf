// The number text of the press, without the C library's locale.
#include "machine/units.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vendra::machine {

namespace {

// The common case without the general formatter: the value scaled to whole
// units of its last decimal, rounded as the exact binary value rounds. A
// scaled value that lies too near half a unit to tell from its rounded
// product goes the general way, so the digits are always the exact ones.
// Answers false where it does not apply.
bool format_fixed_fast(char *out, std::size_t capacity, double value, int decimals)
{
    static const double scales[] = {1.0, 10.0, 100.0, 1000.0};
    if (decimals < 0 || decimals > 3 || !std::isfinite(value)) return false;
    double scale = scales[decimals];
    double scaled = std::fabs(value) * scale;
    // Below 2^50 every whole number and its half are exact doubles.
    if (scaled >= 1125899906842624.0) return false;
    // Truncation is the floor here: the value is not negative and below 2^50.
    double whole = static_cast<double>(static_cast<unsigned long long>(scaled));
    double fraction = scaled - whole;
    // The rounded product is within half an ulp (scaled * 2^-53) of the exact one.
    if (std::fabs(fraction - 0.5) <= scaled * 1e-15 + 1e-300) return false;
    unsigned long long units = static_cast<unsigned long long>(whole) + (fraction > 0.5 ? 1 : 0);
    // Straight into the caller's text when it has room for any such number.
    char local[40];
    char *digits = capacity >= sizeof local ? out : local;
    char *p = digits;
    if (std::signbit(value)) *p++ = '-';
    // Constant divisors, which the compiler turns into multiplications.
    unsigned long long ones = units, rest = 0;
    switch (decimals) {
    case 1:
        ones = units / 10;
        rest = units % 10;
        break;
    case 2:
        ones = units / 100;
        rest = units % 100;
        break;
    case 3:
        ones = units / 1000;
        rest = units % 1000;
        break;
    default: break;
    }
    p = std::to_chars(p, digits + 24, ones).ptr;
    if (decimals > 0) {
        *p++ = '.';
        for (int d = decimals - 1; d >= 0; --d) {
            p[d] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        p += decimals;
    }
    std::size_t length = static_cast<std::size_t>(p - digits);
    if (length + 1 > capacity) return false;
    if (digits != out) std::memcpy(out, digits, length);
    out[length] = '\0';
    return true;
}

}

void format_fixed(char *out, std::size_t capacity, double value, int decimals)
{
    if (capacity == 0) return;
    if (format_fixed_fast(out, capacity, value, decimals)) return;
    // Straight into the caller's text where it fits, as every length does.
    std::to_chars_result result = std::to_chars(out, out + capacity - 1, value, std::chars_format::fixed, decimals);
    if (result.ec == std::errc()) {
        *result.ptr = '\0';
        return;
    }
    // Wide enough for every finite double in fixed notation; then cut.
    char digits[400];
    result = std::to_chars(digits, digits + sizeof digits - 1, value, std::chars_format::fixed, decimals);
    std::size_t length = result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - digits) : 0;
    if (length > capacity - 1) length = capacity - 1;
    std::memcpy(out, digits, length);
    out[length] = '\0';
}

double ccw_turn(double from, double to)
{
    double d = std::fmod(to - from, 360.0);
    return d < 0 ? d + 360.0 : d;
}

void trim_zeros(char *text)
{
    std::size_t length = std::strlen(text);
    if (!std::memchr(text, '.', length)) return;
    while (length > 0 && text[length - 1] == '0')
        text[--length] = '\0';
}

void trim_point(char *text)
{
    std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '.') text[--length] = '\0';
    // The number is the run of digits and points at the end of the word.
    std::size_t start = length;
    while (start > 0 && ((text[start - 1] >= '0' && text[start - 1] <= '9') || text[start - 1] == '.'))
        --start;
    if (start == length || start == 0 || text[start - 1] != '-') return;
    for (std::size_t i = start; i < length; ++i)
        if (text[i] != '0' && text[i] != '.') return;
    std::memmove(text + start - 1, text + start, length - start + 1);
}

void number_text(char *out, std::size_t capacity, double value, int decimals)
{
    format_fixed(out, capacity, value, decimals);
    if (capacity == 0) return;
    trim_zeros(out);
    trim_point(out);
}

}
