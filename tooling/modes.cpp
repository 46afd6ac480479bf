#include "tooling/modes.h"

#include <cstring>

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
    // Zero is every field's start (false, 0, 0.0, no group); no copy of the
    // record's size on the stack.
    std::memset(&special_state, 0, sizeof special_state);
    if (keep_first_tool) special_state.first_tool = first_tool;
}
