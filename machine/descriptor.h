// The station descriptor's grammar: the option letters, each of which counts
// wherever it stands in the text (also inside a word), the numbers behind
// them, and the Q/U group of six numbers. Pure functions over [text, end);
// numbers are read without the C library's locale-dependent conversions.
#ifndef VENDRA_MACHINE_DESCRIPTOR_H
#define VENDRA_MACHINE_DESCRIPTOR_H

#include <cstddef>

namespace vendra::machine {

// F function (L its G140 form, H and K its words), R selector with its I
// value, A and B functions, Q and U groups.
const char OPTION_LETTERS[] = "FLHKRIABQU";
// The letters whose group is looked up on every variant (the others count
// only where there are special functions): Q first, then U.
const char GROUP_LETTERS[] = "QU";

// The letters that a variant's descriptors are read for.
const char *option_letters(int variant);

// The six numbers of a Q or U group, in descriptor order.
struct qu_group {
    double qu_v1;   // I of G132 and of the Q/U nibbling blocks
    double qu_v2;   // F of the Q/U nibbling blocks, never negative
    int qu_v3;   // K of the Q/U nibbling blocks
    double qu_v4;   // I of G130
    double qu_v5;   // J of G130
    double qu_v6;   // L of G130
};

// What a station's records ask for, the later records' values replacing.
struct tool_options {
    bool f_seen;
    bool l_seen;
    int h_value;   // 0 or 1
    int k_value;   // 0 to 9
    bool r_seen;
    int r_value;   // 1 to 3 whenever r_seen
    double i_value;   // -1.5 to 10.0
    bool a_seen;
    int a_value;   // 1 or more
    bool b_seen;
    int b_value;   // 1 or more
    int qu_mode;   // 0 none, 1 Q, 2 U
    qu_group qu_params;
};

// First place of the letter in [text, text + length), or null.
const char *find_option(const char *text, std::size_t length, char letter);

// White space, optional sign, digits; saturates instead of overflowing.
// Where the number ends, or null when there is no digit.
const char *scan_int(const char *p, const char *end, int *value);

// White space, optional sign, digits with an optional point and fraction
// (one digit at least), an optional exponent (only with a digit behind its
// letter and sign). Null when there is no number; out of range, HUGE_VAL or 0.
const char *scan_real(const char *p, const char *end, double *value);

// "%lf,%lf,%d,%lf,%lf,%lf" from p (right behind the letter): all six or
// false. qu_v2 is taken without its sign.
bool scan_group(const char *p, const char *end, qu_group *group);

// The group behind the first Q (or U) of one record's text.
enum group_result { GROUP_ABSENT, GROUP_READ, GROUP_MALFORMED };
group_result record_group(const char *text, std::size_t length, char letter, qu_group *group);

// The starting values, before any record: nothing asked for, A and B 1.
void start_tool_options(tool_options *o);

// What one record's text says, read once: each letter found, the number
// behind it, and its Q and U groups (in GROUP_LETTERS order). A letter that
// ends the text has no number read (r_read, a_read and b_read false).
struct record_options {
    bool f, l, h, k, r, i, a, b;
    bool r_read, a_read, b_read;
    int h_value;   // 0 or 1
    int k_value;   // 0 to 9
    int r_value, a_value, b_value;   // as read
    double i_value;   // -1.5 to 10.0
    group_result groups[2];
    qu_group group_values[2];   // where groups[n] is GROUP_READ
};
void read_record_options(const char *text, std::size_t length, record_options *r);

// What one record's letters F, L, H, K, R, I, A and B set, over the values
// of the records before it. The Q/U group is the station's group search's.
void add_record_options(const record_options &r, tool_options *o);
void add_record_options(const char *text, std::size_t length, tool_options *o);

}

#endif
