// The special functions of variant 14030 (F, R, A, B and the Q/U nibbling)
// as the plug-in switches them in the program's text, and as the press has
// them on while it runs that text: each element's blocks switch what its
// station asks for, in the order the text is written, while a subroutine
// runs with what its call left on and leaves its own on after it.
//
// The rule of both sides: the job's prediction of a nest (readback/) and
// the job checks that warn about it (nest/) walk their elements through it.
#ifndef VENDRA_MACHINE_FUNCTIONS_H
#define VENDRA_MACHINE_FUNCTIONS_H

#include "machine/descriptor.h"

namespace vendra::machine {

// In the order the plug-in switches them.
enum special_function { FUNCTION_F, FUNCTION_R, FUNCTION_A, FUNCTION_B, FUNCTION_QU, FUNCTION_COUNT };

// What is on, each with the code and values of the block that switched it
// on (0 while off); the Q/U nibbling also whether its G132 has started it.
// Values as the program writes them.
struct function_set {
    unsigned on;
    int code[FUNCTION_COUNT];
    double values[FUNCTION_COUNT][3];
    bool qu_started;
    double qu_start_i;
};

// All off.
function_set no_functions();

// What a station's options ask for: G30/G140 H K, G31-G33 I, G97, G35,
// and with a Q or U group G130 and the G132 that starts it.
function_set station_functions(const tool_options *o);

// Function `i` of `f` taken as it is in `from`; Q/U taken anew is not started.
void set_function(function_set *f, int i, const function_set *from);
bool same_function(const function_set *a, const function_set *b, int i);
// All of them, the Q/U start too, a nan value the same as another (as the
// press reads them back).
bool same_functions(const function_set *a, const function_set *b);

// As the press reads the blocks: G32 I0, R1 with I 0, switches R off.
void functions_as_read(function_set *f);

// Without Q/U: the press punches a hit alike with it on or off.
void hit_functions_of(function_set *f);

// What one element's blocks switch, by function: each to what its station
// asks for, or off.
struct function_switch {
    unsigned touched;   // 1 << i for each function they set
    unsigned to_asked;   // of those, the ones set as the station asks (the others off)
    int station;   // the element's station
};

// What the plug-in holds while it writes: the station of its last T word
// and the functions it has switched.
struct text_functions {
    int station;
    function_set functions;
};

// How an element's blocks switch the functions.
enum text_element {
    TEXT_NONE,   // no switching (a move, a text, a feed, nothing punched)
    TEXT_PUNCH,   // hits, and paths nibbled in the plain form
    TEXT_PUNCH_BY_HITS,   // a grid the plug-in refuses, written hit by hit
    TEXT_QU_PATH,   // a path nibbled in the Q/U form
    TEXT_REPOSITION,   // ends the Q/U nibbling
    TEXT_SHEET_CHANGE,   // a flip or turn: every function off, no station current
    TEXT_CALL,   // a subroutine call: its tool's functions, then no station current
};

// The blocks that one element writes before its own, from `t` on, for its
// station `station` (0 or below: none) which asks for `asked`; `t` is left
// as the text leaves it. `sw` starts empty (no_switch).
void write_functions(text_functions *t, text_element kind, int station, const function_set *asked, int asked_qu_mode,
                     function_switch *sw);

function_switch no_switch(int station);

// The closing blocks: every function off, no station current.
void functions_off(text_functions *t, function_switch *sw);

// What the press has on after it runs blocks that switch `sw`, whose
// station asks for `asked`.
void apply_functions(function_set *press, const function_switch *sw, const function_set *asked);

}

#endif
