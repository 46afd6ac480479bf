#include "tests/support/recording_host.h"

#include "host/host_core.h"
#include "host/host_utils.h"

#include <cstdio>

namespace rec {

static script the_script;

script &host() { return the_script; }

static std::string fmt_double(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// Builds "name(a, b, ...)" for the log.
struct call_line {
    std::string out;
    bool first = true;
    bool log = the_script.log_calls;
    explicit call_line(const char *name)
    {
        if (the_script.on_call) the_script.on_call(name);
        if (log) out = std::string(name) + '(';
    }
    call_line &arg(int v)
    {
        if (log) {
            sep();
            out += std::to_string(v);
        }
        return *this;
    }
    call_line &arg(double v)
    {
        if (log) {
            sep();
            out += fmt_double(v);
        }
        return *this;
    }
    call_line &arg(const char *v)
    {
        if (log) {
            sep();
            out += '"';
            out += v ? v : "(null)";
            out += '"';
        }
        return *this;
    }
    call_line &ptr(const void *v)
    {
        if (log) {
            sep();
            out += v ? "rec" : "null";
        }
        return *this;
    }
    void sep()
    {
        if (!first) out += ", ";
        first = false;
    }
    ~call_line()
    {
        if (log) {
            out += ')';
            the_script.calls.push_back(out);
        }
    }
};

static int next_answer(std::deque<int> &answers)
{
    if (answers.empty()) return 0;
    int v = answers.front();
    answers.pop_front();
    return v;
}

static int read_int(const unsigned char *p)
{
    int v;
    std::memcpy(&v, p, 4);
    return v;
}

// Flushed lines, kept apart by pass.
static void take_lines(const char *text, std::size_t length, bool dummy_pass)
{
    (dummy_pass ? the_script.dummy_output : the_script.output).append(text, length);
}

// A scripted answer above 0 stands for the host's stop, which is sticky.
static int scripted_answer(std::deque<int> &answers, const char *what)
{
    int answer = next_answer(answers);
    if (answer > 0)
        host_core::request_stop(std::string("stopped: the test host answered ") + what + " with " +
                                std::to_string(answer));
    return answer;
}

void reset()
{
    the_script = script();
    host_core::clear_slots();
    host_core::clear_variables();
    host_core::reset(take_lines);
    // Sensible defaults for a block-writing test.
    c_nc_absolute = 1;
    c_nc_block = 1;
    c_line_number_inc = 1;
    c_nc_max_lines = 99999;
    post_dll_set_pp_vars();
}

std::string text() { return the_script.output + c_nc_buff; }

std::vector<std::string> lines()
{
    std::vector<std::string> out;
    std::string all = text();
    std::size_t start = 0;
    for (;;) {
        std::size_t end = all.find("\r\n", start);
        if (end == std::string::npos) {
            if (start < all.size()) out.push_back(all.substr(start));
            return out;
        }
        out.push_back(all.substr(start, end - start));
        start = end + 2;
    }
}

std::vector<std::string> call_names()
{
    std::vector<std::string> names;
    for (const std::string &c : the_script.calls)
        names.push_back(c.substr(0, c.find('(')));
    return names;
}

int find_call(const std::string &prefix, int from)
{
    for (std::size_t i = static_cast<std::size_t>(from); i < the_script.calls.size(); ++i)
        if (the_script.calls[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    return -1;
}

void clear_log() { the_script.calls.clear(); }

static unsigned char *new_station_record(int tool, int station)
{
    int count = read_int(c_tool_stations);
    unsigned char *r = c_tool_stations + 4 + STATION_RECORD * count;
    std::memset(r, 0, STATION_RECORD);
    std::memcpy(r + 8, &tool, 4);
    std::memcpy(r + 12, &station, 4);
    ++count;
    std::memcpy(c_tool_stations, &count, 4);
    return r;
}

void add_station(int tool, int station, double h_length, const std::string &descriptor)
{
    unsigned char *r = new_station_record(tool, station);
    std::memcpy(r + 16, &h_length, 8);
    std::size_t n = descriptor.size() < STATION_RECORD - 46 ? descriptor.size() : STATION_RECORD - 46;
    std::memcpy(r + 45, descriptor.data(), n);
}

void add_station_raw(int tool, int station, const std::vector<unsigned char> &descriptor)
{
    unsigned char *r = new_station_record(tool, station);
    std::size_t n = descriptor.size() < STATION_RECORD - 45 ? descriptor.size() : STATION_RECORD - 45;
    if (n > 0)   // an empty vector's data() may be null
        std::memcpy(r + 45, descriptor.data(), n);
}

void add_turret(int station, int s_number, bool k2)
{
    int count = read_int(c_turret);
    unsigned char *r = c_turret + 4 + TURRET_RECORD * count;
    std::memset(r, 0, TURRET_RECORD);
    r[12] = k2 ? 1 : 0;
    std::memcpy(r + 16, &station, 4);
    std::memcpy(r + 20, &s_number, 4);
    ++count;
    std::memcpy(c_turret, &count, 4);
}

void add_tool(int tool, int shape, double first, double second, int g_flag, double g_value)
{
    std::vector<unsigned char> r(64, 0);
    std::memcpy(&r[4], &shape, 4);
    std::memcpy(&r[12], &g_flag, 4);
    std::memcpy(&r[16], &g_value, 8);
    std::memcpy(&r[24], &first, 8);
    std::memcpy(&r[32], &second, 8);
    the_script.tools[tool] = r;
}

}

using rec::call_line;
using rec::the_script;

// ---- host functions ----
extern "C" {

int flush_nc_buffer(void)
{
    call_line("flush_nc_buffer");
    // A stop of the host's own (a cut block, a stop asked for before) wins
    // over the script.
    int answer = host_core::flush();
    if (answer != 0) return answer;
    return rec::scripted_answer(the_script.flush_answers, "a flush");
}

int gen_nc_n(void)
{
    call_line("gen_nc_n");
    return host_core::begin_block();
}

void gen_nc_eob(void)
{
    call_line("gen_nc_eob");
    pp_eob();
}
void gen_nc_g(int code)
{
    call_line("gen_nc_g").arg(code);
    pp_g(code);
}
void gen_nc_x_y(int flag, double x, double y)
{
    call_line("gen_nc_x_y").arg(flag).arg(x).arg(y);
    pp_x_y(flag, x, y);
}
void gen_nc_tool(int number)
{
    call_line("gen_nc_tool").arg(number);
    pp_tool(number);
}
void gen_nc_let(int flag, const char *prefix, double value)
{
    call_line("gen_nc_let").arg(flag).arg(prefix).arg(value);
    pp_let(flag, prefix, value);
}
void gen_nc_index(int a, int b, int index_flag, double degrees)
{
    call_line("gen_nc_index").arg(a).arg(b).arg(index_flag).arg(degrees);
    pp_index(a, b, index_flag, degrees);
}
char *gen_nc_d_o_u(double length, char *text)
{
    call_line("gen_nc_d_o_u").arg(length);
    return pp_d_o_u(length, text);
}
void gen_nc_ni_on(int flag)
{
    call_line("gen_nc_ni_on").arg(flag);
    host_core::nibbling_on();
}
void gen_nc_ni_off(void)
{
    call_line("gen_nc_ni_off");
    host_core::nibbling_off();
}
void gen_nc_hit_off(void)
{
    call_line("gen_nc_hit_off");
    pp_hit_off();
}
void gen_nc_laser_enable(void)
{
    call_line("gen_nc_laser_enable");
    host_core::laser_on();
}
void gen_nc_laser_disable(void)
{
    call_line("gen_nc_laser_disable");
    host_core::laser_off();
}

void gen_nc_feedrate(int mode, double rate)
{
    call_line("gen_nc_feedrate").arg(mode).arg(rate);
    host_core::set_feedrate(mode, rate);
}

int gen_nc_hit(void *record, double x, double y, int tool, int index_flag, double index_angle, int value3, int value1)
{
    call_line("gen_nc_hit")
        .ptr(record)
        .arg(x)
        .arg(y)
        .arg(tool)
        .arg(index_flag)
        .arg(index_angle)
        .arg(value3)
        .arg(value1);
    return pp_hit(x, y, tool, index_flag, index_angle, value3, value1);
}

int gen_nc_sub_call_start_n(int sub_id)
{
    call_line("gen_nc_sub_call_start_n").arg(sub_id);
    return the_script.sub_start.count(sub_id) ? the_script.sub_start[sub_id] : 0;
}

int gen_nc_sub_call_end_n(int sub_id)
{
    call_line("gen_nc_sub_call_end_n").arg(sub_id);
    return the_script.sub_end.count(sub_id) ? the_script.sub_end[sub_id] : 0;
}

int gen_nc_short_sims(struct host_list *list)
{
    call_line("gen_nc_short_sims").arg(list == &ol1 ? "ol1" : list == &sl ? "sl" : "other");
    return the_script.short_sims ? the_script.short_sims(list) : 0;
}

int gen_nc_output_all_subs(struct host_list *list)
{
    call_line("gen_nc_output_all_subs").arg(list == &ol1 ? "ol1" : list == &sl ? "sl" : "other");
    return the_script.output_all_subs ? the_script.output_all_subs(list) : 0;
}

const char *cmsg(int number)
{
    call_line("cmsg").arg(number);
    auto it = the_script.messages.find(number);
    if (it != the_script.messages.end()) return it->second.c_str();
    return host_utils::default_message(number);
}

int pp_wait_for_key(int kind, const char *text)
{
    call_line("pp_wait_for_key").arg(kind).arg(text);
    the_script.waits.push_back(text ? text : "");
    int answer = the_script.on_wait ? the_script.on_wait(kind, text) : rec::next_answer(the_script.wait_answers);
    // An answer of stop stops the run at the next flush, whatever the plug-in
    // does with it.
    if (answer > 0) host_core::request_stop("stopped: the test host answered a message with " + std::to_string(answer));
    return answer;
}

void remove_zeros(char *text) { host_utils::remove_zeros(text); }
void remove_trailing_point(char *text) { host_utils::remove_trailing_point(text); }

int check_laser_tool(int tool)
{
    call_line("check_laser_tool").arg(tool);
    return the_script.laser_tools.count(tool) ? 1 : 0;
}

int tool_to_turret_station(int tool)
{
    call_line("tool_to_turret_station").arg(tool);
    int count = rec::read_int(c_tool_stations);
    for (int i = 0; i < count && i < rec::MAX_STATIONS; ++i) {
        const unsigned char *r = c_tool_stations + 4 + STATION_RECORD * i;
        if (rec::read_int(r + 8) == tool) return rec::read_int(r + 12);
    }
    return 0;
}

double cad_fmod(double value, double modulus)
{
    call_line("cad_fmod").arg(value).arg(modulus);
    return host_utils::cad_fmod(value, modulus);
}

void calc_sra_era_da(double x, double y, double x2, double y2, double cx, double cy, double direction,
                     double *start_angle, double *end_angle, double *swept_angle)
{
    call_line("calc_sra_era_da").arg(x).arg(y).arg(x2).arg(y2).arg(cx).arg(cy).arg(direction);
    host_utils::calc_sra_era_da(x, y, x2, y2, cx, cy, direction, start_angle, end_angle, swept_angle);
}

double get_clamp_pos(int index)
{
    call_line("get_clamp_pos").arg(index);
    if (index < 0 || static_cast<std::size_t>(index) >= the_script.clamps.size()) return 0.0;
    return the_script.clamps[static_cast<std::size_t>(index)];
}

void *find_tool_p(int tool, struct host_tool_library *library)
{
    call_line("find_tool_p").arg(tool).arg(library == &mt1 ? "mt1" : "other");
    auto it = the_script.tools.find(tool);
    return it == the_script.tools.end() ? nullptr : it->second.data();
}

int special_tool_ref_num(int tool)
{
    call_line("special_tool_ref_num").arg(tool);
    return the_script.special_refs.count(tool) ? the_script.special_refs[tool] : 0;
}

void init_pp_variables(void)
{
    call_line("init_pp_variables");
    host_core::init_variables();
}

void r_t_e_init_vars(void) { call_line("r_t_e_init_vars"); }
void te_update_tool(int new_tool, int previous_tool) { call_line("te_update_tool").arg(new_tool).arg(previous_tool); }
void te_update_index(double tool_a, double zero) { call_line("te_update_index").arg(tool_a).arg(zero); }
void hz_make_all_forms_active(void) { call_line("hz_make_all_forms_active"); }
void pp_auto_processing_status(void) { call_line("pp_auto_processing_status"); }
}
