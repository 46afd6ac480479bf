// Random sequences of handler calls through the recording host: every slot,
// any arguments, element records and host variables, the whole program run
// with a body of random elements.
#include "fuzz/fuzz_host.h"
#include "host/host_core.h"
#include "host/host_abi.h"

#include <cstdint>
#include <deque>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fuzz::input;

input *current = nullptr;   // the script that the host's callbacks go on reading
int in_main = 0;

// Both passes of one program run the same body and subroutines, as a host's
// would: the second pass reads them again from where the first began.
const size_t unset = static_cast<size_t>(-1);
size_t body_start = unset, subs_start = unset;

// Whether any of the answers taken from `before` since asked to stop.
bool answered_stop(const std::deque<int> &before, const std::deque<int> &after)
{
    size_t taken = before.size() - after.size();
    for (size_t i = 0; i < taken; ++i)
        if (before[i] > 0) return true;
    return false;
}

bool ended_block_waits()
{
    size_t used = strnlen(c_nc_buff, NC_BUFF_SIZE);
    return memmem(c_nc_buff, used, "\r\n", 2) != nullptr;
}

// One element of a machining body, as the host frames it. Returns the
// element's stop result.
int call_element(input &in)
{
    rec::element record;
    uint8_t op = in.byte();
    switch (op % 20) {
    case 0: {
        double x = in.real(), y = in.real();
        int tool = fuzz::pick_tool(in), index = in.byte() % 3;
        double angle = in.real();
        int value3 = in.byte() % 8, hit_off = in.byte() % 3;
        return pp_hit(x, y, tool, index, angle, value3, hit_off);
    }
    case 1:
    case 2: {
        // Framed as the host frames a move: a begun block before it, and
        // the block it leaves begun dropped again.
        double x = in.real(), y = in.real();
        if (gen_nc_n() > 0) return 1;
        pp_movement(x, y);
        host_core::drop_open_block();
        return flush_nc_buffer() > 0;
    }
    case 3: {
        double x = in.real(), y = in.real(), x2 = in.real(), y2 = in.real();
        fuzz::make_record(in, record);
        return pp_cut(x, y, x2, y2, record.data(), in.real());
    }
    case 4: {
        double x = in.real(), y = in.real(), x2 = in.real(), y2 = in.real();
        fuzz::make_record(in, record);
        return pp_nibble_l(x, y, x2, y2, record.data(), in.real());
    }
    case 5: {
        double x = in.real(), y = in.real(), cx = in.real(), cy = in.real();
        fuzz::make_record(in, record);
        return pp_nibble_c(x, y, cx, cy, record.data(), in.real());
    }
    case 6: {
        double x = in.real(), y = in.real(), x2 = in.real(), y2 = in.real();
        double cx = in.real(), cy = in.real();
        fuzz::make_record(in, record);
        return pp_nibble_a(x, y, x2, y2, cx, cy, record.data(), in.real());
    }
    case 7: {
        double x = in.real(), y = in.real(), d1 = in.real(), d2 = in.real();
        fuzz::make_record(in, record);
        double angle = in.real();
        int r = pp_grid(x, y, d1, d2, record.data(), angle);
        if (r != HANDLER_REFUSED) return r;
        // A refused grid goes out as single hits; a few are enough here.
        int tool, index;
        std::memcpy(&tool, record.bytes + 28, 4);
        std::memcpy(&index, record.bytes + 32, 4);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                if (gen_nc_hit(record.data(), x + i, y + j, tool, index, angle, 0, 0) != 0) return 1;
        return 0;
    }
    case 8: {
        double x = in.real(), y = in.real(), x2 = in.real(), y2 = in.real();
        double cx = in.real(), cy = in.real();
        fuzz::make_record(in, record);
        return pp_bolt_hole_circle(x, y, x2, y2, cx, cy, record.data(), in.real());
    }
    case 9: return pp_sheet_stop();
    case 10: fuzz::make_record(in, record); return pp_sheet_nc(record.data());
    case 11: fuzz::make_record(in, record); return pp_sheet_feedrate(record.data());
    case 12: return pp_sheet_move(in.real(), in.real());
    case 13: fuzz::make_record(in, record); return pp_sheet_reposition(record.data());
    case 14: return pp_sheet_flip_sheet();
    case 15: return pp_sheet_turn_sheet();
    case 16: return pp_sheet_trap_door() + pp_sheet_tab_break() + pp_sheet_dwell();
    case 17: {
        int tool = fuzz::pick_tool(in);
        double x = in.real(), y = in.real();
        int u1 = in.integer(), u2 = in.integer(), u3 = in.integer(), id = in.integer();
        return pp_sub_call(tool, x, y, u1, u2, u3, id);
    }
    case 18: {
        int tool = fuzz::pick_tool(in);
        double x = in.real(), y = in.real();
        int u1 = in.integer(), u2 = in.integer(), u3 = in.integer(), id = in.integer();
        double px = in.real(), py = in.real();
        return pp_sub_rep_call(tool, x, y, u1, u2, u3, id, px, py, in.integer());
    }
    default: return pp_laser_line() + pp_laser_arc() + pp_laser_tech_table();
    }
}

// Every block an element ends goes out with its own flush, and a stop is
// passed on as 1: nothing waits to be lost under the next text the host
// writes from the buffer's start.
int run_element(input &in)
{
    bool waited = ended_block_waits();
    int r = call_element(in);
    fuzz::check_host("element");
    if (r != 0 && r != 1) fuzz::fail("an element's result is neither 0 nor 1", "element");
    if (!waited && ended_block_waits()) fuzz::fail("an element left ended blocks unflushed", "element");
    return r;
}

