// Option letters of the station descriptors and the Q/U group search.
#include "tests/support/recording_host.h"
#include "tooling/modes.h"
#include "tooling/tool_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Puts descriptors into the recording host's station table, reads them back through the three
// lookups and compares the results. read_tool_options gathers the option letters of all records of
// a station, and a Q or U among them starts a group search; read_qu_params and tool_qu_mode run
// that search directly. Option results are compared as one line made by summary, groups through
// expect_group, and messages about malformed groups through waits. The later tests change the
// table between lookups or fill a record to its last byte, to show that nothing is remembered and
// nothing is read beyond a record.
struct ToolOptions : ::testing::Test {
    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
    }

    static tool_options read(int station)
    {
        tool_options o;
        // An int that the reader forgot would hold 1515870810 and stand out in the summary, where
        // stack memory might by chance hold a zero.
        std::memset(&o, 0x5a, sizeof o);   // every field must be set afresh
        read_tool_options(station, &o);
        return o;
    }

    // Counts the key prompts since the last reset or clear. Each malformed group that a search
    // meets brings one, so the count also tells how many searches ran into it.
    static int waits() { return static_cast<int>(rec::host().waits.size()); }
};

// The options in one line: a letter with its value when requested, "-" when
// not (a value left at other than its starting value shows behind the "-").
std::string summary(const tool_options &o)
{
    char text[256];
    char r[32], a[32], b[32];
    // R starts at 0, while A and B start at 1, hence the different comparisons below. When the
    // value is at its start the format has no conversion, and printf ignores the surplus argument.
    if (o.r_seen) std::snprintf(r, sizeof r, "R%d", o.r_value);
    else std::snprintf(r, sizeof r, o.r_value == 0 ? "R-" : "R-%d", o.r_value);
    if (o.a_seen) std::snprintf(a, sizeof a, "A%d", o.a_value);
    else std::snprintf(a, sizeof a, o.a_value == 1 ? "A-" : "A-%d", o.a_value);
    if (o.b_seen) std::snprintf(b, sizeof b, "B%d", o.b_value);
    else std::snprintf(b, sizeof b, o.b_value == 1 ? "B-" : "B-%d", o.b_value);
    // Nine significant digits are just enough to show 10.0000005 in full, which the tolerance
    // cases of the table depend on.
    std::snprintf(text, sizeof text, "%s %s H%d K%d %s I%.9g %s %s Q%d", o.f_seen ? "F" : "-", o.l_seen ? "L" : "-",
                  o.h_value, o.k_value, r, o.i_value, a, b, o.qu_mode);
    return text;
}

// A failure is reported at the lines in here, not at the caller's, so the values in the message
// have to identify the case.
void expect_group(const qu_group &g, double v1, double v2, int v3, double v4, double v5, double v6)
{
    EXPECT_DOUBLE_EQ(g.qu_v1, v1);
    EXPECT_DOUBLE_EQ(g.qu_v2, v2);
    EXPECT_EQ(g.qu_v3, v3);
    EXPECT_DOUBLE_EQ(g.qu_v4, v4);
    EXPECT_DOUBLE_EQ(g.qu_v5, v5);
    EXPECT_DOUBLE_EQ(g.qu_v6, v6);
}

void expect_zero_group(const qu_group &g) { expect_group(g, 0, 0, 0, 0, 0, 0); }

const char *const NOTHING = "- - H0 K0 R- I0 A- B- Q0";

struct letter_case {
    const char *descriptor;
    const char *options;
};

