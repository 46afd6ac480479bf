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
inline bool scaled_units(double value, int decimals, unsigned long long *units)
{
    static const double scales[] = {1.0, 10.0, 100.0, 1000.0};
    if (decimals < 0 || decimals > 3 || !std::isfinite(value)) return false;
    double scaled = std::fabs(value) * scales[decimals];
    // Below 2^50 every whole number and its half are exact doubles.
    if (scaled >= 1125899906842624.0) return false;
    // Truncation is the floor here: the value is not negative and below 2^50
    // (signed conversions: one instruction each way).
    long long truncated = static_cast<long long>(scaled);
    double fraction = scaled - static_cast<double>(truncated);
    // The rounded product is within half an ulp (scaled * 2^-53) of the exact one.
    if (std::fabs(fraction - 0.5) <= scaled * 1e-15 + 1e-300) return false;
    *units = static_cast<unsigned long long>(truncated) + (fraction > 0.5 ? 1 : 0);
    return true;
}

// units split at the point: constant divisors, which the compiler turns
// into multiplications.
void split_units(unsigned long long units, int decimals, unsigned long long *ones, unsigned long long *rest)
{
    switch (decimals) {
    case 1:
        *ones = units / 10;
        *rest = units % 10;
        return;
    case 2:
        *ones = units / 100;
        *rest = units % 100;
        return;
    case 3:
        *ones = units / 1000;
        *rest = units % 1000;
        return;
    default:
        *ones = units;
        *rest = 0;
        return;
    }
}

// Decimal digits of n (1 for 0).
int digit_count(unsigned long long n)
{
    int count = 1;
    for (; n >= 100; n /= 100)
        count += 2;
    return n >= 10 ? count + 1 : count;
}

