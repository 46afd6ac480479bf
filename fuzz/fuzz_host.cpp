#include "fuzz/fuzz_host.h"

#include "machine/variants.h"
#include "tooling/modes.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void fail(const char *what, const char *where)
{
    show_output();
    std::fprintf(stderr, "fuzz finding: %s (%s)\n", what, where);
    std::abort();
}

void check_host(const char *where)
{
    if (std::memchr(c_nc_buff, '\0', NC_BUFF_SIZE) == nullptr) fail("c_nc_buff has no NUL within NC_BUFF_SIZE", where);
    const special_record &s = special_state;
    if (s.f_mode < 0 || s.f_mode > 2 || s.f_h < 0 || s.f_h > 1 || s.f_k < 0 || s.f_k > 9)
        fail("F function state out of range", where);
    if (s.r_code < 0 || s.r_code > 3 || (s.r_active != 0) != (s.r_code != 0))
        fail("R function state out of range", where);
    if (s.a_v < 0 || s.b_v < 0 || (s.a_active && s.a_v < 1) || (s.b_active && s.b_v < 1))
        fail("A or B function state out of range", where);
    if (s.qu_mode < 0 || s.qu_mode > 2) fail("Q/U mode out of range", where);
}

static int answer_of(uint8_t code)
{
    switch (code % 8) {
    case 0: return 1;
    case 1: return 2;
    case 2: return -1;
    case 3: return std::numeric_limits<int>::max();
    case 4: return std::numeric_limits<int>::min();
    default: return 0;
    }
}

void reset_host(input &in)
{
    rec::reset();
    special_state = special_record();
    rec::script &h = rec::host();
    h.log_calls = false;
    h.on_call = [](const char *name) { check_host(name); };

    // Flushes: go on for a while, then perhaps a stop (which the host keeps),
    // or answers that are no stop.
    uint8_t flushes = in.byte();
    if (flushes >= 160) {
        int go_on = flushes - 160;
        for (int i = 0; i < go_on; ++i)
            h.flush_answers.push_back(i % 7 == 3 ? -1 : 0);
        int stop = answer_of(in.byte());
        h.flush_answers.push_back(stop);
        if (flushes & 1)
            for (int i = 0; i < 64; ++i)
                h.flush_answers.push_back(1);
    }
    uint8_t waits = in.byte();
    for (int i = 0; i < 8; ++i)
        h.wait_answers.push_back((waits >> i) & 1 ? answer_of(in.byte()) : 0);

    // Messages the host's table may hold: formats good and bad.
    uint8_t messages = in.byte();
    const int numbers[] = {836, 837, 1338};
    for (int i = 0; i < 3; ++i)
        if ((messages >> i) & 1) {
            std::string t = in.text(700);
            h.messages[numbers[i]] = t.c_str();   // the host's texts end at a NUL
        }

    uint8_t lasers = in.byte();
    for (int i = 0; i < 8; ++i)
        if ((lasers >> i) & 1) h.laser_tools.insert(i);
}

void set_host_variables(input &in)
{
    uint8_t variant = in.byte();
    c_post_processor = variant % 4 == 0 ? vendra::machine::VARIANT_AXIS_GRIDS
        : variant % 4 == 3              ? in.integer()
                                        : vendra::machine::VARIANT_SPECIAL_FUNCTIONS;
    c_mch_units = in.byte() % 3 == 1 ? 1 : in.integer();
    c_nc_absolute = in.byte() & 1;
    c_line_number_inc = in.integer();
    c_nc_block = in.integer();
    c_nc_max_lines = in.integer();
    c_nissh_clamp_check = in.integer();
    c_nc_rewind_flag = in.integer();
    c_program_number = in.integer();
    c_nc_use_program_number = in.integer();
    c_sim_draw_type = in.integer();
    c_nc_tool = in.integer();
    c_nc_x = in.real();
    c_nc_y = in.real();
    c_nc_feedrate = in.real();
    c_initial_feedrate = in.real();
    c_load_pos_y = in.real();
    c_sheet_x = in.real();
    c_sheet_y = in.real();
    c_thickness = in.real();
    c_table_size_x = in.real();
    c_table_size_y = in.real();
    c_nc_tool_a = in.real();
    std::string name = in.text(rec::NAME_SIZE - 1);
    std::memcpy(c_nes_name, name.data(), name.size());
    std::string material = in.text(rec::NAME_SIZE - 1);
    std::memcpy(c_material, material.data(), material.size());

    // Clamp positions and a count that may claim more than there are.
    rec::script &h = rec::host();
    int clamps = in.byte() % 8;
    for (int i = 0; i < clamps; ++i)
        h.clamps.push_back(in.real());
    uint8_t count = in.byte();
    c_clamps = count < 200 ? clamps : count < 250 ? count : in.integer();

    int subs = in.byte() % 4;
    for (int i = 0; i < subs; ++i) {
        int id = in.integer();
        h.sub_start[id] = in.integer();
        h.sub_end[id] = in.integer();
    }
}