TEST_F(ToolOptions, DescriptorLettersTable)
{
    static const letter_case cases[] = {
        // F function and its variant
        {"F", "F - H0 K0 R- I0 A- B- Q0"},
        {"FLH1K5", "F L H1 K5 R- I0 A- B- Q0"},
        {"L", "- L H0 K0 R- I0 A- B- Q0"},
        {"", NOTHING},
        // H and K: limits, the letter as the last character
        {"H7", "- - H1 K0 R- I0 A- B- Q0"},
        {"H-1", "- - H0 K0 R- I0 A- B- Q0"},
        {"K12", "- - H0 K9 R- I0 A- B- Q0"},
        {"K-3", "- - H0 K0 R- I0 A- B- Q0"},
        {"FH", "F - H0 K0 R- I0 A- B- Q0"},
        {"K", "- - H0 K0 R- I0 A- B- Q0"},
        // R selector
        {"R", "- - H0 K0 R1 I0 A- B- Q0"},
        {"R2", "- - H0 K0 R2 I0 A- B- Q0"},
        {"R5", "- - H0 K0 R3 I0 A- B- Q0"},
        {"R0", "- - H0 K0 R1 I0 A- B- Q0"},
        {"R-2", "- - H0 K0 R1 I0 A- B- Q0"},
        {"Rx", "- - H0 K0 R1 I0 A- B- Q0"},
        // I value with its limits and tolerance
        {"RI", "- - H0 K0 R1 I0 A- B- Q0"},
        {"I12.5", "- - H0 K0 R- I10 A- B- Q0"},
        {"I-2", "- - H0 K0 R- I-1.5 A- B- Q0"},
        {"I10.0000005", "- - H0 K0 R- I10.0000005 A- B- Q0"},
        {"I10.00001", "- - H0 K0 R- I10 A- B- Q0"},
        {"I-1.5000005", "- - H0 K0 R- I-1.5000005 A- B- Q0"},
        {"I-1.50001", "- - H0 K0 R- I-1.5 A- B- Q0"},
        {"I0.5", "- - H0 K0 R- I0.5 A- B- Q0"},
        // A and B
        {"A0", "- - H0 K0 R- I0 A1 B- Q0"},
        {"A25", "- - H0 K0 R- I0 A25 B- Q0"},
        {"A-4", "- - H0 K0 R- I0 A1 B- Q0"},
        {"B", "- - H0 K0 R- I0 A- B1 Q0"},
        {"B7", "- - H0 K0 R- I0 A- B7 Q0"},
        // Letters inside words count; lower case does not
        {"RA", "- - H0 K0 R1 I0 A1 B- Q0"},
        {"RAB", "- - H0 K0 R1 I0 A1 B1 Q0"},
        {"fhlkriabqu1,2,3,4,5,6", NOTHING},
        {"Blank FORM Hole", "F - H0 K0 R1 I0 A- B1 Q0"},
        // Only the first occurrence counts
        {"H0 H1", "- - H0 K0 R- I0 A- B- Q0"},
        {"K3K7", "- - H0 K3 R- I0 A- B- Q0"},
        {"R2 R3", "- - H0 K0 R2 I0 A- B- Q0"},
        // Number forms: white space, sign, no digit
        {"K 5", "- - H0 K5 R- I0 A- B- Q0"},
        {"K\t+4", "- - H0 K4 R- I0 A- B- Q0"},
        {"K+", "- - H0 K0 R- I0 A- B- Q0"},
        {"K- 4", "- - H0 K0 R- I0 A- B- Q0"},
        {"K4.9", "- - H0 K4 R- I0 A- B- Q0"},
        {"A3x", "- - H0 K0 R- I0 A3 B- Q0"},
        {"I 2.5", "- - H0 K0 R- I2.5 A- B- Q0"},
        {"I.5", "- - H0 K0 R- I0.5 A- B- Q0"},
        {"I5.", "- - H0 K0 R- I5 A- B- Q0"},
        {"I+.25", "- - H0 K0 R- I0.25 A- B- Q0"},
        {"I.", "- - H0 K0 R- I0 A- B- Q0"},
        {"I-", "- - H0 K0 R- I0 A- B- Q0"},
        {"I2e-1", "- - H0 K0 R- I0.2 A- B- Q0"},
        {"I25E-1", "- - H0 K0 R- I2.5 A- B- Q0"},
        {"I1e", "- - H0 K0 R- I1 A- B- Q0"},
        {"I1e+", "- - H0 K0 R- I1 A- B- Q0"},
        {"I1,5", "- - H0 K0 R- I1 A- B- Q0"},
        {"Iinf", "- - H0 K0 R- I0 A- B- Q0"},
        {"Inan", "- - H0 K0 R- I0 A- B- Q0"},
        {"I0x1p3", "- - H0 K0 R- I0 A- B- Q0"},
        // Numbers beyond every range saturate, then meet the limits
        {"K99999999999999999999", "- - H0 K9 R- I0 A- B- Q0"},
        {"K-99999999999999999999", "- - H0 K0 R- I0 A- B- Q0"},
        {"A99999999999999999999", "- - H0 K0 R- I0 A2147483647 B- Q0"},
        {"A2147483648", "- - H0 K0 R- I0 A2147483647 B- Q0"},
        {"B-2147483649", "- - H0 K0 R- I0 A- B1 Q0"},
        {"R-99999999999999999999", "- - H0 K0 R1 I0 A- B- Q0"},
        {"I1e999", "- - H0 K0 R- I10 A- B- Q0"},
        {"I-1e999", "- - H0 K0 R- I-1.5 A- B- Q0"},
        {"I1e-999", "- - H0 K0 R- I0 A- B- Q0"},
        {"I0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000001",
         "- - H0 K0 R- I0 A- B- Q0"},
        {"I1e99999999999999999999", "- - H0 K0 R- I10 A- B- Q0"},
        {"I0.0001e-99999999999999999999", "- - H0 K0 R- I0 A- B- Q0"},
        // Everything at once
        {"FH1K3 R2 I0.5 A3 B2", "F - H1 K3 R2 I0.5 A3 B2 Q0"},
    };
    for (const letter_case &c : cases) {
        rec::reset();
        rec::add_station(1, 5, 0.0, c.descriptor);
        EXPECT_EQ(summary(read(5)), c.options) << "descriptor \"" << c.descriptor << "\"";
        // None of the descriptors has a capital Q or U, so no group search may run and no message
        // may appear.
        EXPECT_TRUE(rec::host().waits.empty()) << c.descriptor;
    }
}

