// Switching the modal special functions at a tool change. Each special block
// ends the open block and begins the next; they all go out with the caller's
// flush, except the G131 block, which must reach the machine at once.
#include "tooling/tool_change.h"

#include "host/host_abi.h"
#include "machine/units.h"
#include "machine/variants.h"
#include "tooling/tool_options.h"
#include "words/block.h"

namespace machine = vendra::machine;

static void end_special_block(void)
{
    gen_nc_eob();
    gen_nc_n();
}

static void write_f_off(void)
{
    gen_nc_g(special_state.f_mode == 2 ? 141 : 31);
    append_to_block(" H0 K0");
    end_special_block();
    special_state.f_mode = 0;
    special_state.f_h = 0;
    special_state.f_k = 0;
}

static void write_r_off(void)
{
    gen_nc_g(32);
    append_to_block(" I0");
    end_special_block();
    special_state.r_i = 0.0;
    special_state.r_code = 0;
    special_state.r_active = 0;
}

static void write_a_off(void)
{
    gen_nc_g(98);
    end_special_block();
    special_state.a_v = 0;
    special_state.a_active = 0;
}

static void write_b_off(void)
{
    gen_nc_g(36);
    end_special_block();
    special_state.b_v = 0;
    special_state.b_active = 0;
}

static void update_f(const tool_options *o)
{
    if (!o->f_seen) {
        if (special_state.f_mode != 0) write_f_off();
        return;
    }
    int variant = o->l_seen ? 2 : 1;
    if (special_state.f_mode == variant && special_state.f_h == o->h_value && special_state.f_k == o->k_value) return;
    // Another variant must be switched off first; new H or K alone need not.
    if (special_state.f_mode != 0 && special_state.f_mode != variant) write_f_off();
    gen_nc_g(variant == 2 ? 140 : 30);
    append_int_word(" H", o->h_value);
    append_int_word(" K", o->k_value);
    end_special_block();
    special_state.f_mode = variant;
    special_state.f_h = o->h_value;
    special_state.f_k = o->k_value;
}

static void update_r(const tool_options *o)
{
    if (!o->r_seen) {
        if (special_state.r_active != 0) write_r_off();
        return;
    }
    if (special_state.r_active != 0 && special_state.r_code == o->r_value &&
        machine::about(o->i_value, special_state.r_i))
        return;
    gen_nc_g(o->r_value == 2 ? 33 : o->r_value == 3 ? 34 : 32);
    gen_nc_let(1, " I", o->i_value);
    end_special_block();
    special_state.r_active = 1;
    special_state.r_i = o->i_value;
    special_state.r_code = o->r_value;
}

static void update_a(const tool_options *o)
{
    if (!o->a_seen) {
        if (special_state.a_active != 0) write_a_off();
        return;
    }
    if (special_state.a_active != 0 && special_state.a_v == o->a_value) return;
    gen_nc_g(97);
    append_int_word(" V", o->a_value);
    end_special_block();
    special_state.a_active = 1;
    special_state.a_v = o->a_value;
}

static void update_b(const tool_options *o)
{
    if (!o->b_seen) {
        if (special_state.b_active != 0) write_b_off();
        return;
    }
    if (special_state.b_active != 0 && special_state.b_v == o->b_value) return;
    gen_nc_g(35);
    append_int_word(" V", o->b_value);
    end_special_block();
    special_state.b_active = 1;
    special_state.b_v = o->b_value;
}

void start_qu_group(int mode, const qu_group *group)
{
    if (mode == 0) return;
    gen_nc_g(130);
    gen_nc_let(1, " I", group->qu_v4);
    gen_nc_let(1, " J", group->qu_v5);
    gen_nc_let(1, " L", group->qu_v6);
    end_special_block();
    special_state.qu_params = *group;
    special_state.qu_mode = mode;
    special_state.last_x = c_nc_x;
    special_state.last_y = c_nc_y;
}

void start_qu_function(int station)
{
    int mode = 0;
    qu_group group;
    if (read_qu_params(station, &mode, &group)) start_qu_group(mode, &group);
}

void update_tool_specials(int station)
{
    // 1. Only the special-tooling machine, and only at a real tool change.
    if (!machine::has_special_functions(c_post_processor) || station <= 0 || station == c_nc_tool) return;

    // 2. An earlier Q/U function never carries over to another tool.
    end_qu_mode();

    // 3. The new tool's options.
    tool_options o;
    read_tool_options(station, &o);

    // 4. The functions in their fixed order, each on its own.
    update_f(&o);
    update_r(&o);
    update_a(&o);
    update_b(&o);
    start_qu_group(o.qu_mode, &o.qu_params);
}

void cancel_tool_specials(void)
{
    end_qu_mode();
    if (special_state.f_mode != 0) write_f_off();
    if (special_state.r_active != 0) write_r_off();
    if (special_state.a_active != 0) write_a_off();
    if (special_state.b_active != 0) write_b_off();
}

void begin_punching_block(void)
{
    gen_nc_n();
    end_qu_mode();
    gen_nc_laser_disable();
    gen_nc_ni_off();
}

void begin_block_all_functions_off(void)
{
    begin_punching_block();
    cancel_tool_specials();
}

void forget_current_tool(void) { c_nc_tool = 0; }

void end_qu_mode(void)
{
    if (special_state.qu_mode == 0) return;
    gen_nc_ni_off();
    gen_nc_g(131);
    gen_nc_eob();
    // A stop from the host leaves the function recorded as on.
    if (flush_block_buffer() > 0) return;
    gen_nc_n();
    special_state.qu_mode = 0;
}
