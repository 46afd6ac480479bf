#include "sim/host.h"

#include "diagnostics/messages.h"
#include "diagnostics/report.h"

#include "host/host_core.h"
#include "host/host_utils.h"
#include "host/host_variables.h"
#include "machine/limits.h"
#include "host/slots.h"
#include "sim/records.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <string_view>

namespace vendra::sim {

namespace {

host_state the_state;

// The host's own lines, the plug-in's messages and the trace, for the run
// of install_nest.
std::unique_ptr<diagnostics::report> the_report;
std::unique_ptr<diagnostics::plugin_messages> the_messages;

bool tracing() { return the_state.options.trace; }

// Callers build their text only when tracing is on.
void trace(const std::string &text)
{
    if (tracing() && the_report) the_report->say<diagnostics::kind::trace>(text);
}

// A fixed text, made a string only when tracing is on: some come at every
// tool change.
void trace(const char *text)
{
    if (tracing()) trace(std::string(text));
}

bool has_tool(nest::op o)
{
    return o == nest::op::hit || o == nest::op::cut || o == nest::op::nibble_line || o == nest::op::nibble_circle ||
        o == nest::op::nibble_arc || o == nest::op::grid || o == nest::op::bolt_circle || o == nest::op::sub_call ||
        o == nest::op::sub_repeat;
}

// "body[3] hit, tool 101, station 1": the element as it runs, the station
// as the host maps the tool.
std::string element_words(const nest::element &e)
{
    std::string s = e.path() + " " + nest::op_name(e.kind);
    if (!has_tool(e.kind)) return s;
    s += ", tool " + std::to_string(e.tool);
    for (const nest::station_def &st : the_state.the_nest->stations)
        if (st.tool == e.tool) return s + ", station " + std::to_string(st.station);
    return s + ", no station";
}

void element_running(const nest::element *e)
{
    if (the_messages) the_messages->element_running(e, e ? nest::op_name(e->kind) : nullptr);
}

const char *pass_name() { return c_nc_dummy_post_pass ? "dummy pass" : "real pass"; }

std::string element_line(const nest::element &e)
{
    std::string s = std::string(pass_name()) + ": " + e.path() + " " + nest::op_name(e.kind);
    switch (e.kind) {
    case nest::op::stop:
    case nest::op::flip:
    case nest::op::turn:
    case nest::op::trap_door:
    case nest::op::tab_break:
    case nest::op::dwell: return s;
    case nest::op::nc: return s + " \"" + e.text + "\"";
    case nest::op::feedrate: return s + " rate " + nest::value_text(e.rate);
    default: break;
    }
    s += " x " + nest::value_text(e.x) + " y " + nest::value_text(e.y);
    if (e.kind != nest::op::move && e.kind != nest::op::sheet_move && e.kind != nest::op::reposition)
        s += " tool " + std::to_string(e.tool);
    if (e.kind == nest::op::sub_call || e.kind == nest::op::sub_repeat) s += " sub " + std::to_string(e.sub);
    return s;
}

std::size_t buffer_length() { return strnlen(c_nc_buff, NC_BUFF_SIZE); }

int stop_result(int r) { return r > 0 || host_core::stop_requested() ? 1 : 0; }

const char *const PROGRAM_TOO_LARGE = "error: the program grows past 256 MiB";

// Where flushed lines go: counted in the dummy pass, the program in the real
// one. Both passes are held to the size cap, so that a program too large
// stops in the dummy pass already.
void take_lines(const char *text, std::size_t length, bool dummy_pass)
{
    std::string_view lines(text, length);
    if (tracing()) {
        std::size_t start = 0;
        while (start < lines.size()) {
            std::size_t end = lines.find("\r\n", start);
            trace(std::string(dummy_pass ? "  (dropped) " : "  ") + std::string(lines.substr(start, end - start)));
            start = end + 2;
        }
    }
    if (dummy_pass) {
        for (std::size_t at = lines.find("\r\n"); at != std::string_view::npos; at = lines.find("\r\n", at + 2))
            ++the_state.dummy_lines;
        if (the_state.dummy_bytes + length > machine::MAX_PROGRAM_BYTES) request_stop(PROGRAM_TOO_LARGE);
        the_state.dummy_bytes += length;
    } else if (the_state.program_bytes + length > machine::MAX_PROGRAM_BYTES) {
        request_stop(PROGRAM_TOO_LARGE);
    } else {
        the_state.program_bytes += length;
        the_state.program.append(text, length);
        program_sink *sink = the_state.options.program;
        if (sink && the_state.program.size() >= PROGRAM_CHUNK) {
            sink->write(the_state.program.data(), the_state.program.size());
            the_state.program.clear();
        }
    }
}

// A grid that the plug-in refused, as its single hits, row by row.
int grid_as_hits(const nest::element &e, unsigned char *record)
{
    double d1 = nest::radians(e.dir1), d2 = nest::radians(e.dir2), angle = nest::radians(e.angle);
    for (int j = 0; j < e.count2; ++j)
        for (int i = 0; i < e.count1; ++i) {
            double x = e.x + static_cast<double>(i) * e.pitch1 * std::cos(d1) +
                static_cast<double>(j) * e.pitch2 * std::cos(d2);
            double y = e.y + static_cast<double>(i) * e.pitch1 * std::sin(d1) +
                static_cast<double>(j) * e.pitch2 * std::sin(d2);
            if (gen_nc_hit(record, x, y, e.tool, e.index, angle, 0, 0) != 0 || host_core::stop_requested()) return 1;
        }
    return 0;
}

// The elements whose handler is given the host's record of them (a hit,
// a move and the sheet events without one take their values as arguments).
bool takes_record(nest::op o)
{
    switch (o) {
    case nest::op::cut:
    case nest::op::nibble_line:
    case nest::op::nibble_circle:
    case nest::op::nibble_arc:
    case nest::op::grid:
    case nest::op::bolt_circle:
    case nest::op::nc:
    case nest::op::feedrate:
    case nest::op::reposition: return true;
    default: return false;
    }
}

int run_element(const nest::element &e)
{
    // One buffer for every element, grown for a long pass-through text.
    std::vector<unsigned char> &buffer = the_state.element_record;
    unsigned char *record = nullptr;
    if (takes_record(e.kind)) {
        if (buffer.size() < element_record_bytes(e)) buffer.resize(element_record_bytes(e));
        record = buffer.data();
        fill_element_record(e, record);
    }
    double angle = nest::radians(e.angle);
    switch (e.kind) {
    case nest::op::hit: return pp_hit(e.x, e.y, e.tool, e.index, angle, e.value3, e.hit_off ? 1 : 0);
    case nest::op::move:
        gen_nc_n();
        pp_movement(e.x, e.y);
        host_core::drop_open_block();
        return flush_nc_buffer();
    case nest::op::cut: return pp_cut(e.x, e.y, e.x2, e.y2, record, angle);
    case nest::op::nibble_line: return pp_nibble_l(e.x, e.y, e.x2, e.y2, record, angle);
    case nest::op::nibble_circle: return pp_nibble_c(e.x, e.y, e.cx, e.cy, record, angle);
    case nest::op::nibble_arc: return pp_nibble_a(e.x, e.y, e.x2, e.y2, e.cx, e.cy, record, angle);
    case nest::op::grid: {
        int r = pp_grid(e.x, e.y, nest::radians(e.dir1), nest::radians(e.dir2), record, angle);
        if (r == HANDLER_REFUSED) {
            if (tracing()) trace(std::string(pass_name()) + ": " + e.path() + " refused, written as single hits");
            return grid_as_hits(e, record);
        }
        return r;
    }
    case nest::op::bolt_circle: return pp_bolt_hole_circle(e.x, e.y, e.x2, e.y2, e.cx, e.cy, record, angle);
    case nest::op::stop: return pp_sheet_stop();
    case nest::op::flip: return pp_sheet_flip_sheet();
    case nest::op::turn: return pp_sheet_turn_sheet();
    case nest::op::trap_door: return pp_sheet_trap_door();
    case nest::op::tab_break: return pp_sheet_tab_break();
    case nest::op::dwell: return pp_sheet_dwell();
    case nest::op::nc: return pp_sheet_nc(record);
    case nest::op::feedrate: return pp_sheet_feedrate(record);
    case nest::op::sheet_move: return pp_sheet_move(e.x, e.y);
    case nest::op::reposition: return pp_sheet_reposition(record);
    case nest::op::sub_call: return pp_sub_call(e.tool, e.x, e.y, 0, 0, 0, e.sub);
    case nest::op::sub_repeat: return pp_sub_rep_call(e.tool, e.x, e.y, 0, 0, 0, e.sub, e.pitch_x, e.pitch_y, e.runs);
    }
    return 0;
}

const nest::station_def *first_station_of(int tool) { return the_state.the_nest->first_station(tool); }

int tool_position(int tool)
{
    const nest::tool_def *t = the_state.the_nest->find_tool(tool);
    return t ? static_cast<int>(t - the_state.the_nest->tools.data()) : -1;
}

void copy_name(char *out, const std::string &text)
{
    std::memset(out, 0, nest::TEXT_SIZE);
    std::memcpy(out, text.data(), text.size() < nest::TEXT_SIZE - 1 ? text.size() : nest::TEXT_SIZE - 1);
}

// Records of the tables as install_nest last filled them: at first, all.
std::size_t station_records_filled = host_sizes::STATIONS;
std::size_t turret_records_filled = host_sizes::TURRET;

// The table's bytes that may be other than zero: its count's records, or
// the records filled last, whichever are more.
std::size_t table_filled(const unsigned char *table, std::size_t filled, std::size_t most,
                         std::size_t (*bytes)(std::size_t))
{
    int count;
    std::memcpy(&count, table, sizeof count);
    std::size_t counted = count < 0 ? most : std::min(static_cast<std::size_t>(count), most);
    return bytes(std::max(counted, filled));
}
std::size_t stations_filled()
{
    return table_filled(c_tool_stations, station_records_filled, host_sizes::STATIONS, station_table_bytes);
}
std::size_t turret_filled()
{
    return table_filled(c_turret, turret_records_filled, host_sizes::TURRET, turret_table_bytes);
}

const nest::nest &empty_nest()
{
    static const nest::nest none;
    return none;
}

}

host_state &state() { return the_state; }

std::vector<std::string> empty_slots()
{
    std::vector<std::string> names;
#define VENDRA_SIM_CHECK(name)                                                                                         \
    if (!pp_##name) names.push_back("pp_" #name);
    VENDRA_SLOTS(VENDRA_SIM_CHECK)
#undef VENDRA_SIM_CHECK
    return names;
}

void clear_slots() { host_core::clear_slots(); }

void request_stop(const std::string &reason) { host_core::request_stop(reason); }
bool stop_requested() { return host_core::stop_requested(); }
const std::string &stop_reason() { return host_core::stop_reason(); }

void install_nest(const nest::nest &n, const host_options &options)
{
    the_state = host_state();
    host_core::reset(take_lines);
    the_state.the_nest = &n;
    the_state.options = options;
    the_messages.reset();
    the_report.reset(
        new diagnostics::report(the_state.options.diagnostics ? *the_state.options.diagnostics : std::cerr));
    the_messages.reset(new diagnostics::plugin_messages(
        *the_report, [](const void *e) { return element_words(*static_cast<const nest::element *>(e)); }));
    the_state.tool_records.assign(n.tools.size() * TOOL_RECORD, 0);
    for (std::size_t i = 0; i < n.tools.size(); ++i)
        fill_tool_record(n.tools[i], the_state.tool_records.data() + i * TOOL_RECORD);

    // The slots stay as the plug-in filled them; what the nest does not
    // give starts at zero. Of the two tables (170 and 30 KB) only what the
    // last nest filled, or what their counts say another filled, is cleared.
    host_core::clear_variables(stations_filled(), turret_filled());
    c_line_number_inc = n.block_step;
    c_nc_block = n.block_step;
    c_nc_max_lines = n.max_blocks;
    c_nc_absolute = 1;
    c_mch_units = n.units;
    c_post_processor = n.variant;
    c_nissh_clamp_check = n.clamp_check ? 1 : 0;
    c_nc_rewind_flag = n.rewind ? 1 : 0;
    c_clamps = static_cast<int>(n.clamps.size());
    c_program_number = n.program_number;
    c_nc_use_program_number = n.write_program_number ? 1 : 0;
    c_sim_draw_type = n.sim_draw_type;
    c_table_size_x = n.table_size[0];
    c_table_size_y = n.table_size[1];
    c_nc_x = c_table_size_x;
    c_nc_y = c_table_size_y;
    c_initial_feedrate = n.initial_feedrate;
    c_nc_feedrate = n.initial_feedrate;
    c_load_pos_y = n.load_position_y;
    c_sheet_x = n.size[0];
    c_sheet_y = n.size[1];
    c_thickness = n.thickness;
    copy_name(c_nes_name, n.name);
    copy_name(c_material, n.material);

    fill_station_table(n.stations, c_tool_stations, nest::MAX_STATIONS);
    fill_turret_table(n.turret, c_turret, nest::MAX_TURRET);
    station_records_filled = std::min(n.stations.size(), nest::MAX_STATIONS);
    turret_records_filled = std::min(n.turret.size(), nest::MAX_TURRET);
}

void release()
{
    the_state = host_state();
    host_core::reset(take_lines);
    the_messages.reset();
    the_report.reset();
}

run_result run_program()
{
    run_result result;
    int r = pp_main_questions();
    if (r > 0) request_stop("stopped: pp_main_questions asked to stop");
    if (!host_core::stop_requested()) {
        r = pp_main();
        if (r > 0)
            request_stop("stopped: the plug-in ended the run early (pp_main returned " + std::to_string(r) + ")");
    }
    if (the_messages) the_messages->finish();
    if (host_core::stop_requested()) {
        result.stopped = true;
        result.reason = host_core::stop_reason();
        return result;
    }
    if (tracing() && buffer_length() > 0)
        trace("left in the block buffer and not written: \"" + std::string(c_nc_buff, buffer_length()) + "\"");
    program_sink *sink = the_state.options.program;
    if (sink && !the_state.program.empty()) {
        sink->write(the_state.program.data(), the_state.program.size());
        the_state.program.clear();
    }
    return result;
}

int run_elements(const nest::element_list &elements)
{
    for (const nest::element &e : elements) {
        if (tracing()) trace(element_line(e));
        element_running(&e);
        if (stop_result(run_element(e))) {
            element_running(nullptr);
            return 1;
        }
    }
    element_running(nullptr);
    return 0;
}

}

using namespace vendra;
using sim::the_messages;
using sim::the_state;

// ---- host functions ----
extern "C" {

int flush_nc_buffer(void) { return host_core::flush(); }
int gen_nc_n(void) { return host_core::begin_block(); }
void gen_nc_eob(void) { pp_eob(); }
void gen_nc_g(int code) { pp_g(code); }
void gen_nc_x_y(int flag, double x, double y) { pp_x_y(flag, x, y); }
void gen_nc_tool(int number) { pp_tool(number); }
void gen_nc_let(int flag, const char *prefix, double value) { pp_let(flag, prefix, value); }
void gen_nc_index(int a, int b, int index_flag, double degrees) { pp_index(a, b, index_flag, degrees); }
char *gen_nc_d_o_u(double length, char *text) { return pp_d_o_u(length, text); }

void gen_nc_ni_on(int) { host_core::nibbling_on(); }
void gen_nc_ni_off(void) { host_core::nibbling_off(); }
void gen_nc_hit_off(void) { pp_hit_off(); }
void gen_nc_laser_enable(void) { host_core::laser_on(); }
void gen_nc_laser_disable(void) { host_core::laser_off(); }
void gen_nc_feedrate(int mode, double rate) { host_core::set_feedrate(mode, rate); }

int gen_nc_hit(void *, double x, double y, int tool, int index_flag, double index_angle, int value3, int value1)
{
    return pp_hit(x, y, tool, index_flag, index_angle, value3, value1);
}

namespace vendra::sim {
namespace {

// The numbers noted for a subroutine id, null for an id that the nest lacks.
const host_state::noted_blocks *noted_for(int sub_id)
{
    const nest::subroutine *s = the_state.the_nest ? the_state.the_nest->find_subroutine(sub_id) : nullptr;
    if (!s) return nullptr;
    std::size_t at = static_cast<std::size_t>(s - the_state.the_nest->subroutines.data());
    return at < the_state.sub_blocks.size() ? &the_state.sub_blocks[at] : nullptr;
}

}
}

int gen_nc_sub_call_start_n(int sub_id)
{
    const sim::host_state::noted_blocks *b = sim::noted_for(sub_id);
    return b && b->has_first ? b->first : 0;
}

int gen_nc_sub_call_end_n(int sub_id)
{
    const sim::host_state::noted_blocks *b = sim::noted_for(sub_id);
    return b && b->has_last ? b->last : 0;
}

int gen_nc_short_sims(struct host_list *list)
{
    if (sim::tracing())
        sim::trace(std::string(sim::pass_name()) + ": body (list " +
                   (list == &ol1      ? "ol1"
                        : list == &sl ? "sl"
                                      : "unknown") +
                   ")");
    const nest::nest &n = the_state.the_nest ? *the_state.the_nest : sim::empty_nest();
    return sim::run_elements(n.body);
}

int gen_nc_output_all_subs(struct host_list *)
{
    const nest::nest &n = the_state.the_nest ? *the_state.the_nest : sim::empty_nest();
    the_state.sub_blocks.resize(n.subroutines.size());
    for (std::size_t i = 0; i < n.subroutines.size(); ++i) {
        const nest::subroutine &s = n.subroutines[i];
        sim::host_state::noted_blocks &noted = the_state.sub_blocks[i];
        if (sim::tracing())
            sim::trace(std::string(sim::pass_name()) + ": subroutine " + std::to_string(s.id) + " from block " +
                       std::to_string(c_nc_block));
        noted.first = c_nc_block;
        noted.has_first = true;
        c_nc_x = 0.0;
        c_nc_y = 0.0;
        if (sim::stop_result(pp_sub_begin())) return 1;
        if (sim::run_elements(s.body)) return 1;
        noted.last = c_nc_block - c_line_number_inc;
        noted.has_last = true;
        if (sim::stop_result(pp_sub_end())) return 1;
    }
    return 0;
}

const char *cmsg(int number)
{
    if (the_state.the_nest) {
        auto it = the_state.the_nest->messages.find(number);
        if (it != the_state.the_nest->messages.end()) return it->second.c_str();
    }
    return host_utils::default_message(number);
}

int pp_wait_for_key(int, const char *text)
{
    if (the_messages) the_messages->take(text);
    if (!the_state.options.stop_on_message) return 0;
    sim::request_stop("stopped: a message was answered with stop (--stop-on-message)");
    return 1;
}

void remove_zeros(char *text) { host_utils::remove_zeros(text); }
void remove_trailing_point(char *text) { host_utils::remove_trailing_point(text); }

int check_laser_tool(int tool)
{
    int at = the_state.the_nest ? sim::tool_position(tool) : -1;
    return at >= 0 && the_state.the_nest->tools[static_cast<std::size_t>(at)].laser ? 1 : 0;
}

int tool_to_turret_station(int tool)
{
    const nest::station_def *s = the_state.the_nest ? sim::first_station_of(tool) : nullptr;
    return s ? s->station : 0;
}

double cad_fmod(double value, double modulus) { return host_utils::cad_fmod(value, modulus); }

void calc_sra_era_da(double x, double y, double x2, double y2, double cx, double cy, double direction,
                     double *start_angle, double *end_angle, double *swept_angle)
{
    host_utils::calc_sra_era_da(x, y, x2, y2, cx, cy, direction, start_angle, end_angle, swept_angle);
}

double get_clamp_pos(int index)
{
    if (!the_state.the_nest || index < 0 || static_cast<std::size_t>(index) >= the_state.the_nest->clamps.size())
        return 0.0;
    return the_state.the_nest->clamps[static_cast<std::size_t>(index)];
}

void *find_tool_p(int tool, struct host_tool_library *)
{
    int at = the_state.the_nest ? sim::tool_position(tool) : -1;
    return at >= 0 ? the_state.tool_records.data() + static_cast<std::size_t>(at) * sim::TOOL_RECORD : nullptr;
}

int special_tool_ref_num(int tool)
{
    int at = the_state.the_nest ? sim::tool_position(tool) : -1;
    return at >= 0 ? the_state.the_nest->tools[static_cast<std::size_t>(at)].special_ref : 0;
}

void init_pp_variables(void)
{
    sim::trace("init_pp_variables()");
    host_core::init_variables();
}

void r_t_e_init_vars(void) { sim::trace("r_t_e_init_vars()"); }

void te_update_tool(int new_tool, int previous_tool)
{
    if (sim::tracing())
        sim::trace("te_update_tool(" + std::to_string(new_tool) + ", " + std::to_string(previous_tool) + ")");
}

void te_update_index(double tool_a, double zero)
{
    if (sim::tracing()) sim::trace("te_update_index(" + nest::value_text(tool_a) + ", " + nest::value_text(zero) + ")");
}

void hz_make_all_forms_active(void) { sim::trace("hz_make_all_forms_active()"); }
void pp_auto_processing_status(void) { sim::trace("pp_auto_processing_status()"); }
}