// The C library's number functions follow the locale. With a decimal comma they would stop at the
// point of 2.5, and could take the "2,3" inside a group for one number. The reader must take the
// point as decimal and the comma as separator whatever the host has set.
TEST_F(ToolOptions, NumbersIgnoreADecimalCommaLocale)
{
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the pointer
    // refers to.
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not installed (scripts/setup.sh installs it)";
    rec::add_station(1, 5, 0.0, "R I2.5 Q1.25,2,3,4.5,5,6");
    rec::add_station(1, 6, 0.0, "I2,5");
    tool_options o = read(5);
    tool_options comma = read(6);
    // The locale belongs to the whole process, so it is put back before anything else can run
    // under it.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_DOUBLE_EQ(o.i_value, 2.5);
    EXPECT_EQ(o.qu_mode, 1);
    expect_group(o.qu_params, 1.25, 2, 3, 4.5, 5, 6);
    // "2,5" ends at the comma, giving 2.0 and not 2.5.
    EXPECT_DOUBLE_EQ(comma.i_value, 2.0);
}

// The one record belongs to station 4, so a lookup for 5 finds nothing. The mode starts at 7 to
// show that 0 is really written and not just left alone.
TEST_F(ToolOptions, NoMatchingStationGivesStartingValues)
{
    rec::add_station(1, 4, 0.0, "FLH1K5 R2 I3 A4 B5 Q1,2,3,4,5,6");
    tool_options o = read(5);
    EXPECT_EQ(summary(o), NOTHING);
    expect_zero_group(o.qu_params);
    int mode = 7;
    tool_qu_mode(5, &mode);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(waits(), 0);
}

// The count in the first four bytes decides how many records exist. With 0 or -3 the lookups must
// give their starting values without touching the record that lies behind it.
TEST_F(ToolOptions, EmptyTableGivesNothingAndNoMessage)
{
    for (int count : {0, -3}) {
        rec::reset();
        // Records beyond a count of 0 or less are not the table's.
        rec::add_station(1, 5, 0.0, "F Q1,2");
        // Written after add_station, so the record's bytes are in place but the table says that it
        // has none.
        std::memcpy(c_tool_stations, &count, 4);
        rec::clear_log();

        tool_options o = read(5);
        EXPECT_EQ(summary(o), NOTHING) << count;
        expect_zero_group(o.qu_params);

        int mode = 9;
        // Filled with other values first, so that a group which is not cleared on failure shows
        // up.
        qu_group g = {1, 2, 3, 4, 5, 6};
        EXPECT_FALSE(read_qu_params(5, &mode, &g));
        EXPECT_EQ(mode, 0);
        expect_zero_group(g);

        tool_qu_mode(5, &mode);
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(waits(), 0);
        EXPECT_TRUE(rec::host().calls.empty()) << "no record is looked at";
    }
}

// Letters gather over all records of the station, and a later value replaces an earlier one: K5 of
// the first gives way to K2 of the second, while H1, R3 and A4 stay because the second record
// lacks those letters.
TEST_F(ToolOptions, TwoMatchingRecordsAddUp)
{
    rec::add_station(1, 5, 0.0, "FH1K5 R3 A4");
    rec::add_station(2, 5, 0.0, "LK2 B3");
    EXPECT_EQ(summary(read(5)), "F L H1 K2 R3 I0 A4 B3 Q0");
}

