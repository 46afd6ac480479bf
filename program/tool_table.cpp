// The header line that tells the control which tool sits in a station.
#include "program/tool_table.h"

#include "host/host_abi.h"
#include "host/records.h"
#include "machine/shapes.h"
#include "machine/units.h"
#include "tooling/stations.h"
#include "tooling/tool_options.h"
#include "words/block.h"

#include <cstring>

namespace machine = vendra::machine;

// The tool record's offset of a shape's dimension.
static int dimension_offset(int dim) { return dim == 0 ? TOOL_FIRST : TOOL_SECOND; }

static const unsigned char *turret_record(int index)
{
    return c_turret + TURRET_TABLE_HEAD + static_cast<std::size_t>(index) * TURRET_RECORD;
}

static void append_f_part(const void *tool, int tool_number, int qu_mode)
{
    machine::shape_form form = machine::shape_form_of(record_int(tool, TOOL_SHAPE));
    if (form.words == machine::F_WORDS_NONE) return;
    int f_code = machine::table_f_code(form, qu_mode);
    int a_offset = dimension_offset(form.a_dim);

    char a[SHORT_TEXT];
    char b[SHORT_TEXT];
    switch (form.words) {
    case machine::F_WORDS_A: append_format(" F%d A%s", f_code, gen_nc_d_o_u(record_double(tool, a_offset), a)); break;
    case machine::F_WORDS_A_B:
        gen_nc_d_o_u(record_double(tool, a_offset), a);
        gen_nc_d_o_u(record_double(tool, dimension_offset(form.b_dim)), b);
        append_format(" F%d A%s B%s", f_code, a, b);
        break;
    case machine::F_WORDS_REF_NUMBER: append_format(" F%d A%d", f_code, special_tool_ref_num(tool_number)); break;
    case machine::F_WORDS_REF_RECORD:
        // The record holds an integer here in place of a dimension.
        append_format(" F%d A%d", f_code, record_int(tool, a_offset));
        break;
    case machine::F_WORDS_NONE: break;
    }
}

// The G value is an angle, never converted to inches.
static void append_g_word(const void *tool)
{
    if (!machine::shape_form_of(record_int(tool, TOOL_SHAPE)).g_word || record_int(tool, TOOL_G_FLAG) != 0) return;
    char word[SHORT_TEXT];
    copy_text(word, sizeof word, " G");
    machine::format_fixed(word + 2, sizeof word - 2, record_double(tool, TOOL_G_VALUE), machine::PLAIN_DECIMALS);
    remove_zeros(word);
    remove_trailing_point(word);
    append_to_block(word);
}

void emit_tool_table_line(int station)
{
    // 1. Q/U mode first: a bad group brings its message even without a line.
    int qu_mode = 0;
    tool_qu_mode(station, &qu_mode);

    // 2. Turret data; the last matching record wins.
    int k_flag = 0;
    int s_number = 0;
    int turrets = record_int(c_turret, TURRET_TABLE_COUNT);
    for (int i = 0; i < turrets; ++i) {
        const unsigned char *r = turret_record(i);
        if (record_int(r, TURRET_STATION) == station) {
            k_flag = record_byte(r, TURRET_K_FLAG) & 1;
            s_number = record_int(r, TURRET_S_NUMBER);
        }
    }

    // 3. The tool and H length of the last punching station with the number.
    int count = station_count();
    if (count == 0) return;
    int tool_number = -1;
    double h_length = 0.0;
    for (int i = 0; i < count; ++i) {
        if (station_matches(i, station)) {
            tool_number = station_tool(i);
            h_length = station_h_length(i);
        }
    }

    // 4, 5. No line for a station without a tool the host knows.
    if (tool_number <= 0) return;
    const void *tool = find_tool_p(tool_number, &mt1);
    if (!tool) return;

    // 6 to 11. T, S, K, F part, G, H.
    append_format("T%03d", station);
    append_format(" S%d", s_number);
    append_to_block(k_flag ? " K2" : " K1");
    append_f_part(tool, tool_number, qu_mode);
    append_g_word(tool);
    char h[SHORT_TEXT];
    append_format(" H%s", gen_nc_d_o_u(h_length, h));
    gen_nc_eob();
}
