// Placeholder until the sheet events land.
#include "plugin/handlers.h"

extern "C" {
int handle_sheet_stop(void) { return 0; }
int handle_sheet_nc(void *) { return 0; }
int handle_sheet_feedrate(void *) { return 0; }
int handle_sheet_move(double, double) { return 0; }
int handle_sheet_reposition(void *) { return 0; }
int handle_sheet_flip_sheet(void) { return 0; }
int handle_sheet_turn_sheet(void) { return 0; }
}
