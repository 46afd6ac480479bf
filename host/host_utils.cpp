#include "host/host_utils.h"

#include <cmath>
#include <cstring>

namespace host_utils {

void remove_zeros(char *text)
{
    std::size_t length = std::strlen(text);
    if (!std::memchr(text, '.', length))
        return;
    while (length > 0 && text[length - 1] == '0')
        text[--length] = '\0';
}

void remove_trailing_point(char *text)
{
    std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '.')
        text[--length] = '\0';
    // The number is the run of digits and points at the end of the word.
    std::size_t start = length;
    while (start > 0 && ((text[start - 1] >= '0' && text[start - 1] <= '9') || text[start - 1] == '.'))
        --start;
    if (start == length || start == 0 || text[start - 1] != '-')
        return;
    for (std::size_t i = start; i < length; ++i)
        if (text[i] != '0' && text[i] != '.')
            return;
    std::memmove(text + start - 1, text + start, length - start + 1);
}

const char *default_message(int number)
{
    switch (number) {
    case 836: return "Block number exceeds %d.";
    case 837: return "Tool number %d is negative.";
    case 1338: return "Bad Q or U parameter group in a tool station descriptor.";
    default: return "";
    }
}

double cad_fmod(double value, double modulus)
{
    double r = std::fmod(value, modulus);
    if (r < 0)
        r += modulus;
    if (r == modulus)
        r = 0;
    return r;
}

void calc_sra_era_da(double x, double y, double x2, double y2, double cx, double cy,
                     double direction, double *start_angle, double *end_angle,
                     double *swept_angle)
{
    const double two_pi = 2.0 * std::acos(-1.0);
    double s = std::atan2(y - cy, x - cx);
    double e = std::atan2(y2 - cy, x2 - cx);
    double d = direction >= 0 ? e - s : s - e;
    if (d <= 0)
        d += two_pi;
    *start_angle = s;
    *end_angle = e;
    *swept_angle = d;
}

}