TEST_F(ToolOptions, LaterRecordReplacesAValueOnlyWithItsLetter)
{
    struct two_records {
        const char *first;
        const char *second;
        const char *options;
    };
    static const two_records cases[] = {
        {"H1", "FH", "F - H0 K0 R- I0 A- B- Q0"},   // H last: the value becomes 0
        {"K7", "K", "- - H0 K0 R- I0 A- B- Q0"},     {"K7", "F", "F - H0 K7 R- I0 A- B- Q0"},
        {"R3", "xR", "- - H0 K0 R3 I0 A- B- Q0"},   // R last: the value so far stays
        {"R3", "R0", "- - H0 K0 R1 I0 A- B- Q0"},    {"A25", "xA", "- - H0 K0 R- I0 A25 B- Q0"},
        {"B4", "B", "- - H0 K0 R- I0 A- B4 Q0"},     {"B4", "B-1", "- - H0 K0 R- I0 A- B1 Q0"},
        {"I2.5", "RI", "- - H0 K0 R1 I0 A- B- Q0"},   // I last: the value becomes 0.0
        {"I2.5", "R", "- - H0 K0 R1 I2.5 A- B- Q0"},
    };
    for (const two_records &c : cases) {
        rec::reset();
        rec::add_station(1, 5, 0.0, c.first);
        rec::add_station(2, 5, 0.0, c.second);
        EXPECT_EQ(summary(read(5)), c.options) << c.first << " then " << c.second;
    }
}

// The host is asked by tool number, the first argument of add_station, not by station. Tool 7 is a
// laser tool, so its record is skipped with all its letters and its group, and just K4 of tool 8
// is left for station 5.
TEST_F(ToolOptions, LaserRecordsArePassedOverAndAskedFirst)
{
    rec::host().laser_tools = {7};
    rec::add_station(7, 5, 0.0, "FL R2 A3 Q1,2,3,4,5,6");
    rec::add_station(3, 4, 0.0, "B2");
    rec::add_station(8, 5, 0.0, "K4");
    rec::clear_log();

    tool_options o = read(5);
    EXPECT_EQ(summary(o), "- - H0 K4 R- I0 A- B- Q0");
    // Every record is asked about, whatever its station number.
    EXPECT_EQ(rec::host().calls,
              (std::vector<std::string>{"check_laser_tool(7)", "check_laser_tool(3)", "check_laser_tool(8)"}));

    int mode = 0;
    tool_qu_mode(5, &mode);
    EXPECT_EQ(mode, 0);
    qu_group g;
    EXPECT_FALSE(read_qu_params(5, &mode, &g));
    // The group of the laser record is not even scanned, so it can neither be found nor bring a
    // message.
    EXPECT_EQ(waits(), 0);
}

// The three lookups must agree on the same group. The second value loses its sign, so -2 is
// returned as 2.0; the others are returned as they were read.
TEST_F(ToolOptions, QGroupGivesModeOneWithAbsoluteSecondValue)
{
    rec::add_station(1, 5, 0.0, "Q1.5,-2,3,0.5,1,2");
    tool_options o = read(5);
    EXPECT_EQ(o.qu_mode, 1);
    expect_group(o.qu_params, 1.5, 2.0, 3, 0.5, 1, 2);

    int mode = 0;
    qu_group g;
    EXPECT_TRUE(read_qu_params(5, &mode, &g));
    EXPECT_EQ(mode, 1);
    expect_group(g, 1.5, 2.0, 3, 0.5, 1, 2);
    tool_qu_mode(5, &mode);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(waits(), 0);
}

struct group_case {
    const char *descriptor;
    bool parses;
};

