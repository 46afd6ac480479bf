#include "machine/grid.h"

#include "machine/units.h"
#include "machine/variants.h"

namespace vendra::machine {

bool grid_refused(int variant, double d1, double d2, remainder_function remainder)
{
    double r1 = remainder(d1 + 1800.0, 180.0);
    double r2 = remainder(d2 + 1800.0, 180.0);
    double r_diff = r2 - r1;
    if (r_diff < 0.0) r_diff = -r_diff;
    if (!about(90.0 - r_diff, 0.0)) return true;
    return grids_on_axes_only(variant) && !about(r1, 0.0) && !about(r1, 90.0);
}

}
