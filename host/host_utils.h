// Host-side arithmetic and text trimming shared by every host this project
// builds (the simulated host and the test hosts), so that all of them agree.
#ifndef VENDRA_HOST_HOST_UTILS_H
#define VENDRA_HOST_HOST_UTILS_H

namespace host_utils {

// With a decimal point in the text: drop the zeros that end it.
void remove_zeros(char *text);

// Drop a decimal point that ends the text; a number of all zeros loses its
// minus sign (-0 becomes 0). Leading zeros stay.
void remove_trailing_point(char *text);

// The host's own text of message n, "" for a number it does not know.
const char *default_message(int number);

// Remainder in [0, modulus), also for a negative value.
double cad_fmod(double value, double modulus);

// Start and end angle by atan2; swept angle in (0, 2*pi], by direction
// (>= 0 counter-clockwise).
void calc_sra_era_da(double x, double y, double x2, double y2, double cx, double cy, double direction,
                     double *start_angle, double *end_angle, double *swept_angle);

}

#endif
