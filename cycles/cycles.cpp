// Placeholder until the punching cycles land.
#include "plugin/handlers.h"

extern "C" {
void handle_movement(double, double) {}
int handle_hit(double, double, int, int, double, int, int) { return 0; }
int handle_cut(double, double, double, double, void *, double) { return 0; }
int handle_nibble_l(double, double, double, double, void *, double) { return 0; }
int handle_nibble_c(double, double, double, double, void *, double) { return 0; }
int handle_nibble_a(double, double, double, double, double, double, void *, double) { return 0; }
int handle_grid(double, double, double, double, void *, double) { return 0; }
int handle_bolt_hole_circle(double, double, double, double, double, double, void *, double) { return 0; }
}
