// The pitch code of a plain nibbling block: the S word that the element's
// value maps to, 1 to 10 in steps of 0.6 from 0.9 on.
#ifndef VENDRA_MACHINE_NIBBLING_H
#define VENDRA_MACHINE_NIBBLING_H

#include "machine/units.h"

namespace vendra::machine {

const int S_CODE_COUNT = 10;

// The first threshold that the value does not pass by TOLERANCE gives the
// code; a value that is not a number stops at 1.
inline int nibble_s_code(double value)
{
    static const double thresholds[S_CODE_COUNT - 1] = {0.9, 1.5, 2.1, 2.7, 3.3, 3.9, 4.5, 5.1, 5.7};
    int code = 1;
    for (double threshold : thresholds) {
        if (!(value - threshold >= TOLERANCE)) return code;
        ++code;
    }
    return code;
}

}

#endif
