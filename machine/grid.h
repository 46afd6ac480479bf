// The grid cycle's refusal test: a grid whose rows are not at right angles
// is refused, and on the axis-grid variant one whose rows are not along the
// axes. The host then punches it hit by hit.
#ifndef VENDRA_MACHINE_GRID_H
#define VENDRA_MACHINE_GRID_H

namespace vendra::machine {

// The host's floating remainder (cad_fmod): in [0, modulus) for a value
// that is not negative.
typedef double (*remainder_function)(double value, double modulus);

// d1 and d2: the directions of both rows in degrees (the handler's radians
// times RAD_TO_DEG). The line of each row, in [0, 180), is taken by the
// host's remainder, the first row's first.
bool grid_refused(int variant, double d1, double d2, remainder_function remainder);

}

#endif
