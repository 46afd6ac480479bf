// The program handlers: the whole program, the questions before it, and
// the subroutines' calls, begin and end.
#ifndef VENDRA_PROGRAM_HANDLERS_H
#define VENDRA_PROGRAM_HANDLERS_H

extern "C" {
int handle_main_questions(void);
int handle_main(void);
int handle_sub_call(int tool, double x, double y, int u1, int u2, int u3, int sub_id);
int handle_sub_rep_call(int tool, double x, double y, int u1, int u2, int u3, int sub_id, double pitch_x,
                        double pitch_y, int runs);
int handle_sub_begin(void);
int handle_sub_end(void);
}

#endif