// White space is skipped in front of a number but not in front of a comma, so "Q1 ,2" fails. The
// third number is whole: in "3.5" it ends after the 3, and the point is not the comma expected
// next. Scanning stops after the sixth number, so "6e" and ",7 and more" do no harm. Scanning
// begins right behind the first Q, which makes "QQ1" fail.
TEST_F(ToolOptions, GroupScanningTable)
{
    static const group_case cases[] = {
        {"Q1,2,3,4,5,6", true},     {"Q 1, 2, 3, 4, 5, 6", true},   // blanks before each number
        {"Q\t1,\n2,3,4,5,6", true}, {"Q1 ,2,3,4,5,6", false},   // blank before a comma
        {"Q1,2,3,4,5,6 ", true},    {"Q1,2,3,4,5,6,7 and more", true},   // rest ignored
        {"Q1,2,3,4,5,6e", true},    {"Q-1,+2,-3,.5,5.,1e1", true},
        {"Q1,2,3,4,5", false},   // five values
        {"Q1,2,3,4,5,", false},     {"Q", false},
        {"Q1;2;3;4;5;6", false},    {"Q1,2,3.5,4,5,6", false},   // the third is an integer
        {"Q1,2,x,4,5,6", false},    {"Q1,,3,4,5,6", false},
        {"Q1,2,3,4,5,.", false},    {"Q1,2,3,4,5,e1", false},
        {"Qinf,2,3,4,5,6", false},  {"Q,1,2,3,4,5,6", false},
        {"QQ1,2,3,4,5,6", false},   // directly behind the first Q
        {"Q1e,2,3,4,5,6", false},   {"q1,2,3,4,5,6", true},   // lower case is no option: no search at all
    };
    for (const group_case &c : cases) {
        rec::reset();
        rec::add_station(1, 5, 0.0, c.descriptor);
        int mode = 9;
        qu_group g = {9, 9, 9, 9, 9, 9};
        bool found = read_qu_params(5, &mode, &g);
        // The lower-case row is marked as parsing, but no search is started for it. It needs a
        // branch of its own: not found, and no message either.
        bool lower = c.descriptor[0] == 'q';
        if (lower) {
            EXPECT_FALSE(found) << c.descriptor;
            EXPECT_EQ(waits(), 0) << c.descriptor;
        } else if (c.parses) {
            EXPECT_TRUE(found) << c.descriptor;
            EXPECT_EQ(mode, 1) << c.descriptor;
            EXPECT_EQ(waits(), 0) << c.descriptor;
        } else {
            EXPECT_FALSE(found) << c.descriptor;
            EXPECT_EQ(mode, 0) << c.descriptor;
            // On failure the group is zeroed, even though several numbers may already have been
            // read before the fault.
            expect_zero_group(g);
            EXPECT_EQ(waits(), 1) << c.descriptor;
        }
    }
}

// The first text breaks at "-3.5 ,9" after four good values, and the call fails as a whole. The
// second differs by that blank and by letters behind the 9. There "2e1" gives 20, "-0.5" becomes
// 0.5 as the second value, and the U gives mode 2.
TEST_F(ToolOptions, GroupValuesAsRead)
{
    rec::add_station(1, 5, 0.0, "U -1.25, -0.5,-7, 2e1,-3.5 ,9");
    // Blank before the fifth comma: fails; the group must be all six.
    int mode = 0;
    qu_group g;
    EXPECT_FALSE(read_qu_params(5, &mode, &g));

    rec::reset();
    rec::add_station(1, 5, 0.0, "U -1.25, -0.5,-7, 2e1,-3.5,9xyz");
    EXPECT_TRUE(read_qu_params(5, &mode, &g));
    EXPECT_EQ(mode, 2);
    expect_group(g, -1.25, 0.5, -7, 20, -3.5, 9);
}

TEST_F(ToolOptions, MalformedGroupShowsMessage1338AsItStands)
{
    // The text contains % signs on purpose. Used as a printf format it would ask for arguments
    // that do not exist and turn %% into %, so it has to reach the prompt unchanged.
    rec::host().messages[1338] = "Group %d of %s is bad: 100%%";
    rec::add_station(1, 5, 0.0, "Q1,2,3,4,5");
    int mode = 0;
    qu_group g;
    EXPECT_FALSE(read_qu_params(5, &mode, &g));
    ASSERT_EQ(rec::host().waits.size(), 1u);
    EXPECT_EQ(rec::host().waits[0], "Group %d of %s is bad: 100%%");
    EXPECT_NE(rec::find_call("pp_wait_for_key(2, "), -1) << "kind 2";
    EXPECT_NE(rec::find_call("cmsg(1338)"), -1);
}

// A malformed Q group does not end the search. After its message has been answered, the U of the
// same text is tried and gives mode 2.
TEST_F(ToolOptions, MalformedQThenValidUInTheSameText)
{
    rec::add_station(1, 5, 0.0, "Q1,2,3,4,5 U6,7,8,9,10,11");
    int mode = 0;
    qu_group g;
    EXPECT_TRUE(read_qu_params(5, &mode, &g));
    EXPECT_EQ(mode, 2);
    expect_group(g, 6, 7, 8, 9, 10, 11);
    EXPECT_EQ(waits(), 1);
}

