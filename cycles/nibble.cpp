// Nibbling along lines (G80/G161), circles and arcs (G81/G162).
#include "cycles/cycles.h"

#include "cycles/handlers.h"
#include "host/host_abi.h"
#include "host/records.h"
#include "machine/nibbling.h"
#include "machine/units.h"
#include "machine/variants.h"
#include "tooling/modes.h"
#include "tooling/tool_change.h"
#include "tooling/tool_options.h"
#include "words/block.h"

#include <cmath>

namespace machine = vendra::machine;

// One nibbled segment as its block words see it.
struct nibble_segment {
    bool line;   // G80/G161 with L, else G81/G162 with R and B
    double start_x;   // where nibbling begins, for the continuity test
    double start_y;
    double word_x;   // the X/Y words: start of a line, centre of a circle or arc
    double word_y;
    double size;   // L of a line, signed R of a circle or arc
    double a;
    double b;
    double end_x;   // where the machine ends the segment
    double end_y;
    double s_value;
};

int nibble_s_code(double value) { return machine::nibble_s_code(value); }

// The form: the Q/U function exists only on one machine; elsewhere a Q or U
// group would leave the block without its feed and pitch.
static int segment_qu_mode(int station)
{
    int mode = 0;
    tool_qu_mode(station, &mode);
    return machine::has_special_functions(c_post_processor) ? mode : 0;
}

static void write_path_words(const nibble_segment *segment)
{
    gen_nc_let(0, segment->line ? " L" : " R", segment->size);
    gen_nc_let(1, " A", segment->a);
    if (!segment->line) gen_nc_let(1, " B", segment->b);
}

static int write_qu_segment(int station, const nibble_segment *segment)
{
    // 1. A segment that does not start where the last one ended lifts the tool.
    gen_nc_n();
    if (!machine::about(segment->start_x, special_state.last_x) ||
        !machine::about(segment->start_y, special_state.last_y))
        gen_nc_ni_off();
    gen_nc_laser_disable();

    // 2. Specials; with the same tool the Q/U function may have been ended
    //    by a hit or a pattern since, and is switched on again.
    update_tool_specials(station);
    if (special_state.qu_mode == 0 && station > 0) start_qu_function(station);
    gen_nc_ni_on(1);

    // 3. The cycle, its I, F and K from the tool's group.
    gen_nc_g(segment->line ? 161 : 162);
    gen_nc_x_y(1, segment->word_x, segment->word_y);
    gen_nc_let(1, " I", special_state.qu_params.qu_v1);
    gen_nc_let(1, " J", 0.0);
    gen_nc_let(1, " P", 0.0);
    write_path_words(segment);
    append_int_word(" H", 0);
    gen_nc_tool(station);
    gen_nc_let(1, " F", special_state.qu_params.qu_v2);
    append_int_word(" M", 0);
    append_int_word(" K", special_state.qu_params.qu_v3);

    // 4. The path goes on from here only once the block is out.
    if (end_block_and_flush() != HANDLER_GO_ON) return HANDLER_STOP;
    special_state.last_x = segment->end_x;
    special_state.last_y = segment->end_y;
    return HANDLER_GO_ON;
}

static int write_plain_segment(int station, int index_flag, double index_angle, const nibble_segment *segment)
{
    // 1. Block opened, specials in line with the tool.
    gen_nc_n();
    end_qu_mode();
    gen_nc_laser_disable();
    update_tool_specials(station);
    gen_nc_ni_on(1);

    // 2. The cycle with the S code of the record.
    gen_nc_g(segment->line ? 80 : 81);
    gen_nc_x_y(1, segment->word_x, segment->word_y);
    gen_nc_let(0, " P", 0.0);
    write_path_words(segment);
    append_int_word(" S", nibble_s_code(segment->s_value));
    gen_nc_tool(station);
    gen_nc_feedrate(1, c_nc_feedrate);
    gen_nc_index(1, 0, index_flag, index_angle * machine::RAD_TO_DEG);

    return end_block_and_flush();
}

static int write_segment(int station, int mode, const void *record, double index_angle, const nibble_segment *segment)
{
    if (mode != 0) return write_qu_segment(station, segment);
    return write_plain_segment(station, record_int(record, ELEMENT_INDEX_FLAG), index_angle, segment);
}

// R is signed by the sense of the path: positive only for direction 1.
static double signed_radius(const void *record)
{
    double radius = record_double(record, NIBBLE_RADIUS);
    return record_int(record, NIBBLE_DIRECTION) == 1 ? radius : -radius;
}

extern "C" {

int handle_nibble_l(double x, double y, double x2, double y2, void *record, double index_angle)
{
    // 1. Station, geometry, form.
    int station = tool_to_turret_station(record_int(record, ELEMENT_TOOL));
    double dx = x2 - x;
    double dy = y2 - y;
    nibble_segment segment;
    segment.line = true;
    segment.start_x = segment.word_x = x;
    segment.start_y = segment.word_y = y;
    segment.size = std::sqrt(dx * dx + dy * dy);
    // A line keeps its direction unreduced, in (-180, 180].
    segment.a = std::atan2(dy, dx) * machine::RAD_TO_DEG;
    segment.b = 0.0;
    segment.end_x = x2;
    segment.end_y = y2;
    segment.s_value = record_double(record, NIBBLE_LINE_S);
    int mode = segment_qu_mode(station);

    // 2. The block.
    return write_segment(station, mode, record, index_angle, &segment);
}

int handle_nibble_c(double x, double y, double cx, double cy, void *record, double index_angle)
{
    // 1. Station, geometry, form.
    int station = tool_to_turret_station(record_int(record, ELEMENT_TOOL));
    double start = std::atan2(y - cy, x - cx) * machine::RAD_TO_DEG;
    int mode = segment_qu_mode(station);

    // 2. A full turn: it ends one turn after it starts, at its start point.
    nibble_segment segment;
    segment.line = false;
    segment.start_x = segment.end_x = x;
    segment.start_y = segment.end_y = y;
    segment.word_x = cx;
    segment.word_y = cy;
    segment.size = signed_radius(record);
    segment.a = cad_fmod(start, 360.0);
    segment.b = cad_fmod(360.0 + start, 360.0);
    segment.s_value = record_double(record, NIBBLE_ARC_S);

    // 3. The block.
    return write_segment(station, mode, record, index_angle, &segment);
}

int handle_nibble_a(double x, double y, double x2, double y2, double cx, double cy, void *record, double index_angle)
{
    // 1. Station and form.
    int station = tool_to_turret_station(record_int(record, ELEMENT_TOOL));
    int mode = segment_qu_mode(station);

    // 2. Start and swept angle; the host's sweep is taken as counter-clockwise.
    int direction = record_int(record, NIBBLE_DIRECTION);
    double start = 0.0;
    double end = 0.0;
    double swept = 0.0;
    calc_sra_era_da(x, y, x2, y2, cx, cy, static_cast<double>(direction), &start, &end, &swept);
    if (direction == -1) swept = swept * -1.0;

    // 3. The segment.
    nibble_segment segment;
    segment.line = false;
    segment.start_x = x;
    segment.start_y = y;
    segment.word_x = cx;
    segment.word_y = cy;
    segment.size = signed_radius(record);
    segment.a = cad_fmod(start * machine::RAD_TO_DEG, 360.0);
    segment.b = cad_fmod((start + swept) * machine::RAD_TO_DEG, 360.0);
    segment.end_x = x2;
    segment.end_y = y2;
    segment.s_value = record_double(record, NIBBLE_ARC_S);

    // 4. The block.
    return write_segment(station, mode, record, index_angle, &segment);
}
}
