// The word handlers: each writes one word (or the block number, or the end
// of a block) into the open block.
#ifndef VENDRA_WORDS_HANDLERS_H
#define VENDRA_WORDS_HANDLERS_H

extern "C" {
char *handle_d_o_u(double length, char *text);
int handle_n(void);
void handle_eob(void);
void handle_g(int code);
void handle_m(int code);
void handle_x_y(int flag, double x, double y);
void handle_index(int a, int b, int index_flag, double degrees);
void handle_i_j(double i, double j);
void handle_let(int flag, const char *prefix, double value);
void handle_feedrate(double rate);
}

#endif
