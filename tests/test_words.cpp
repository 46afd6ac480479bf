// The word dialect: number texts, block numbers, G/M, named words, F, C, I/J.
#include "machine/units.h"
#include "tests/support/recording_host.h"
#include "tooling/modes.h"
#include "words/block.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Words : ::testing::Test {
    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
    }
};

// format_fixed, then both trims of the press's number text.
void machine_number_text_reference(char *out, std::size_t capacity, double v, int decimals)
{
    vendra::machine::format_fixed(out, capacity, v, decimals);
    vendra::machine::trim_zeros(out);
    vendra::machine::trim_point(out);
}

std::string length_text(double v, int units)
{
    c_mch_units = units;
    char text[SHORT_TEXT];
    return gen_nc_d_o_u(v, text);
}

struct length_case {
    double value;
    int units;
    const char *text;
};

TEST_F(Words, LengthsAreTrimmedAndConvertedToInches)
{
    const length_case cases[] = {
        {2.5, 0, "2.5"},      {3.0, 0, "3"},      {-0.25, 0, "-0.25"}, {0.0, 0, "0"},      {-0.001, 0, "0"},
        {12.345, 0, "12.35"}, {0.005, 0, "0.01"}, {100.0, 0, "100"},   {2.675, 0, "2.67"},   // binary 2.67499...
        {25.4, 1, "1"},       {1.0, 1, "0.039"},  {-25.4, 1, "-1"},    {12.7, 1, "0.5"},   {0.01, 1, "0"},
        {1000.0, 1, "39.37"}, {2.0, 5, "2"},   // any units but 1 are millimetres
    };
    for (const length_case &c : cases)
        EXPECT_EQ(length_text(c.value, c.units), c.text) << c.value << " units " << c.units;
}

TEST_F(Words, HugeLengthStaysWithinItsText)
{
    char text[SHORT_TEXT + 64];
    std::memset(text, 'Z', sizeof text);
    c_mch_units = 0;
    pp_d_o_u(1e300, text);
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(SHORT_TEXT - 1));
    for (size_t i = SHORT_TEXT; i < sizeof text; ++i)
        ASSERT_EQ(text[i], 'Z') << "wrote past 256 bytes at " << i;
}

TEST_F(Words, NumbersIgnoreADecimalCommaLocale)
{
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not installed (scripts/setup.sh installs it)";
    c_mch_units = 0;
    gen_nc_n();
    gen_nc_x_y(1, 12.5, -0.75);
    gen_nc_let(1, " C", 4.5);
    gen_nc_feedrate(1, 2.25);
    std::string inch = length_text(25.4 * 1.25, 1);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_STREQ(c_nc_buff, "N1 X12.5 Y-0.75 C4.5 F2.25");
    EXPECT_EQ(inch, "1.25");
}

TEST_F(Words, BlockNumberLimitBringsMessage836)
{
    c_nc_max_lines = 100;
    c_nc_block = 100;
    EXPECT_EQ(gen_nc_n(), 0);
    EXPECT_TRUE(rec::host().waits.empty()) << "equal to the limit passes";
    EXPECT_STREQ(c_nc_buff, "N100");

    c_nc_buff[0] = '\0';
    c_nc_block = 101;
    EXPECT_EQ(pp_n(), 0);
    ASSERT_EQ(rec::host().waits.size(), 1u);
    EXPECT_EQ(rec::host().waits[0], "Block number exceeds 100.");
    EXPECT_EQ(rec::find_call("pp_wait_for_key(2, "), rec::find_call("pp_wait_for_key"));
    EXPECT_STREQ(c_nc_buff, "N101") << "any answer but a stop writes the number past the limit";

    c_nc_buff[0] = '\0';
    rec::host().wait_answers = {3};
    EXPECT_EQ(pp_n(), 3) << "a stop answer is handed back";
    EXPECT_STREQ(c_nc_buff, "") << "no N word after a stop";
    EXPECT_EQ(rec::host().waits.size(), 2u) << "the message comes again for every block";
}

TEST_F(Words, BlockNumberIsReadAgainAfterTheWait)
{
    c_nc_max_lines = 5;
    c_nc_block = 6;
    rec::host().messages[836] = "limit %d";
    rec::host().on_wait = [](int, const char *) {
        c_nc_block = 200;
        return 0;
    };
    pp_n();
    EXPECT_EQ(rec::host().waits.at(0), "limit 5");
    EXPECT_STREQ(c_nc_buff, "N200");
}

