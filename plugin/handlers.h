// Every handler that the entry point installs into a host slot.
#ifndef VENDRA_PLUGIN_HANDLERS_H
#define VENDRA_PLUGIN_HANDLERS_H

extern "C" {

// plugin/entry.cpp
void handle_la_parms(void *record);
void handle_hit_on(void);
void handle_ni_off(void);
void handle_hit_off(void);
void handle_laser_enable(void);
void handle_laser_disable(void);
void handle_laser_on(void);
void handle_laser_off(void);
int  handle_laser_line(void);
int  handle_laser_arc(void);
int  handle_laser_tech_table(void);
int  handle_sheet_trap_door(void);
int  handle_sheet_tab_break(void);
int  handle_sheet_dwell(void);
int  handle_main_questions(void);
int  handle_sub_begin(void);
int  handle_sub_end(void);

// words/
char *handle_d_o_u(double length, char *text);
int  handle_n(void);
void handle_eob(void);
void handle_g(int code);
void handle_m(int code);
void handle_x_y(int flag, double x, double y);
void handle_tool(int number);
void handle_index(int a, int b, int index_flag, double degrees);
void handle_i_j(double i, double j);
void handle_let(int flag, const char *prefix, double value);
void handle_feedrate(double rate);
void handle_ni_on(void);

// cycles/
void handle_movement(double x, double y);
int  handle_hit(double x, double y, int tool, int index_flag, double index_angle, int value3,
                int hit_off);
int  handle_cut(double x, double y, double x2, double y2, void *record, double index_angle);
int  handle_nibble_l(double x, double y, double x2, double y2, void *record, double index_angle);
int  handle_nibble_c(double x, double y, double cx, double cy, void *record, double index_angle);
int  handle_nibble_a(double x, double y, double x2, double y2, double cx, double cy, void *record,
                     double index_angle);
int  handle_grid(double x, double y, double dir1, double dir2, void *record, double index_angle);
int  handle_bolt_hole_circle(double x, double y, double x2, double y2, double cx, double cy,
                             void *record, double index_angle);

// sheet/
int  handle_sheet_stop(void);
int  handle_sheet_nc(void *record);
int  handle_sheet_feedrate(void *record);
int  handle_sheet_move(double x, double y);
int  handle_sheet_reposition(void *record);
int  handle_sheet_flip_sheet(void);
int  handle_sheet_turn_sheet(void);

// program/
int  handle_main(void);
int  handle_sub_call(int tool, double x, double y, int u1, int u2, int u3, int sub_id);
int  handle_sub_rep_call(int tool, double x, double y, int u1, int u2, int u3, int sub_id,
                         double pitch_x, double pitch_y, int runs);
}

#endif
