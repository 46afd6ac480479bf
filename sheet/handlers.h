// The sheet event handlers.
#ifndef VENDRA_SHEET_HANDLERS_H
#define VENDRA_SHEET_HANDLERS_H

extern "C" {
int handle_sheet_stop(void);
int handle_sheet_trap_door(void);
int handle_sheet_tab_break(void);
int handle_sheet_nc(void *record);
int handle_sheet_feedrate(void *record);
int handle_sheet_dwell(void);
int handle_sheet_move(double x, double y);
int handle_sheet_reposition(void *record);
int handle_sheet_flip_sheet(void);
int handle_sheet_turn_sheet(void);
}

#endif