// A bounded body: a handful of elements, stopping at the first stop.
int run_body(input &in)
{
    int n = in.byte() % 10;
    for (int i = 0; i < n; ++i) {
        if (run_element(in) > 0) return 1;
        fuzz::check_host("body element");
    }
    return 0;
}

void replay(size_t &start)
{
    if (start == unset) start = current->position();
    else current->seek(start);
}

int short_sims(host_list *)
{
    replay(body_start);
    return run_body(*current);
}

int output_all_subs(host_list *)
{
    replay(subs_start);
    int n = current->byte() % 3;
    for (int i = 0; i < n; ++i) {
        pp_sub_begin();
        int stop = run_body(*current);
        pp_sub_end();
        if (stop) return 1;
    }
    return 0;
}

// The block numbers of a line's N word, line by line, as flushed.
std::vector<long long> block_numbers(const std::string &text)
{
    std::vector<long long> numbers;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (text[start] == 'N') numbers.push_back(std::strtoll(text.c_str() + start + 1, nullptr, 10));
        start = end + 2;
    }
    return numbers;
}

// The dummy pass numbers every block as the real pass does, so that the
// subroutine calls can name blocks the real pass writes later.
void check_passes_alike()
{
    const rec::script &h = rec::host();
    if (block_numbers(h.dummy_output) != block_numbers(h.output))
        fuzz::fail("the dummy pass numbers its blocks unlike the real pass", "pp_main");
}

// pp_main from within a call, once at a time, both passes compared.
void run_main()
{
    if (in_main) return;
    ++in_main;
    body_start = subs_start = unset;
    rec::script &h = rec::host();
    h.dummy_output.clear();
    h.output.clear();
    std::deque<int> flushes = h.flush_answers, waits = h.wait_answers;
    // Text left in the buffer goes out with the dummy pass's first
    // block; a name with a line end in it makes header lines of its own.
    bool comparable = c_nc_buff[0] == '\0' && std::strpbrk(c_nes_name, "\r\n") == nullptr &&
        std::strpbrk(c_material, "\r\n") == nullptr;
    if (pp_main() == 0 && comparable && !answered_stop(flushes, h.flush_answers) &&
        !answered_stop(waits, h.wait_answers))
        check_passes_alike();
    --in_main;
}

// Any slot, a host variable change, or a flush.
void run_call(input &in)
{
    uint8_t op = in.byte();
    switch (op % 26) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: run_element(in); break;
    case 5: pp_movement(in.real(), in.real()); break;
    case 6: {
        char text[256];   // the host's promise: at least 256 bytes
        std::memset(text, 'x', sizeof text);
        char *r = pp_d_o_u(in.real(), text);
        if (r != text || std::memchr(text, '\0', sizeof text) == nullptr)
            fuzz::fail("pp_d_o_u text not within its buffer", "pp_d_o_u");
        break;
    }
    case 7: pp_n(); break;
    case 8: pp_eob(); break;
    case 9: pp_g(in.integer()); break;
    case 10: pp_m(in.integer()); break;
    case 11: {
        int f = in.integer();
        double x = in.real();
        pp_x_y(f, x, in.real());
        break;
    }
    case 12: pp_tool(in.integer()); break;
    case 13: {
        int a = in.integer(), b = in.integer(), flag = in.byte() % 4;
        pp_index(a, b, flag, in.real());
        break;
    }
    case 14: {
        double i = in.real();
        pp_i_j(i, in.real());
        break;
    }
    case 15: {
        int flag = in.byte() % 3;
        std::string prefix = in.text(1200);
        pp_let(flag, prefix.c_str(), in.real());
        break;
    }
    case 16: pp_feedrate(in.real()); break;
    case 17:
        pp_hit_on();
        pp_ni_on();
        pp_ni_off();
        pp_hit_off();
        pp_laser_enable();
        pp_laser_disable();
        pp_laser_on();
        pp_laser_off();
        break;
    case 18: {
        rec::element record;
        fuzz::make_record(in, record);
        pp_la_parms(record.data());
        break;
    }
    case 19:
        pp_main_questions();
        pp_sub_begin();
        pp_sub_end();
        // The generators the handlers use, called bare.
        if (op & 0x80) {
            gen_nc_laser_enable();
            gen_nc_ni_on(1);
        } else {
            gen_nc_laser_disable();
            gen_nc_ni_off();
        }
        break;
    case 20: run_main(); break;
    case 21: flush_nc_buffer(); break;
    case 22: fuzz::set_host_variables(in); break;
    case 23: {
        // The host's buffer nearly full, with a begun block in it.
        size_t used = NC_BUFF_SIZE - 1 - in.byte() % 64;
        std::memset(c_nc_buff, 'x', used);
        c_nc_buff[used] = '\0';
        break;
    }
    case 24: c_nc_absolute = in.byte() & 1; break;
    default: c_nc_tool = fuzz::pick_station(in); break;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    input in(data, size);
    current = &in;
    fuzz::reset_host(in);
    rec::host().short_sims = short_sims;
    rec::host().output_all_subs = output_all_subs;
    fuzz::set_stations(in, 8);
    fuzz::set_turret(in, 4);
    fuzz::set_host_variables(in);
    for (int calls = 0; calls < 64 && !in.empty(); ++calls) {
        run_call(in);
        fuzz::check_host("after a handler call");
    }
    current = nullptr;
    fuzz::show_output();
    return 0;
}
