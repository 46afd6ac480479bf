// Station tables and descriptor texts of any bytes through the descriptor
// reader, the Q/U mode, the tool-change blocks and the tool table line.
#include "fuzz/fuzz_host.h"
#include "host/host_abi.h"
#include "machine/variants.h"
#include "program/tool_table.h"
#include "tooling/tool_change.h"
#include "tooling/tool_options.h"

#include <cmath>
#include <cstdint>

namespace {

using fuzz::fail;
using fuzz::input;

void check_options(const tool_options &o)
{
    const char *where = "read_tool_options";
    if (o.h_value < 0 || o.h_value > 1 || o.k_value < 0 || o.k_value > 9) fail("H or K value out of range", where);
    if (o.r_seen ? (o.r_value < 1 || o.r_value > 3) : o.r_value != 0) fail("R value out of range", where);
    if (!(o.i_value >= -1.5 - 2e-6 && o.i_value <= 10.0 + 2e-6)) fail("I value out of range", where);
    if (o.a_value < 1 || o.b_value < 1) fail("A or B value below 1", where);
    if (o.qu_mode < 0 || o.qu_mode > 2) fail("Q/U mode out of range", where);
    if (o.qu_params.qu_v2 < 0) fail("second Q/U value negative", where);
}

void check_group(bool found, int mode, const qu_group &g)
{
    const char *where = "read_qu_params";
    if (found && mode != 1 && mode != 2) fail("result and mode disagree", where);
    if (found && g.qu_v2 < 0) fail("second Q/U value negative", where);
    if (!found) {
        qu_group zero = qu_group();
        if (mode != 0 || std::memcmp(&g, &zero, sizeof g) != 0) fail("no group found, yet outputs set", where);
    }
}

void run_op(input &in)
{
    uint8_t op = in.byte();
    int station = fuzz::pick_station(in);
    switch (op % 10) {
    case 0:
    case 1: {
        tool_options o;
        std::memset(&o, 0x5a, sizeof o);   // filled afresh, whatever it held
        read_tool_options(station, &o);
        check_options(o);
        break;
    }
    case 2: {
        int mode = -7;
        tool_qu_mode(station, &mode);
        if (mode < 0 || mode > 2) fail("Q/U mode out of range", "tool_qu_mode");
        break;
    }
    case 3: {
        int mode = -7;
        qu_group g;
        std::memset(&g, 0x5a, sizeof g);
        bool found = read_qu_params(station, &mode, &g);
        check_group(found, mode, g);
        break;
    }
    case 4:
    case 5:
        // A tool change, framed as the cycles frame it.
        if (gen_nc_n() > 0) break;
        update_tool_specials(station);
        gen_nc_eob();
        flush_nc_buffer();
        if (in.byte() & 1) c_nc_tool = station;
        break;
    case 6:
        // The driver's header: an emptied buffer, one line, a flush.
        flush_nc_buffer();
        emit_tool_table_line(station);
        flush_nc_buffer();
        break;
    case 7:
        if (gen_nc_n() > 0) break;
        if (op & 0x80) cancel_tool_specials();
        else end_qu_mode();
        gen_nc_eob();
        flush_nc_buffer();
        break;
    case 8: c_nc_tool = in.integer(); break;
    default:
        c_post_processor = in.byte() & 1 ? vendra::machine::VARIANT_SPECIAL_FUNCTIONS : in.integer();
        c_mch_units = in.byte() & 1;
        break;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    input in(data, size);
    fuzz::reset_host(in);
    c_post_processor = vendra::machine::VARIANT_SPECIAL_FUNCTIONS;
    fuzz::set_stations(in, 8);
    fuzz::set_turret(in, 4);
    for (int ops = 0; ops < 32 && !in.empty(); ++ops) {
        run_op(in);
        fuzz::check_host("after a tooling call");
    }
    fuzz::show_output();
    return 0;
}