// The answer 1 ends the whole search: neither the U behind the bad group nor the sound Q group of
// the second record is tried. Mode 7 and the group of ones are overwritten with zeros.
TEST_F(ToolOptions, AnswerAboveZeroEndsTheSearch)
{
    rec::add_station(1, 5, 0.0, "Q1,2,3,4,5 U6,7,8,9,10,11");
    rec::add_station(2, 5, 0.0, "Q1,1,1,1,1,1");
    rec::host().wait_answers = {1};
    int mode = 7;
    qu_group g = {1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(read_qu_params(5, &mode, &g));
    EXPECT_EQ(mode, 0);
    expect_zero_group(g);
    EXPECT_EQ(waits(), 1);

    // Answers of 0 or less go on.
    rec::host().waits.clear();
    // With -1 the search goes on behind the bad Q and takes the U of the same record, mode 2,
    // before it reaches the Q group of the second record, which would give mode 1.
    rec::host().wait_answers = {-1};
    EXPECT_TRUE(read_qu_params(5, &mode, &g));
    EXPECT_EQ(mode, 2);
}

// A search walks the station's records from the first one each time, whichever record asked for
// it. Both searches therefore report "Q1,2" and then reach the U of the third record, which makes
// two messages for one bad group.
TEST_F(ToolOptions, MalformedGroupThenValidUInALaterRecord)
{
    rec::add_station(1, 5, 0.0, "F Q1,2");
    rec::add_station(2, 6, 0.0, "U9,9,9,9,9,9");   // another station: not searched
    rec::add_station(3, 5, 0.0, "U1,-2,3,4,5,6");

    // The options ask twice (Q of the first record, U of the last); each
    // search meets the malformed group first.
    tool_options o = read(5);
    EXPECT_TRUE(o.f_seen);
    EXPECT_EQ(o.qu_mode, 2);
    expect_group(o.qu_params, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(waits(), 2);

    // One search per matching record.
    rec::host().waits.clear();
    int mode = 0;
    // tool_qu_mode searches once for each of the two matching records, so it brings the message
    // twice as well.
    tool_qu_mode(5, &mode);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(waits(), 2);
}

// Between records the earlier one wins, whatever its letter. The second record's own U group is
// thus not used, although its letter is what starts the second search.
TEST_F(ToolOptions, GroupMayComeFromAnotherRecordOfTheStation)
{
    // The U of the second record asks for the search, which finds the first
    // record's group.
    rec::add_station(1, 5, 0.0, "Q1,2,3,4,5,6");
    rec::add_station(2, 5, 0.0, "U7,8,9,10,11,12");
    tool_options o = read(5);
    EXPECT_EQ(o.qu_mode, 1);
    expect_group(o.qu_params, 1, 2, 3, 4, 5, 6);
}

// Within one record the letter decides, not the place: Q is tried before U although U stands first
// in the text. Since Q succeeds, U is not looked at and no message comes.
TEST_F(ToolOptions, QGroupWinsOverUGroup)
{
    rec::add_station(1, 5, 0.0, "U7,8,9,10,11,12 Q1,2,3,4,5,6");
    tool_options o = read(5);
    EXPECT_EQ(o.qu_mode, 1);
    expect_group(o.qu_params, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(waits(), 0);
}

TEST_F(ToolOptions, FailedSecondSearchKeepsTheGroupWithItsMode)
{
    // The first search finds U after a message answered 0; the second, asked
    // for by U, is stopped at the same message. Mode and group stay together.
    rec::add_station(1, 5, 0.0, "Q1,2 U6,7,8,9,10,11");
    // The answers are used up one per message. The Q's search gets 0 and goes on to the U; the U's
    // search gets 1 and fails. That failure must not clear the mode 2 and the values found before.
    rec::host().wait_answers = {0, 1};
    tool_options o = read(5);
    EXPECT_EQ(o.qu_mode, 2);
    expect_group(o.qu_params, 6, 7, 8, 9, 10, 11);
    EXPECT_EQ(waits(), 2);
}

// The lookups just return what a descriptor asks for. The functions in force, and the NC buffer,
// change when the tool-change code acts on it, so a lookup in between must leave both alone.
TEST_F(ToolOptions, SearchLeavesSpecialStateAlone)
{
    special_state.qu_mode = 2;
    special_state.qu_params = {1, 2, 3, 4, 5, 6};
    rec::add_station(1, 5, 0.0, "Q7,7,7,7,7,7");
    read(5);
    int mode;
    tool_qu_mode(5, &mode);
    EXPECT_EQ(special_state.qu_mode, 2);
    expect_group(special_state.qu_params, 1, 2, 3, 4, 5, 6);
    EXPECT_STREQ(c_nc_buff, "");
}

// The bytes of station record `index` in the host's table.
unsigned char *station_bytes(int index) { return c_tool_stations + 4 + STATION_RECORD * index; }

// A descriptor written over the record's own, its NUL included; what the
// old text had behind it stays.
void overwrite_descriptor(int index, const std::string &text)
{
    // Descriptors begin 45 bytes into a record. One byte more than the text's length is copied, so
    // the NUL comes along and ends the new text before the remains of the old.
    std::memcpy(station_bytes(index) + 45, text.c_str(), text.size() + 1);
}

// The edit is a plain function pointer, so the lambdas in the table cannot capture anything;
// long_text is static for that reason.
struct table_edit {
    const char *what;
    void (*edit)();
};

// Covers the ways in which a remembered table could go stale: text, station number, tool number,
// count, and the host's laser answer. A lookup that kept old results, or compared just part of the
// table, would give different lines in the two runs.
TEST_F(ToolOptions, ATableChangedAfterALookupIsReadAgain)
{
    // Each edit after a first lookup; the next lookup must give what a
    // plug-in that never saw the old table gives.
    static const std::string long_text = std::string(150, ' ') + "K4 A2";
    static const table_edit edits[] = {
        {"shorter text", [] { overwrite_descriptor(0, "B2"); }},
        {"one digit", [] { overwrite_descriptor(0, "FH1K4 R2 Q1,2,3,4,5,6"); }},
        {"a group made malformed", [] { overwrite_descriptor(0, "FH1K3 R2 Q1,2,3,4,5"); }},
        {"station number", [] { std::memcpy(station_bytes(0) + 12, "\7\0\0\0", 4); }},
        {"laser tool",
         [] {
             // The escape is octal: \11 is 9. The edit makes the record's tool number, 8 bytes
             // into the record, the one that the host now calls a laser tool.
             rec::host().laser_tools = {9};
             std::memcpy(station_bytes(0) + 8, "\11\0\0\0", 4);
         }},
        {"record added", [] { rec::add_station(4, 5, 0.0, "B3 U1,2,3,4,5,6"); }},
        {"record gone", [] { std::memcpy(c_tool_stations, "\1\0\0\0", 4); }},
        {"long text changed at its end", [] { overwrite_descriptor(2, long_text.substr(0, 150) + "K7 A2"); }},
    };
    for (const table_edit &e : edits) {
        auto table = [] {
            rec::add_station(1, 5, 0.0, "FH1K3 R2 Q1,2,3,4,5,6");
            rec::add_station(2, 6, 0.0, "A1");
            rec::add_station(3, 5, 0.0, long_text);
        };
        auto lookups = [] {
            int mode = -1;
            qu_group g;
            bool found = read_qu_params(5, &mode, &g);
            int qu = -1;
            tool_qu_mode(5, &qu);
            return summary(read(5)) + (found ? " found" : " none") + " mode " + std::to_string(mode) + " " +
                std::to_string(qu) + " waits " + std::to_string(waits());
        };
        rec::reset();
        special_state = special_record();
        table();
        e.edit();
        // The reference result: the table is already edited when it is looked at for the first
        // time.
        std::string fresh = lookups();

        rec::reset();
        special_state = special_record();
        table();
        lookups();
        // The number of messages is part of the result line, so those of the first lookup must go
        // before the second is compared.
        rec::host().waits.clear();
        e.edit();
        EXPECT_EQ(lookups(), fresh) << e.what;
    }
}

// Each round brings two messages: one from the search that the Q starts in read_tool_options, one
// from tool_qu_mode for the single matching record. After three rounds there must be 6; a
// remembered failure would stop the count at a lower number.
TEST_F(ToolOptions, AMalformedGroupBringsItsMessageAtEveryLookup)
{
    rec::add_station(1, 5, 0.0, "A2 Q1,2,3");
    for (int lookup = 1; lookup <= 3; ++lookup) {
        read(5);
        int mode = 0;
        tool_qu_mode(5, &mode);
        EXPECT_EQ(waits(), 2 * lookup) << "lookup " << lookup;
    }
}

// The table stays the same here and only the host's answer changes, in both directions. The
// options must follow it at once, so neither the answer nor the result may be kept from the lookup
// before.
TEST_F(ToolOptions, TheHostsLaserAnswerIsAskedAtEveryLookup)
{
    rec::add_station(1, 5, 0.0, "B2");
    EXPECT_EQ(summary(read(5)), "- - H0 K0 R- I0 A- B2 Q0");
    rec::host().laser_tools = {1};
    EXPECT_EQ(summary(read(5)), NOTHING);
    rec::host().laser_tools = {};
    EXPECT_EQ(summary(read(5)), "- - H0 K0 R- I0 A- B2 Q0");
}

// A descriptor that fills its record to the end has no NUL: it ends with the
// record, and the next record's bytes (its head, which the host owns) must
// not become part of it.
struct FullRecord : ToolOptions {
    // Builds a descriptor that takes all the bytes from offset 45 to the record's end: lower-case
    // x, which requests nothing, and the tail as the very last characters. No NUL is added.
    static std::vector<unsigned char> filled(const std::string &tail)
    {
        std::vector<unsigned char> d(STATION_RECORD - 45, 'x');
        // The length is made signed before it is taken from the iterator, since the iterator's
        // distance type is signed.
        std::copy(tail.begin(), tail.end(), d.end() - static_cast<long>(tail.size()));
        return d;
    }
    // Host bytes at the start of record `index`, before its tool number.
    static void set_head(int index, const char *bytes)
    {
        // Copies the characters without a NUL, so that to a reader running too far they look like
        // a plain continuation of the descriptor before.
        std::memcpy(c_tool_stations + 4 + STATION_RECORD * index, bytes, std::strlen(bytes));
    }
};

// Each pair would give another result if read as one text: K5 and 3 would be K53, limited to 9
// instead of 5, and "I2." and 5 would be 2.5 instead of 2. A letter on the last byte counts as the
// end of the text, just as it does before a NUL.
TEST_F(FullRecord, DescriptorEndsWithItsRecord)
{
    struct tail_case {
        const char *tail;
        const char *next_head;
        const char *options;
    };
    static const tail_case cases[] = {
        {"K", "7F", "- - H0 K0 R- I0 A- B- Q0"},   // K last; F is the next record's
        {"K5", "3", "- - H0 K5 R- I0 A- B- Q0"},   // not K53
        {"R", "2", "- - H0 K0 R1 I0 A- B- Q0"},
        {"I2.", "5", "- - H0 K0 R- I2 A- B- Q0"},
        {"I1e", "5", "- - H0 K0 R- I1 A- B- Q0"},
        {"A2", "0", "- - H0 K0 R- I0 A2 B- Q0"},
        {"x", "FLRAB", NOTHING},
    };
    for (const tail_case &c : cases) {
        rec::reset();
        rec::add_station_raw(1, 5, filled(c.tail));
        // Station 6 is not the one asked for, so its bytes can enter the result only through a
        // read past the first record.
        rec::add_station(2, 6, 0.0, "");
        set_head(1, c.next_head);
        EXPECT_EQ(summary(read(5)), c.options) << c.tail << " | " << c.next_head;
    }
}

// The 6 in the next record would complete the first group, which must fail with its message
// instead. In the second part the group is complete at the record's end, and running on would turn
// the sixth value into 67.
TEST_F(FullRecord, GroupEndsWithItsRecord)
{
    rec::add_station_raw(1, 5, filled("Q1,2,3,4,5,"));
    rec::add_station(2, 6, 0.0, "");
    set_head(1, "6");
    int mode = 0;
    qu_group g;
    EXPECT_FALSE(read_qu_params(5, &mode, &g));
    EXPECT_EQ(waits(), 1);

    rec::reset();
    rec::add_station_raw(1, 5, filled("U1,2,3,4,5,6"));
    rec::add_station(2, 6, 0.0, "");
    set_head(1, "7");
    EXPECT_TRUE(read_qu_params(5, &mode, &g));
    EXPECT_EQ(mode, 2);
    expect_group(g, 1, 2, 3, 4, 5, 6);
}

TEST_F(FullRecord, LastRecordOfAFullTableIsReadWithinTheTable)
{
    // The host's table ends right after this record: a read past it is
    // outside the host variable (the sanitizer build sees it).
    for (int i = 0; i < rec::MAX_STATIONS - 1; ++i)
        rec::add_station(1, 4, 0.0, "");
    // The records before it belong to station 4 and fill the table but for one place. This one
    // therefore ends on the table's last byte, with the 3 of K3 on it.
    rec::add_station_raw(1, 5, filled("K3"));
    EXPECT_EQ(summary(read(5)), "- - H0 K3 R- I0 A- B- Q0");
    int mode = 0;
    // The descriptor has neither Q nor U, so looking for them has to go through the whole record
    // and stop at its end without a NUL to help.
    tool_qu_mode(5, &mode);
    EXPECT_EQ(mode, 0);
}

}