void set_stations(input &in, int max)
{
    rec::script &h = rec::host();
    int n = in.byte() % (max + 1);
    for (int i = 0; i < n; ++i) {
        uint8_t kind = in.byte();
        int tool = kind & 0x80 ? in.integer() : kind & 7;
        int station = kind & 0x40 ? in.integer() : (kind >> 3) & 7;
        std::string d = in.text(STATION_RECORD - 45);
        rec::add_station_raw(tool, station, std::vector<unsigned char>(d.begin(), d.end()));
        double hl = in.real();
        std::memcpy(c_tool_stations + 4 + STATION_RECORD * i + 16, &hl, 8);

        // Its tool's record, for the tool table line.
        uint8_t shape = in.byte();
        if (shape < 224) {
            int g_flag = in.byte() & 1;
            double g = in.real(), first = in.real(), second = in.real();
            rec::add_tool(tool, shape % 20 - 2, first, second, g_flag, g);
        }
        if (in.byte() & 1) h.special_refs[tool] = in.integer();
    }
    // A count of 0 or less means no stations, whatever the records hold.
    if (in.byte() == 0xa5) {
        int count = -static_cast<int>(in.byte());
        std::memcpy(c_tool_stations, &count, 4);
    }
}

void set_turret(input &in, int max)
{
    int n = in.byte() % (max + 1);
    for (int i = 0; i < n; ++i) {
        uint8_t kind = in.byte();
        int station = kind & 0x80 ? in.integer() : kind & 7;
        rec::add_turret(station, in.integer(), false);
        c_turret[4 + TURRET_RECORD * i + 12] = in.byte();
    }
}

int pick_tool(input &in)
{
    uint8_t kind = in.byte();
    int count = 0;
    std::memcpy(&count, c_tool_stations, 4);
    if (kind < 192 && count > 0) {
        int i = kind % (count < rec::MAX_STATIONS ? count : rec::MAX_STATIONS);
        int tool;
        std::memcpy(&tool, c_tool_stations + 4 + STATION_RECORD * i + 8, 4);
        return tool;
    }
    return kind < 240 ? kind % 8 : in.integer();
}

int pick_station(input &in)
{
    uint8_t kind = in.byte();
    int count = 0;
    std::memcpy(&count, c_tool_stations, 4);
    if (kind < 192 && count > 0) {
        int i = kind % (count < rec::MAX_STATIONS ? count : rec::MAX_STATIONS);
        int station;
        std::memcpy(&station, c_tool_stations + 4 + STATION_RECORD * i + 12, 4);
        return station;
    }
    return kind < 240 ? kind % 8 : in.integer();
}

void make_record(input &in, rec::element &record)
{
    uint8_t kind = in.byte();
    if (kind % 4 == 0) {
        in.bytes(record.bytes, sizeof record.bytes);
        return;
    }
    record.set_byte(21, in.byte());
    record.set_byte(22, in.byte());
    record.set_int(28, pick_tool(in));
    uint8_t index = in.byte();
    record.set_int(32, index < 128 ? index % 3 : in.integer());
    if (kind % 4 == 1) {
        // A pass-through text, perhaps longer than the block buffer's room,
        // its NUL perhaps missing to the record's end.
        std::string t = in.text(rec::ELEMENT_RECORD - 60);
        std::memcpy(record.bytes + 60, t.data(), t.size());
        if (in.byte() & 1) std::memset(record.bytes + 60 + t.size(), 'x', sizeof record.bytes - 60 - t.size());
        return;
    }
    // The fields of the cycle and sheet records, by offset.
    static const int ints[] = {60, 80, 100, 120};
    static const int doubles[] = {60, 64, 68, 72, 76, 84, 92, 232, 292};
    int n = in.byte() % 16;
    for (int i = 0; i < n; ++i) {
        uint8_t field = in.byte();
        if (field & 0x80) record.set_int(ints[field % 4], field & 0x40 ? in.integer() : field % 5);
        else record.set_double(doubles[field % 9], in.real());
    }
}

void show_output()
{
    static const bool show = std::getenv("FUZZ_SHOW") != nullptr;
    if (!show) return;
    std::fprintf(stderr, "---- dummy pass\n%s---- output\n%s%.*s\n----\n", rec::host().dummy_output.c_str(),
                 rec::host().output.c_str(), static_cast<int>(strnlen(c_nc_buff, NC_BUFF_SIZE)), c_nc_buff);
}

}
