// Internal routines of the punching cycles.
#ifndef VENDRA_CYCLES_CYCLES_H
#define VENDRA_CYCLES_CYCLES_H

// S code 1 to 10 of a nibbling value, by thresholds 0.9 to 5.7 in steps of 0.6.
int nibble_s_code(double value);

// Opens a punching block: N word, Q/U function ended, laser and nibbling off.
// The caller brings the tool's specials in line next.
void begin_punching_block(void);

// " M1" and the C word of an indexed tool; nothing for index flag 0.
void append_index_words(int index_flag, double index_angle);

#endif
