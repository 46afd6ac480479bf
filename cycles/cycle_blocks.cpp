// Steps that the punching cycle blocks share.
#include "cycles/cycles.h"

#include "host/host_abi.h"
#include "host/records.h"
#include "machine/units.h"
#include "tooling/tool_change.h"
#include "words/block.h"

namespace machine = vendra::machine;

void append_index_words(int index_flag, double index_angle)
{
    if (index_flag == 0) return;
    append_to_block(" M1");
    // The C word itself follows only for index flag 1.
    gen_nc_index(1, 0, index_flag, index_angle * machine::RAD_TO_DEG);
}

int hit_instead(void *record, double x, double y, double index_angle)
{
    int answer = gen_nc_hit(record, x, y, record_int(record, ELEMENT_TOOL), record_int(record, ELEMENT_INDEX_FLAG),
                            index_angle, record_value3(record), record_value1(record));
    return answer != 0 ? HANDLER_STOP : HANDLER_GO_ON;
}

void begin_cycle_block(int station, int g_code)
{
    begin_punching_block();
    update_tool_specials(station);
    gen_nc_g(g_code);
}

int end_cycle_block(int station, int index_flag, double index_angle)
{
    gen_nc_tool(station);
    gen_nc_feedrate(1, c_nc_feedrate);
    append_index_words(index_flag, index_angle);
    return end_block_and_flush();
}
