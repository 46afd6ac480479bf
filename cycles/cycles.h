// Internal routines of the punching cycles.
#ifndef VENDRA_CYCLES_CYCLES_H
#define VENDRA_CYCLES_CYCLES_H

// S code 1 to 10 of a nibbling value, by thresholds 0.9 to 5.7 in steps of 0.6.
int nibble_s_code(double value);

#endif
