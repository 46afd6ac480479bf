// What the sheet modules share with the program driver.
#ifndef VENDRA_SHEET_SHEET_H
#define VENDRA_SHEET_SHEET_H

// The host's compensation and reposition offsets to 0: they no longer apply
// to the sheet as it will lie.
void clear_sheet_offsets(void);

#endif
