// The cycle handlers: moves, hits, rows, nibbling, patterns, and the laser
// cycles that this punch has none of.
#ifndef VENDRA_CYCLES_HANDLERS_H
#define VENDRA_CYCLES_HANDLERS_H

extern "C" {
void handle_movement(double x, double y);
int handle_hit(double x, double y, int tool, int index_flag, double index_angle, int value3, int hit_off);
int handle_cut(double x, double y, double x2, double y2, void *record, double index_angle);
int handle_nibble_l(double x, double y, double x2, double y2, void *record, double index_angle);
int handle_nibble_c(double x, double y, double cx, double cy, void *record, double index_angle);
int handle_nibble_a(double x, double y, double x2, double y2, double cx, double cy, void *record, double index_angle);
int handle_grid(double x, double y, double dir1, double dir2, void *record, double index_angle);
int handle_bolt_hole_circle(double x, double y, double x2, double y2, double cx, double cy, void *record,
                            double index_angle);
int handle_laser_line(void);
int handle_laser_arc(void);
int handle_laser_tech_table(void);
}

#endif
