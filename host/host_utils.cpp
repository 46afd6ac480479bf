#include "host/host_utils.h"

#include "machine/units.h"

#include <cmath>
#include <cstring>

namespace host_utils {

void remove_zeros(char *text) { vendra::machine::trim_zeros(text); }

void remove_trailing_point(char *text) { vendra::machine::trim_point(text); }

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
    if (r < 0) r += modulus;
    if (r == modulus) r = 0;
    return r;
}

void calc_sra_era_da(double x, double y, double x2, double y2, double cx, double cy, double direction,
                     double *start_angle, double *end_angle, double *swept_angle)
{
    const double two_pi = 2.0 * std::acos(-1.0);
    double s = std::atan2(y - cy, x - cx);
    double e = std::atan2(y2 - cy, x2 - cx);
    double d = direction >= 0 ? e - s : s - e;
    if (d <= 0) d += two_pi;
    *start_angle = s;
    *end_angle = e;
    *swept_angle = d;
}

}
