// Loads the plug-in as a host does and prints the texts that its number words
// make of many values: every length, plain-number and feed-rate form, in
// millimetres and inches. The Linux and the Windows builds of this program
// must print the same bytes.
//
// Usage: number_probe LIBRARY [LOCALE]
// With LOCALE, LC_ALL is set to it first (a decimal-comma locale must not
// change a single text); exit 4 when it does not exist or has no decimal
// comma, so that a missing locale cannot pass for a passed check.
#include "host/host_abi.h"
#include "host/host_utils.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// ---- host symbols: the words reach only a few of them ----

// Anything beyond the number words means the probe no longer shows what it
// claims to: stop loudly.
[[noreturn]] static void unexpected(const char *name)
{
    std::fprintf(stderr, "number_probe: unexpected host call %s\n", name);
    std::exit(5);
}

extern "C" {
char *gen_nc_d_o_u(double length, char *text) { return pp_d_o_u(length, text); }
void gen_nc_let(int flag, const char *prefix, double value) { pp_let(flag, prefix, value); }
void remove_zeros(char *text) { host_utils::remove_zeros(text); }
void remove_trailing_point(char *text) { host_utils::remove_trailing_point(text); }

int flush_nc_buffer(void) { unexpected("flush_nc_buffer"); }
int gen_nc_n(void) { unexpected("gen_nc_n"); }
void gen_nc_eob(void) { unexpected("gen_nc_eob"); }
void gen_nc_g(int) { unexpected("gen_nc_g"); }
void gen_nc_x_y(int, double, double) { unexpected("gen_nc_x_y"); }
void gen_nc_tool(int) { unexpected("gen_nc_tool"); }
void gen_nc_index(int, int, int, double) { unexpected("gen_nc_index"); }
void gen_nc_ni_on(int) { unexpected("gen_nc_ni_on"); }
void gen_nc_ni_off(void) { unexpected("gen_nc_ni_off"); }
void gen_nc_hit_off(void) { unexpected("gen_nc_hit_off"); }
void gen_nc_laser_enable(void) { unexpected("gen_nc_laser_enable"); }
void gen_nc_laser_disable(void) { unexpected("gen_nc_laser_disable"); }
void gen_nc_feedrate(int, double) { unexpected("gen_nc_feedrate"); }
int gen_nc_hit(void *, double, double, int, int, double, int, int) { unexpected("gen_nc_hit"); }
int gen_nc_sub_call_start_n(int) { unexpected("gen_nc_sub_call_start_n"); }
int gen_nc_sub_call_end_n(int) { unexpected("gen_nc_sub_call_end_n"); }
int gen_nc_short_sims(struct host_list *) { unexpected("gen_nc_short_sims"); }
int gen_nc_output_all_subs(struct host_list *) { unexpected("gen_nc_output_all_subs"); }
const char *cmsg(int) { unexpected("cmsg"); }
int pp_wait_for_key(int, const char *) { unexpected("pp_wait_for_key"); }
int check_laser_tool(int) { unexpected("check_laser_tool"); }
int tool_to_turret_station(int) { unexpected("tool_to_turret_station"); }
double cad_fmod(double value, double modulus) { return host_utils::cad_fmod(value, modulus); }
void calc_sra_era_da(double x, double y, double x2, double y2, double cx, double cy, double direction,
                     double *start_angle, double *end_angle, double *swept_angle)
{
    host_utils::calc_sra_era_da(x, y, x2, y2, cx, cy, direction, start_angle, end_angle, swept_angle);
}
double get_clamp_pos(int) { unexpected("get_clamp_pos"); }
void *find_tool_p(int, struct host_tool_library *) { unexpected("find_tool_p"); }
int special_tool_ref_num(int) { unexpected("special_tool_ref_num"); }
void init_pp_variables(void) { unexpected("init_pp_variables"); }
void r_t_e_init_vars(void) { unexpected("r_t_e_init_vars"); }
void te_update_tool(int, int) { unexpected("te_update_tool"); }
void te_update_index(double, double) { unexpected("te_update_index"); }
void hz_make_all_forms_active(void) { unexpected("hz_make_all_forms_active"); }
void pp_auto_processing_status(void) { unexpected("pp_auto_processing_status"); }
}

typedef void (*entry_function)(void);

static entry_function load_entry(const char *library)
{
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(library);
    if (!module) return nullptr;
    return reinterpret_cast<entry_function>(reinterpret_cast<void *>(GetProcAddress(module, "post_dll_set_pp_vars")));
#else
    void *module = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "number_probe: %s\n", dlerror());
        return nullptr;
    }
    return reinterpret_cast<entry_function>(dlsym(module, "post_dll_set_pp_vars"));
