// The numeric conventions of the program text: unit factors, and the one
// tolerance that every comparison of the machine uses.
#ifndef VENDRA_WORDS_CONVENTIONS_H
#define VENDRA_WORDS_CONVENTIONS_H

const double RAD_TO_DEG = 57.29577951308232;
const double MM_TO_INCH = 0.03937007874015748;

// About equal: within the strict band (-1e-6, 1e-6).
inline bool about(double a, double b)
{
    double d = a - b;
    return -1e-6 < d && d < 1e-6;
}

#endif
