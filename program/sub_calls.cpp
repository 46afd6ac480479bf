// Placeholder until the subroutine calls land.
#include "plugin/handlers.h"

extern "C" {
int handle_sub_call(int, double, double, int, int, int, int) { return 0; }
int handle_sub_rep_call(int, double, double, int, int, int, int, double, double, int) { return 0; }
}
