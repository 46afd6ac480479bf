// Whole patterns in one cycle block: grids (G73) and bolt-hole circles (G72).
#include "cycles/cycles.h"

#include "cycles/handlers.h"
#include "host/host_abi.h"
#include "host/records.h"
#include "machine/grid.h"
#include "machine/units.h"
#include "machine/variants.h"
#include "words/block.h"

namespace machine = vendra::machine;
using machine::about;

// The words of a G73 block that differ between the two forms.
struct grid_words {
    double i;
    double j;
    bool with_a;
    double a;
    int h;
    int k;
};

// The machine's axis form: signed pitches along X and Y, no turn of the grid.
static void axis_grid_words(double d1, double d2, double p1, int cnt1, double p2, int cnt2, grid_words *words)
{
    double t1 = cad_fmod(d1 + 3600.0, 360.0);
    double t2 = cad_fmod(d2 + 3600.0, 360.0);

    words->with_a = false;
    words->a = 0.0;
    if (about(t1, 0.0) || about(t1, 180.0)) {
        // First row along X.
        words->i = about(t1, 0.0) ? p1 : -p1;
        words->j = about(t2, 90.0) ? p2 : -p2;
        words->h = cnt1;
        words->k = cnt2;
    } else {
        // First row along Y.
        words->i = about(t2, 0.0) ? p2 : -p2;
        words->j = about(t1, 90.0) ? p1 : -p1;
        words->h = cnt2;
        words->k = cnt1;
    }
}

// The rotated form: first direction, its pitch, and the second pitch signed
// by the side on which the second row lies.
static void rotated_grid_words(double d1, double d2, double p1, int cnt1, double p2, int cnt2, grid_words *words)
{
    double u1 = cad_fmod(d1 + 3600.0, 360.0);
    double u2 = cad_fmod(d2 + 3600.0, 360.0);
    double u3 = cad_fmod(u2 + (360.0 - u1), 360.0);
    double turn = u3 - 180.0 <= -machine::TOLERANCE ? 1.0 : -1.0;

    words->i = p1;
    words->j = turn * p2;
    words->with_a = true;
    words->a = cad_fmod(d1, 360.0);
    words->h = cnt1;
    words->k = cnt2;
}

extern "C" {

int handle_grid(double x, double y, double dir1, double dir2, void *record, double index_angle)
{
    // 1. The station.
    int station = tool_to_turret_station(record_int(record, ELEMENT_TOOL));
    int index_flag = record_int(record, ELEMENT_INDEX_FLAG);
    int cnt1 = record_int(record, GRID_COUNT1);
    double p1 = record_double(record, GRID_PITCH1);
    int cnt2 = record_int(record, GRID_COUNT2);
    double p2 = record_double(record, GRID_PITCH2);

    // 2. Rows not at right angles, or turned on the axis form: refused.
    double d1 = dir1 * machine::RAD_TO_DEG;
    double d2 = dir2 * machine::RAD_TO_DEG;
    if (machine::grid_refused(c_post_processor, d1, d2, cad_fmod)) return HANDLER_REFUSED;

    // 3. The form of the machine.
    grid_words words;
    if (machine::grids_on_axes_only(c_post_processor)) {
        axis_grid_words(d1, d2, p1, cnt1, p2, cnt2, &words);
    } else {
        rotated_grid_words(d1, d2, p1, cnt1, p2, cnt2, &words);
    }

    // 4. The G73 block.
    begin_cycle_block(station, 73);
    gen_nc_x_y(1, x, y);
    gen_nc_let(0, " I", words.i);
    gen_nc_let(0, " J", words.j);
    if (words.with_a) gen_nc_let(1, " A", words.a);
    append_int_word(" H", words.h);
    append_int_word(" K", words.k);
    return end_cycle_block(station, index_flag, index_angle);
}

int handle_bolt_hole_circle(double x, double y, double x2, double y2, double cx, double cy, void *record,
                            double index_angle)
{
    // 1. The station.
    int station = tool_to_turret_station(record_int(record, ELEMENT_TOOL));
    int index_flag = record_int(record, ELEMENT_INDEX_FLAG);
    double pitch = record_double(record, CIRCLE_PITCH);

    // 2. The start angle, by the sense of the pitch.
    double direction = pitch > -machine::TOLERANCE ? 1.0 : -1.0;
    double start_angle = 0.0;
    double end_angle = 0.0;
    double swept_angle = 0.0;
    calc_sra_era_da(x, y, x2, y2, cx, cy, direction, &start_angle, &end_angle, &swept_angle);

    // 3. One hole is an ordinary hit; none is nothing.
    int holes = record_int(record, CIRCLE_HOLES);
    if (holes == 1) return hit_instead(record, x, y, index_angle);
    if (holes < 1) return HANDLER_GO_ON;

    // 4. The G72 block, placed at the centre.
    begin_cycle_block(station, 72);
    gen_nc_x_y(1, cx, cy);
    gen_nc_let(0, " R", record_double(record, CIRCLE_RADIUS));
    gen_nc_let(1, " A", start_angle * machine::RAD_TO_DEG);
    gen_nc_let(1, " B", pitch * machine::RAD_TO_DEG);
    append_int_word(" H", holes);
    return end_cycle_block(station, index_flag, index_angle);
}
}
