// Internal routines of the punching cycles.
#ifndef VENDRA_CYCLES_CYCLES_H
#define VENDRA_CYCLES_CYCLES_H

// S code 1 to 10 of a nibbling value, by thresholds 0.9 to 5.7 in steps of 0.6.
int nibble_s_code(double value);

// " M1" and the C word of an indexed tool; nothing for index flag 0.
void append_index_words(int index_flag, double index_angle);

// A pattern of one hit is an ordinary hit through the host: the record's
// tool, index flag and small values with the first point.
int hit_instead(void *record, double x, double y, double index_angle);

// The head of a cut, grid or bolt-circle block: the punching block opened,
// the tool's specials in line, the cycle's G word.
void begin_cycle_block(int station, int g_code);

// The tail of a cut, grid or bolt-circle block: T, F, the index words; then
// the block ended and flushed.
int end_cycle_block(int station, int index_flag, double index_angle);

#endif
