// Steps that every punching cycle block shares.
#include "cycles/cycles.h"

#include "host/host_abi.h"
#include "plugin/record.h"
#include "tooling/tool_change.h"
#include "words/block.h"

void begin_punching_block(void)
{
    gen_nc_n();
    end_qu_mode();
    gen_nc_laser_disable();
    gen_nc_ni_off();
}

void append_index_words(int index_flag, double index_angle)
{
    if (index_flag == 0)
        return;
    append_to_block(" M1");
    // The C word itself follows only for index flag 1.
    gen_nc_index(1, 0, index_flag, index_angle * RAD_TO_DEG);
}