// The digits of the numbers 0 to 99, two by two.
const char DIGIT_PAIRS[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                           "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                           "8081828384858687888990919293949596979899";

// The last count digits of n written backwards, ending just before end, two
// at a time; where they begin.
char *digits_before(char *end, unsigned long long n, int count)
{
    for (; count >= 2; count -= 2) {
        unsigned pair = static_cast<unsigned>(n % 100);
        n /= 100;
        end -= 2;
        end[0] = DIGIT_PAIRS[2 * pair];
        end[1] = DIGIT_PAIRS[2 * pair + 1];
    }
    if (count == 1) *--end = static_cast<char>('0' + n % 10);
    return end;
}

// The common number, under 10000 before its point, with few branches (its
// digit count and trimmed decimals vary from word to word): every digit
// written, then the end moved past what is kept. out has 16 bytes at least.
std::size_t short_number_text(char *out, bool minus, unsigned ones, unsigned rest, int decimals)
{
    char *p = out;
    *p = '-';
    p += minus ? 1 : 0;
    // The four digits in one integer, first digit lowest, the leading zeros
    // shifted out: stored byte by byte, never read back from memory.
    unsigned high = ones / 100, low = ones % 100;
    unsigned four = static_cast<unsigned char>(DIGIT_PAIRS[2 * high]) |
        static_cast<unsigned char>(DIGIT_PAIRS[2 * high + 1]) << 8 |
        static_cast<unsigned char>(DIGIT_PAIRS[2 * low]) << 16 |
        static_cast<unsigned>(static_cast<unsigned char>(DIGIT_PAIRS[2 * low + 1])) << 24;
    int lead = (ones < 1000) + (ones < 100) + (ones < 10);
    four >>= 8 * lead;
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>(four >> (8 * i));
    p += 4 - lead;
    // The fraction in full, then as many of its digits as are not end zeros.
    int kept = 0;
    p[0] = '.';
    if (decimals == 1) {
        p[1] = static_cast<char>('0' + rest);
        kept = rest != 0;
    } else if (decimals == 2) {
        p[1] = DIGIT_PAIRS[2 * rest];
        p[2] = DIGIT_PAIRS[2 * rest + 1];
        kept = rest == 0 ? 0 : 2 - (rest % 10 == 0);
    } else if (decimals == 3) {
        p[1] = static_cast<char>('0' + rest / 100);
        p[2] = DIGIT_PAIRS[2 * (rest % 100)];
        p[3] = DIGIT_PAIRS[2 * (rest % 100) + 1];
        kept = rest == 0 ? 0 : 3 - (rest % 10 == 0) - (rest % 100 == 0);
    }
    p += kept + (kept != 0);
    *p = '\0';
    return static_cast<std::size_t>(p - out);
}

// The trimmed text straight from the units, written in place: no zeros
// that end a fraction, no point that ends it, no sign on a number of all
// zeros. 0 where the general way must write it (or it does not fit).
std::size_t number_text_fast(char *out, std::size_t capacity, double value, int decimals)
{
    unsigned long long units = 0;
    if (!scaled_units(value, decimals, &units)) return 0;
    unsigned long long ones = 0, rest = 0;
    split_units(units, decimals, &ones, &rest);
    bool minus = units != 0 && std::signbit(value);
    if (ones < 10000 && capacity >= 16)
        return short_number_text(out, minus, static_cast<unsigned>(ones), static_cast<unsigned>(rest), decimals);
    int kept = rest == 0 ? 0 : decimals;
    while (kept > 0 && rest % 10 == 0) {
        rest /= 10;
        --kept;
    }
    int ones_digits = digit_count(ones);
    // A text that is cut is trimmed as cut: the general way's.
    std::size_t whole =
        static_cast<std::size_t>((std::signbit(value) ? 1 : 0) + ones_digits + (decimals > 0 ? 1 + decimals : 0));
    if (whole + 1 > capacity) return 0;
    std::size_t length = static_cast<std::size_t>((minus ? 1 : 0) + ones_digits + (kept > 0 ? 1 + kept : 0));
    char *p = out + length;
    *p = '\0';
    if (kept > 0) {
        p = digits_before(p, rest, kept);
        *--p = '.';
    }
    p = digits_before(p, ones, ones_digits);
    if (minus) *--p = '-';
    return length;
}

// format_fixed's digits from the units, untrimmed.
bool format_fixed_fast(char *out, std::size_t capacity, double value, int decimals)
{
    unsigned long long units = 0;
    if (!scaled_units(value, decimals, &units)) return false;
    // Straight into the caller's text when it has room for any such number.
    char local[40];
    char *digits = capacity >= sizeof local ? out : local;
    char *p = digits;
    if (std::signbit(value)) *p++ = '-';
    unsigned long long ones = 0, rest = 0;
    split_units(units, decimals, &ones, &rest);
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

namespace {

// Both trims on a text of known length; its new length.
std::size_t trim_zeros_of(char *text, std::size_t length)
{
    if (!std::memchr(text, '.', length)) return length;
    while (length > 0 && text[length - 1] == '0')
        text[--length] = '\0';
    return length;
}

std::size_t trim_point_of(char *text, std::size_t length)
{
    if (length > 0 && text[length - 1] == '.') text[--length] = '\0';
    // The number is the run of digits and points at the end of the word.
    std::size_t start = length;
    while (start > 0 && ((text[start - 1] >= '0' && text[start - 1] <= '9') || text[start - 1] == '.'))
        --start;
    if (start == length || start == 0 || text[start - 1] != '-') return length;
    for (std::size_t i = start; i < length; ++i)
        if (text[i] != '0' && text[i] != '.') return length;
    std::memmove(text + start - 1, text + start, length - start + 1);
    return length - 1;
}

}

void trim_zeros(char *text) { trim_zeros_of(text, std::strlen(text)); }
void trim_point(char *text) { trim_point_of(text, std::strlen(text)); }

std::size_t number_text(char *out, std::size_t capacity, double value, int decimals)
{
    if (capacity == 0) return 0;
    std::size_t length = number_text_fast(out, capacity, value, decimals);
    if (length > 0) return length;
    format_fixed(out, capacity, value, decimals);
    return trim_point_of(out, trim_zeros_of(out, std::strlen(out)));
}

}