struct message_case {
    const char *host_text;
    const char *shown;
};

TEST_F(Words, HostMessageTextsAreFormatsOnlyWithOneIntegerConversion)
{
    const message_case cases[] = {
        {"Block %d is too far", "Block 7 is too far"},
        {"Block %05d (100%%)", "Block 00007 (100%)"},
        {"Block %i", "Block 7"},
        {"Block %-3d|", "Block 7  |"},
        {"%s crashes a format", "%s crashes a format"},
        {"two %d and %d", "two %d and %d"},
        {"long %ld", "long %ld"},
        {"none at all", "none at all"},
        {"only %% here", "only %% here"},
        {"%n writes memory", "%n writes memory"},
        {"wide %999999999d", "wide %999999999d"},
        {"trailing %", "trailing %"},
        {"", ""},
    };
    for (const message_case &c : cases) {
        char out[WORD_TEXT];
        format_message(out, sizeof out, c.host_text, 7);
        EXPECT_STREQ(out, c.shown) << c.host_text;
    }
    char out[WORD_TEXT];
    format_message(out, sizeof out, nullptr, 7);
    EXPECT_STREQ(out, "");
    // A bare %d is formatted without snprintf: cut at the capacity as snprintf cuts.
    const char *bare[] = {"Block number exceeds %d.", "%d", "%i at the start", "at the end %d"};
    const int values[] = {0, -2147483647 - 1, 99999, 2147483647};
    for (const char *text : bare)
        for (int value : values)
            for (std::size_t capacity : {std::size_t(1), std::size_t(5), std::size_t(23), std::size_t(WORD_TEXT)}) {
                char want[WORD_TEXT], got[WORD_TEXT];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                std::snprintf(want, capacity, text, value);
#pragma GCC diagnostic pop
                format_message(got, capacity, text, value);
                EXPECT_STREQ(got, want) << text << " " << value << " in " << capacity;
            }
}

TEST_F(Words, HostMessagesFollowTheirTextAndValue)
{
    // The host's text is changed in place between calls, the value changes
    // with the same text, and more texts take turns than are kept.
    char host_text[64];
    struct turn {
        const char *text;
        int value;
    };
    const turn turns[] = {
        {"Block number exceeds %d.", 99999},
        {"Block number exceeds %d.", 99999},
        {"Block number exceeds %d.", 5},
        {"Block number exceeds %d!", 5},
        {"Block %d", 5},
        {"Tool %03d", 5},
        {"Tool %03d", -7},
        {"plain", 5},
        {"plain", 6},
        {"Block number exceeds %d.", 99999},
        {"Block %d", 5},
        {"", 5},
    };
    for (int round = 0; round < 3; ++round)
        for (const turn &t : turns) {
            std::snprintf(host_text, sizeof host_text, "%s", t.text);
            char want[WORD_TEXT], got[WORD_TEXT];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            if (std::strchr(t.text, '%')) std::snprintf(want, sizeof want, t.text, t.value);
            else std::snprintf(want, sizeof want, "%s", t.text);
#pragma GCC diagnostic pop
            format_message(got, sizeof got, host_text, t.value);
            EXPECT_STREQ(got, want) << t.text << " " << t.value << " round " << round;
            format_message(got, 6, host_text, t.value);
            EXPECT_EQ(std::string(got), std::string(want).substr(0, 5)) << t.text << " cut at 6";
        }
}

TEST_F(Words, NumberTextMatchesTheFormatterThenTheTrims)
{
    // The one-pass number text against format_fixed and both trims, over
    // values that round up, down and to zero, both signs, every decimals.
    const double seeds[] = {0.0,   0.004, 0.005, 0.015, 0.1,       0.25,      0.5, 1.0,  1.005,       2.675,
                            9.995, 10.0,  99.99, 100.5, 1234.5678, 99999.999, 1e9, 1e15, 123456.0005, 7.0e-7};
    for (double seed : seeds)
        for (double sign : {1.0, -1.0})
            for (int decimals = 0; decimals <= 4; ++decimals)
                for (std::size_t capacity : {std::size_t(2), std::size_t(4), std::size_t(8), std::size_t(64)}) {
                    double v = sign * seed;
                    char want[64], got[64];
                    machine_number_text_reference(want, capacity, v, decimals);
                    std::size_t length = vendra::machine::number_text(got, capacity, v, decimals);
                    EXPECT_STREQ(got, want) << v << " with " << decimals << " decimals in " << capacity;
                    EXPECT_EQ(length, std::strlen(got)) << v;
                }
}

