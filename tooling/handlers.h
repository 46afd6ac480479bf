// The handlers that follow the tool and its special functions: the T word,
// the nibbling and laser switches, the laser parameter record.
#ifndef VENDRA_TOOLING_HANDLERS_H
#define VENDRA_TOOLING_HANDLERS_H

extern "C" {
void handle_tool(int number);
void handle_la_parms(void *record);
void handle_hit_on(void);
void handle_ni_on(void);
void handle_ni_off(void);
void handle_hit_off(void);
void handle_laser_enable(void);
void handle_laser_disable(void);
void handle_laser_on(void);
void handle_laser_off(void);
}

#endif