#endif
}

static double from_bits(std::uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

static std::uint64_t to_bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The values: the classic rounding traps, the extremes of the type, decimal
// halfway cases at two and three decimals (k/200, k/2000, whose binary value
// lies just above or below the half), the same in inch terms (multiples of
// 0.0127 mm = 0.0005 inch), and a spread of pseudo-random magnitudes.
static std::vector<double> probe_values()
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {
        0.005,
        2.675,
        1e15,
        -0.0049,
        1e300,
        -1e300,
        0.0,
        -0.0,
        0.125,
        -0.125,
        0.375,
        1.005,
        1.015,
        1.025,
        2.5,
        -2.5,
        0.045,
        0.0005,
        0.0015,
        -0.0015,
        12.345,
        25.4,
        -25.4,
        99999.995,
        -99999.995,
        100000.0,
        1.0 / 3.0,
        2.0 / 3.0,
        0.1,
        0.2,
        0.3,
        4.35,
        8.345,
        1e-300,
        -1e-300,
        5e-324,
        DBL_MIN,
        DBL_MAX,
        -DBL_MAX,
        1e16,
        1e22,
        1e23,
        9007199254740993.0,
        123456789012345678.0,
        4503599627370496.5,
        0.0127,
        0.01905,
        1.27,
        57.29577951308232,
        inf,
        -inf,
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (int k = -2000; k <= 2000; ++k) {
        values.push_back(k / 200.0);
        values.push_back(k / 2000.0);
        values.push_back(k * 0.0127);
        values.push_back(k * 0.125 + 1000.0);
    }
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    for (int i = 0; i < 4000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        double unit = static_cast<double>(state >> 11) * 0x1.0p-53;   // [0, 1)
        int exponent = static_cast<int>((state >> 3) % 24) - 8;   // 1e-8 to 1e15
        // Powers of ten by exact products (no libm, whose last bit may vary).
        double scale = 1.0;
        for (int e = 0; e < (exponent < 0 ? -exponent : exponent); ++e)
            scale *= 10.0;
        double value = exponent < 0 ? (2.0 * unit - 1.0) / scale : (2.0 * unit - 1.0) * scale;
        values.push_back(value);
        // Neighbours of a decimal half: the places where a sloppy formatter
        // and a correct one part.
        double half = std::floor(unit * 200000.0) / 200.0 + 0.005;
        values.push_back(std::nextafter(half, -inf));
        values.push_back(half);
        values.push_back(std::nextafter(half, inf));
    }
    // Bit patterns spread over the whole range of the type.
    for (int i = 0; i < 500; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        values.push_back(from_bits(state));
    }
    return values;
}

// One host word through a slot, taken from an emptied block buffer.
static std::string word(void (*write)(double), double value)
{
    c_nc_buff[0] = '\0';
    write(value);
    return c_nc_buff;
}

static void length_word_c(double value) { pp_let(1, " C", value); }
static void length_word_i(double value) { pp_let(0, " I", value); }
static void feed_word(double value) { pp_feedrate(value); }

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: number_probe LIBRARY [LOCALE]\n");
        return 2;
    }
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc == 3 && (!std::setlocale(LC_ALL, argv[2]) || std::strcmp(std::localeconv()->decimal_point, ",") != 0)) {
        std::fprintf(stderr, "number_probe: no decimal-comma locale %s\n", argv[2]);
        return 4;
    }
    entry_function entry = load_entry(argv[1]);
    if (!entry) {
        std::fprintf(stderr, "number_probe: cannot load %s or its post_dll_set_pp_vars\n", argv[1]);
        return 3;
    }
    entry();

    std::vector<double> values = probe_values();
    std::string out;
    char text[256];   // what a host gives gen_nc_d_o_u
    for (std::size_t i = 0; i < values.size(); ++i) {
        double value = values[i];
        char bits[32];
        std::snprintf(bits, sizeof bits, "%016llx", static_cast<unsigned long long>(to_bits(value)));
        out += bits;
        for (int units = 0; units <= 1; ++units) {
            c_mch_units = units;
            std::memset(text, 'x', sizeof text);
            out += " |";
            out += pp_d_o_u(value, text);
            out += "|" + word(length_word_i, value);
            out += "|" + word(length_word_c, value);
            out += "|" + word(feed_word, value);
        }
        out += "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