TEST_F(Words, BlockLengthIsMeasuredAgainWhereTheHostMayHaveChangedIt)
{
    // Between blocks the host may rewrite the buffer without clearing what
    // lies behind its new text: the next block's N word measures it.
    gen_nc_n();
    gen_nc_g(2);
    gen_nc_eob();
    std::memcpy(c_nc_buff, "X\0", 2);   // "1 G02\r\n" stays behind the NUL
    c_nc_block = 7;
    gen_nc_n();
    gen_nc_g(5);
    EXPECT_STREQ(c_nc_buff, "XN7 G05");

    // Outside a block every word measures: a text written straight into
    // the buffer after the block ended.
    gen_nc_eob();
    std::memcpy(c_nc_buff, "AB\0", 3);
    pp_g(1);
    EXPECT_STREQ(c_nc_buff, "AB G01");

    // After the plug-in's own flush the buffer is the host's again.
    gen_nc_n();
    gen_nc_eob();
    gen_nc_n();
    pp_g(3);
    EXPECT_EQ(flush_block_buffer(), 0);
    gen_nc_let(1, " A", 1.5);
    EXPECT_EQ(rec::lines().back(), "N9 G03 A1.5");
}

TEST_F(Words, GAndMCodesHaveAtLeastTwoDigits)
{
    pp_g(132);
    pp_g(0);
    pp_g(5);
    pp_m(0);
    pp_m(12);
    EXPECT_STREQ(c_nc_buff, " G132 G00 G05 M00 M12");
    EXPECT_EQ(c_nc_g, 5);
    EXPECT_EQ(c_nc_m, 12);
}

TEST_F(Words, NamedWordsByFlag)
{
    c_mch_units = 1;
    gen_nc_let(1, " A", 4.5);   // plain: never converted
    gen_nc_let(0, " I", 4.5);   // length: converted to inches
    gen_nc_let(1, " B", -90.0);
    gen_nc_let(1, " C", -0.001);   // rounds to zero: no minus sign
    gen_nc_let(1, " K", 12.345);
    EXPECT_STREQ(c_nc_buff, " A4.5 I0.177 B-90 C0 K12.35");
}

TEST_F(Words, FeedRateWordsInBothUnits)
{
    c_mch_units = 1;
    pp_feedrate(1.0);
    c_mch_units = 0;
    pp_feedrate(1.0);
    pp_feedrate(20.0);
    pp_feedrate(0.125);
    EXPECT_STREQ(c_nc_buff, " F39.37 F1 F20 F0.12") << "0.125 rounds to even, as %1.2lf does";
}

TEST_F(Words, IndexWordOnlyForFlagOne)
{
    for (int flag : {0, 2, -1})
        pp_index(5, 5, flag, 45.0);
    EXPECT_STREQ(c_nc_buff, "");
    EXPECT_TRUE(rec::host().calls.empty());
    pp_index(0, 0, 1, 90.0);
    EXPECT_STREQ(c_nc_buff, " C90");
    EXPECT_EQ(rec::host().calls, std::vector<std::string>{"gen_nc_let(1, \" C\", 90)"});
}

TEST_F(Words, IAndJAreAlwaysBothWritten)
{
    pp_i_j(0.0, -12.5);
    c_mch_units = 1;
    pp_i_j(25.4, 0.0);
    EXPECT_STREQ(c_nc_buff, " I0 J-12.5 I1 J0");
}

TEST_F(Words, EndOfBlockIsCrLf)
{
    gen_nc_n();
    gen_nc_eob();
    EXPECT_STREQ(c_nc_buff, "N1\r\n");
}

TEST_F(Words, NibblingStartWritesG132BlockWhileQuIsOn)
{
    std::strcpy(c_nc_buff, "N7");
    c_nc_block = 8;
    pp_ni_on();
    EXPECT_STREQ(c_nc_buff, "N7") << "no Q/U function: nothing";

    special_state.qu_mode = 2;
    special_state.qu_params.qu_v1 = 1.25;
    pp_ni_on();
    EXPECT_STREQ(c_nc_buff, "N7 G132 I1.25\r\nN8");
    EXPECT_EQ(rec::find_call("flush_nc_buffer"), -1) << "nothing is flushed";
}

}
