#include "machine/functions.h"

#include "machine/units.h"

#include <cstdlib>

namespace vendra::machine {

namespace {

double plain(double v)
{
    char text[400];
    number_text(text, sizeof text, v, PLAIN_DECIMALS);
    return std::strtod(text, nullptr);
}

void switch_on(function_set *f, int i, int code, double v0, double v1, double v2)
{
    f->on |= 1u << i;
    f->code[i] = code;
    f->values[i][0] = v0;
    f->values[i][1] = v1;
    f->values[i][2] = v2;
}

// `from` is the station's `asked`, or no_functions().
void touch(text_functions *t, function_switch *sw, int i, const function_set *from, bool asked)
{
    set_function(&t->functions, i, from);
    sw->touched |= 1u << i;
    if (asked) sw->to_asked |= 1u << i;
    else sw->to_asked &= ~(1u << i);
}

void end_qu(text_functions *t, function_switch *sw)
{
    if (t->functions.on & (1u << FUNCTION_QU)) {
        function_set off = no_functions();
        touch(t, sw, FUNCTION_QU, &off, false);
    }
}

// A change of station: the Q/U nibbling ended, then F, R, A and B as the
// new station asks, then its Q/U function.
void update(text_functions *t, function_switch *sw, int station, const function_set *asked, int asked_qu_mode)
{
    if (station <= 0 || station == t->station) return;
    end_qu(t, sw);
    for (int i = 0; i < FUNCTION_QU; ++i)
        if (!same_function(&t->functions, asked, i)) touch(t, sw, i, asked, true);
    if (asked_qu_mode != 0) touch(t, sw, FUNCTION_QU, asked, true);
}

}

function_set no_functions()
{
    function_set f{};
    return f;
}

function_set station_functions(const tool_options *o)
{
    function_set f = no_functions();
    if (o->f_seen) switch_on(&f, FUNCTION_F, o->l_seen ? 140 : 30, o->h_value, o->k_value, 0);
    if (o->r_seen) switch_on(&f, FUNCTION_R, 31 + o->r_value, plain(o->i_value), 0, 0);
    if (o->a_seen) switch_on(&f, FUNCTION_A, 97, o->a_value, 0, 0);
    if (o->b_seen) switch_on(&f, FUNCTION_B, 35, o->b_value, 0, 0);
    if (o->qu_mode != 0) {
        switch_on(&f, FUNCTION_QU, 130, plain(o->qu_params.qu_v4), plain(o->qu_params.qu_v5),
                  plain(o->qu_params.qu_v6));
        f.qu_started = true;
        f.qu_start_i = plain(o->qu_params.qu_v1);
    }
    return f;
}

void set_function(function_set *f, int i, const function_set *from)
{
    unsigned bit = 1u << i;
    f->on = (f->on & ~bit) | (from->on & bit);
    f->code[i] = from->code[i];
    for (int k = 0; k < 3; ++k)
        f->values[i][k] = from->values[i][k];
    if (i == FUNCTION_QU) {
        // G130 and G131 both end a started Q/U nibbling.
        f->qu_started = false;
        f->qu_start_i = 0;
    }
}

bool same_function(const function_set *a, const function_set *b, int i)
{
    unsigned bit = 1u << i;
    if ((a->on & bit) != (b->on & bit) || a->code[i] != b->code[i]) return false;
    for (int k = 0; k < 3; ++k)
        if (a->values[i][k] != b->values[i][k]) return false;
    return true;
}

bool same_functions(const function_set *a, const function_set *b)
{
    // A word may read nan: the same as another nan.
    auto same = [](double x, double y) { return x == y || (x != x && y != y); };
    if (a->on != b->on || a->qu_started != b->qu_started || !same(a->qu_start_i, b->qu_start_i)) return false;
    for (int i = 0; i < FUNCTION_COUNT; ++i) {
        if (a->code[i] != b->code[i]) return false;
        for (int k = 0; k < 3; ++k)
            if (!same(a->values[i][k], b->values[i][k])) return false;
    }
    return true;
}

void functions_as_read(function_set *f)
{
    if ((f->on & (1u << FUNCTION_R)) && f->code[FUNCTION_R] == 32 && f->values[FUNCTION_R][0] == 0) {
        function_set off = no_functions();
        set_function(f, FUNCTION_R, &off);
    }
}

void hit_functions_of(function_set *f)
{
    f->on &= ~(1u << FUNCTION_QU);
    f->code[FUNCTION_QU] = 0;
    f->values[FUNCTION_QU][0] = f->values[FUNCTION_QU][1] = f->values[FUNCTION_QU][2] = 0;
    f->qu_started = false;
    f->qu_start_i = 0;
}

void write_functions(text_functions *t, text_element kind, int station, const function_set *asked, int asked_qu_mode,
                     function_switch *sw)
{
    switch (kind) {
    case TEXT_PUNCH:
    case TEXT_PUNCH_BY_HITS:
        end_qu(t, sw);
        update(t, sw, station, asked, asked_qu_mode);
        // Hit by hit, each hit ends the Q/U function again.
        if (kind == TEXT_PUNCH_BY_HITS) end_qu(t, sw);
        break;
    case TEXT_QU_PATH:
        update(t, sw, station, asked, asked_qu_mode);
        if (!(t->functions.on & (1u << FUNCTION_QU)) && station > 0) touch(t, sw, FUNCTION_QU, asked, true);
        break;
    case TEXT_REPOSITION: end_qu(t, sw); break;
    case TEXT_SHEET_CHANGE: functions_off(t, sw); break;
    case TEXT_CALL:
        end_qu(t, sw);
        update(t, sw, station, asked, asked_qu_mode);
        t->station = 0;
        break;
    case TEXT_NONE: break;
    }
    if ((kind == TEXT_PUNCH || kind == TEXT_PUNCH_BY_HITS || kind == TEXT_QU_PATH) && station > 0) t->station = station;
}

function_switch no_switch(int station)
{
    function_switch sw{0, 0, station};
    return sw;
}

void functions_off(text_functions *t, function_switch *sw)
{
    function_set off = no_functions();
    for (int i = 0; i < FUNCTION_COUNT; ++i)
        if (t->functions.on & (1u << i)) touch(t, sw, i, &off, false);
    t->station = 0;
}

void apply_functions(function_set *press, const function_switch *sw, const function_set *asked)
{
    function_set off = no_functions();
    for (int i = 0; i < FUNCTION_COUNT; ++i)
        if (sw->touched & (1u << i)) set_function(press, i, (sw->to_asked & (1u << i)) ? asked : &off);
    functions_as_read(press);
}

}
