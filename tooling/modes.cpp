#include "tooling/modes.h"

special_record special_state;

words_record *const the_words = &special_state.words;

void clear_special_modes(void)
{
    special_state.f_mode = 0;
    special_state.f_h = 0;
    special_state.f_k = 0;
    special_state.r_active = 0;
    special_state.r_code = 0;
    special_state.r_i = 0.0;
    special_state.a_active = 0;
    special_state.a_v = 0;
    special_state.b_active = 0;
    special_state.b_v = 0;
}

void reset_special_state(int keep_first_tool)
{
    int first_tool = special_state.first_tool;
    special_state = special_record();
    if (keep_first_tool) special_state.first_tool = first_tool;
}
