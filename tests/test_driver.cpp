// The program driver: both passes, header, start and closing blocks, trailer.
#include "tests/support/recording_host.h"
#include "tooling/modes.h"
#include "tooling/tool_change.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using lines_t = std::vector<std::string>;

lines_t split(const std::string &all)
{
    lines_t out;
    std::size_t start = 0;
    for (std::size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(all.substr(start, end - start));
    if (start < all.size()) out.push_back(all.substr(start));
    return out;
}

// The block numbers of the numbered lines, in order.
std::vector<int> block_numbers(const std::string &all)
{
    std::vector<int> numbers;
    for (const std::string &line : split(all))
        if (line.size() > 1 && line[0] == 'N') numbers.push_back(std::stoi(line.substr(1)));
    return numbers;
}

int flush_stop() { return flush_nc_buffer() > 0 ? 1 : 0; }

// One hit as the host's body would write it: a block with G02, X, Y and T.
int hit_block(double x, double y, int tool)
{
    gen_nc_n();
    gen_nc_g(2);
    gen_nc_x_y(1, x, y);
    if (tool != 0) gen_nc_tool(tool);
    gen_nc_eob();
    return flush_stop();
}

struct pass_marks {
    int sub_start = -1;
    int sub_end = -1;
    int tool_at_subs = -1;
};

struct Driver : ::testing::Test {
    pass_marks dummy, real;
    int body_tool = 3;

    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
        dummy = real = pass_marks();
        body_tool = 3;
        c_post_processor = 14030;
        c_nc_use_program_number = 1;
        c_program_number = 1234;
        c_nissh_clamp_check = 1;
        std::strcpy(c_nes_name, "PART");
        std::strcpy(c_material, "ST37");
        c_sheet_x = 2500.0;
        c_sheet_y = 1250.0;
        c_thickness = 1.5;
        c_load_pos_y = 600.0;
        c_initial_feedrate = 20.0;
        c_table_size_x = 3000.0;
        c_table_size_y = 1500.0;
        rec::host().short_sims = [this](host_list *) { return hit_block(100, 50, body_tool); };
        // One subroutine of one block; its block numbers noted per pass.
        rec::host().output_all_subs = [this](host_list *) {
            pass_marks &marks = c_nc_dummy_post_pass ? dummy : real;
            marks.tool_at_subs = c_nc_tool;
            marks.sub_start = c_nc_block;
            if (hit_block(10, 0, 0)) return 1;
            marks.sub_end = c_nc_block - c_line_number_inc;
            return 0;
        };
    }

    lines_t program() const { return split(rec::host().output); }

    void expect_passes_number_alike()
    {
        EXPECT_EQ(block_numbers(rec::host().dummy_output), block_numbers(rec::host().output));
        EXPECT_EQ(dummy.sub_start, real.sub_start);
        EXPECT_EQ(dummy.sub_end, real.sub_end);
    }
};

TEST_F(Driver, Variant14030WithProgramNumberAndClampCheck)
{
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(program(),
              (lines_t{
                  "O1234",
                  "O\"PART\"",
                  "OP\"PART\"",
                  "OM\"ST37\"",
                  "O1234 X2500 Y1250 T1.5",
                  "N1 G14",
                  "N2 G00",
                  "N3 G02 X100 Y50 T3",
                  "N4 G05 Y600 T3 F20 M0 C0",
                  "N5 G03",
                  "N6 G02 X10 Y0",
                  "%",
              }));
    EXPECT_EQ(split(rec::host().dummy_output),
              (lines_t{"N1", "N2", "N3 G02 X100 Y50 T3", "N4", "N5", "N6 G02 X10 Y0"}));
    expect_passes_number_alike();
    EXPECT_EQ(real.sub_start, 6);
    EXPECT_EQ(c_nc_dummy_post_pass, 0);
    EXPECT_EQ(special_state.first_tool, 3);
    EXPECT_STREQ(c_nc_buff, "");
}

TEST_F(Driver, Variant14030WithoutProgramNumberOrClampCheckStartsWithTheBody)
{
    c_nc_use_program_number = 0;
    c_nissh_clamp_check = 0;
    c_line_number_inc = 10;
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(program(),
              (lines_t{
                  "N10 G02 X100 Y50 T3",
                  "N20 G05 Y600 T3 F20 M0 C0",
                  "N30 G03",
                  "N40 G02 X10 Y0",
                  "%",
              }));
    expect_passes_number_alike();
    EXPECT_EQ(real.sub_start, 40);
}

TEST_F(Driver, Variant14030WithProgramNumberWithoutClampCheck)
{
    c_nissh_clamp_check = 0;
    EXPECT_EQ(pp_main(), 0);
    lines_t lines = program();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[4], "O1234 X2500 Y1250 T1.5");
    EXPECT_EQ(lines[5], "N1 G02 X100 Y50 T3");
    expect_passes_number_alike();
}

TEST_F(Driver, Variant14030WithClampCheckWithoutProgramNumber)
{
    c_nc_use_program_number = 0;
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(program(),
              (lines_t{
                  "N1 G14",
                  "N2 G00",
                  "N3 G02 X100 Y50 T3",
                  "N4 G05 Y600 T3 F20 M0 C0",
                  "N5 G03",
                  "N6 G02 X10 Y0",
                  "%",
              }));
    expect_passes_number_alike();
}

TEST_F(Driver, OtherVariantsLoadFirstAndWriteOnlyTheProgramNumber)
{
    rec::add_station(30, 3, 1.0, "");
    rec::add_tool(30, 0, 10, 0);
    for (int variant : {14020, 0}) {
        for (int clamp_check : {0, 1}) {
            rec::host().output.clear();
            rec::host().dummy_output.clear();
            c_post_processor = variant;
            c_nissh_clamp_check = clamp_check;
            EXPECT_EQ(pp_main(), 0);
            EXPECT_EQ(program(),
                      (lines_t{
                          "O1234",
                          "N1 G05 Y600 T3 F20 M0 C0",
                          "N2 G00",
                          "N3 G02 X100 Y50 T3",
                          "N4 G02 X10 Y0",
                          "%",
                      }))
                << "variant " << variant << " clamp check " << clamp_check;
            expect_passes_number_alike();
        }
    }
    c_nc_use_program_number = 0;
    rec::host().output.clear();
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(program().front(), "N1 G05 Y600 T3 F20 M0 C0");
}

TEST_F(Driver, BodyWithoutToolLoadsT1)
{
    body_tool = 0;
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(special_state.first_tool, 0);
    EXPECT_EQ(program()[8], "N4 G05 Y600 T1 F20 M0 C0");

    c_post_processor = 14020;
    rec::host().output.clear();
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(program()[1], "N1 G05 Y600 T1 F20 M0 C0");
}

TEST_F(Driver, FirstToolIsTheDummyPassFirst)
{
    // The body changes tools; the load blocks name the first one.
    rec::host().short_sims = [](host_list *) {
        return hit_block(1, 1, 0) || hit_block(2, 2, 8) || hit_block(3, 3, 4) ? 1 : 0;
    };
    special_state.first_tool = 99;   // left over from an earlier program
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(special_state.first_tool, 8);
    EXPECT_EQ(program()[10], "N6 G05 Y600 T8 F20 M0 C0");
}

TEST_F(Driver, RewindAddsOneBlockInBothPasses)
{
    pp_main();
    pass_marks without = real;
    lines_t plain = program();

    SetUp();
    c_nc_rewind_flag = 1;
    EXPECT_EQ(pp_main(), 0);
    lines_t lines = program();
    ASSERT_EQ(lines.size(), plain.size() + 1);
    EXPECT_EQ(lines[9], "N5 G03");
    EXPECT_EQ(lines[10], "N6 G99");
    EXPECT_EQ(lines[11], "N7 G02 X10 Y0");
    EXPECT_EQ(split(rec::host().dummy_output),
              (lines_t{"N1", "N2", "N3 G02 X100 Y50 T3", "N4", "N5", "N6", "N7 G02 X10 Y0"}));
    expect_passes_number_alike();
    EXPECT_EQ(real.sub_start, without.sub_start + 1);
    EXPECT_EQ(real.sub_end, without.sub_end + 1);
}

TEST_F(Driver, RewindForOtherVariants)
{
    c_post_processor = 14020;
    c_nc_rewind_flag = 1;
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(
        program(),
        (lines_t{"O1234", "N1 G05 Y600 T3 F20 M0 C0", "N2 G00", "N3 G02 X100 Y50 T3", "N4 G99", "N5 G02 X10 Y0", "%"}));
    expect_passes_number_alike();
}

TEST_F(Driver, DrawTypeOneRunsTheOtherList)
{
    const struct {
        int draw_type;
        const char *list;
    } cases[] = {{1, "ol1"}, {0, "sl"}, {2, "sl"}};
    for (const auto &c : cases) {
        rec::clear_log();
        c_sim_draw_type = c.draw_type;
        EXPECT_EQ(pp_main(), 0);
        std::vector<std::string> lists;
        for (const std::string &call : rec::host().calls)
            if (call.rfind("gen_nc_short_sims", 0) == 0 || call.rfind("gen_nc_output_all_subs", 0) == 0)
                lists.push_back(call);
        std::string sims = std::string("gen_nc_short_sims(\"") + c.list + "\")";
        std::string subs = std::string("gen_nc_output_all_subs(\"") + c.list + "\")";
        EXPECT_EQ(lists, (std::vector<std::string>{sims, subs, sims, subs})) << c.draw_type;
    }
}

TEST_F(Driver, TrailerReplacesWhatTheBufferHolds)
{
    rec::host().output_all_subs = [](host_list *) {
        hit_block(10, 0, 0);
        gen_nc_n();   // a block begun and never ended
        return 0;
    };
    EXPECT_EQ(pp_main(), 0);
    lines_t lines = program();
    EXPECT_EQ(lines.back(), "%");
    EXPECT_EQ(rec::host().output.substr(rec::host().output.size() - 3), "%\r\n");
    EXPECT_EQ(rec::host().output.find("N7"), std::string::npos);
}

TEST_F(Driver, ProgramNumberLineReplacesWhatTheBufferHolds)
{
    // The dummy pass's subroutines leave a block begun.
    rec::host().output_all_subs = [](host_list *) {
        gen_nc_n();
        gen_nc_g(0);
        return 0;
    };
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(program().front(), "O1234");
}

TEST_F(Driver, ProgramNumberAsLong)
{
    for (int number : {0, -5, 2147483647}) {
        rec::host().output.clear();
        c_program_number = number;
        EXPECT_EQ(pp_main(), 0);
        std::string o = "O" + std::to_string(number);
        EXPECT_EQ(program()[0], o);
        EXPECT_EQ(program()[4], o + " X2500 Y1250 T1.5");
    }
}

struct quoted_case {
    const char *name;
    const char *material;
    const char *name_line;
    const char *long_name_line;
    const char *material_line;
};

TEST_F(Driver, QuotedHeaderTextsAreCutInsideTheirQuotesAndAtTheirFirstLineEnd)
{
    const quoted_case cases[] = {
        {"", "", "O\"\"", "OP\"\"", "OM\"\""},
        {"ABCDEFGHIJKLM", "MATERIAL1234", "O\"ABCDEFGHIJKLM\"", "OP\"ABCDEFGHIJKLM\"", "OM\"MATERIAL1234\""},
        {"ABCDEFGHIJKLMN", "MATERIAL12345", "O\"ABCDEFGHIJKLM\"", "OP\"ABCDEFGHIJKLMN\"", "OM\"MATERIAL1234\""},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01", "ST", "O\"ABCDEFGHIJKLM\"", "OP\"ABCDEFGHIJKLMNOPQRSTUVWXYZ01\"", "OM\"ST\""},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012", "ST", "O\"ABCDEFGHIJKLM\"", "OP\"ABCDEFGHIJKLMNOPQRSTUVWXYZ01\"", "OM\"ST\""},
        // A host text never starts a line: it ends at its first CR or LF.
        {"AB\r\nM30\r\n%", "C\r\nG28", "O\"AB\"", "OP\"AB\"", "OM\"C\""},
        {"\nX", "\rY", "O\"\"", "OP\"\"", "OM\"\""},
        {"ABCDEFGHIJKLMNOP\rQ", "ST\nX", "O\"ABCDEFGHIJKLM\"", "OP\"ABCDEFGHIJKLMNOP\"", "OM\"ST\""},
    };
    for (const quoted_case &c : cases) {
        rec::host().output.clear();
        std::strcpy(c_nes_name, c.name);
        std::strcpy(c_material, c.material);
        EXPECT_EQ(pp_main(), 0);
        lines_t lines = program();
        EXPECT_EQ(lines[1], c.name_line) << c.name;
        EXPECT_EQ(lines[2], c.long_name_line) << c.name;
        EXPECT_EQ(lines[3], c.material_line) << c.material;
        EXPECT_LE(lines[1].size(), 16u);
        EXPECT_LE(lines[2].size(), 32u);
        EXPECT_LE(lines[3].size(), 16u);
        EXPECT_EQ(lines[4].substr(0, 2), "O1") << "the sheet line follows the material line";
    }
}

TEST_F(Driver, NameOfAnyLengthIsAccepted)
{
    std::memset(c_nes_name, 'N', rec::NAME_SIZE - 1);
    std::memset(c_material, 'M', rec::NAME_SIZE - 1);
    EXPECT_EQ(pp_main(), 0);
    lines_t lines = program();
    EXPECT_EQ(lines[1], "O\"" + std::string(13, 'N') + "\"");
    EXPECT_EQ(lines[2], "OP\"" + std::string(28, 'N') + "\"");
    EXPECT_EQ(lines[3], "OM\"" + std::string(12, 'M') + "\"");
    EXPECT_EQ(lines[5], "N1 G14");
}

TEST_F(Driver, SheetLineCarriesOneWordPerClamp)
{
    rec::host().clamps = {100.0, 550.5, 1000.0};
    c_clamps = 3;
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(program()[4], "O1234 X2500 Y1250 T1.5 A100 B550.5 C1000");
    EXPECT_NE(rec::find_call("get_clamp_pos(2)"), -1);
    EXPECT_EQ(rec::find_call("get_clamp_pos(3)"), -1);

    c_mch_units = 1;
    rec::host().output.clear();
    rec::host().clamps = {254.0};
    c_clamps = 1;
    c_sheet_x = 2540.0;
    c_sheet_y = 1270.0;
    c_thickness = 2.54;
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(program()[4], "O1234 X100 Y50 T0.1 A10");
}

TEST_F(Driver, SheetLineWithoutClampsEndsAfterTheThickness)
{
    rec::host().clamps = {100.0};
    c_clamps = 0;
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(program()[4], "O1234 X2500 Y1250 T1.5");
    EXPECT_EQ(rec::find_call("get_clamp_pos"), -1);
}

TEST_F(Driver, SheetLineIsCutAt511CharactersAndTheProgramGoesOn)
{
    std::string unbounded = "O1234 X2500 Y1250 T1.5";
    for (int i = 0; i < 200; ++i) {
        rec::host().clamps.push_back(1000.25 + i);
        char letter = static_cast<char>('A' + i);
        unbounded += std::string(" ") + letter + std::to_string(1000 + i) + ".25";
    }
    c_clamps = 200;
    EXPECT_EQ(pp_main(), 0);
    lines_t lines = program();
    EXPECT_EQ(lines[4], unbounded.substr(0, 511));
    EXPECT_EQ(lines[5], "N1 G14");
    EXPECT_EQ(lines.back(), "%");
}

TEST_F(Driver, OneToolLinePerPunchingStationRecord)
{
    rec::add_station(50, 5, 1.0, "");
    rec::add_station(60, 6, 1.0, "");   // laser: no line, no flush
    rec::add_station(50, 5, 1.0, "");   // same station again: the line again
    rec::add_station(70, 7, 2.0, "");
    rec::add_station(80, 8, 2.0, "");   // a tool the host does not know: no line
    rec::host().laser_tools.insert(60);
    rec::add_tool(50, 0, 10, 0);
    rec::add_tool(60, 0, 10, 0);
    rec::add_tool(70, 2, 10, 20);
    EXPECT_EQ(pp_main(), 0);
    lines_t lines = program();
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[4], "O1234 X2500 Y1250 T1.5");
    EXPECT_EQ(lines[5], "T005 S0 K1 F1 A10 H1");
    EXPECT_EQ(lines[6], "T005 S0 K1 F1 A10 H1");
    EXPECT_EQ(lines[7], "T007 S0 K1 F4 A10 B20 H2");
    EXPECT_EQ(lines[8], "N1 G14");

    // Flushes of the real pass before its first block: five header lines and
    // one per punching station record.
    int first_real = rec::find_call("r_t_e_init_vars");
    int first_block = rec::find_call("gen_nc_n", first_real);
    int flushes = 0;
    for (int i = first_real; i < first_block; ++i)
        flushes += rec::host().calls[static_cast<std::size_t>(i)] == "flush_nc_buffer()";
    EXPECT_EQ(flushes, 5 + 4);
}

TEST_F(Driver, StateAfterTheBody)
{
    rec::host().short_sims = [](host_list *) {
        c_nc_comp_x = c_nc_comp_y = 1.0;
        c_repos_x = c_repos_y = current_repos_x = 2.0;
        return hit_block(100, 50, 3);
    };
    c_post_processor = 14020;   // every variant
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(c_nc_comp_x, 0.0);
    EXPECT_EQ(c_nc_comp_y, 0.0);
    EXPECT_EQ(c_repos_x, 0.0);
    EXPECT_EQ(c_repos_y, 0.0);
    EXPECT_EQ(current_repos_x, 0.0);
}

TEST_F(Driver, RealPassStartsAtTheTableCorner)
{
    double seen_x = 0, seen_y = 0;
    rec::host().short_sims = [&](host_list *) {
        if (!c_nc_dummy_post_pass) {
            seen_x = c_nc_x;
            seen_y = c_nc_y;
        }
        return hit_block(100, 50, 3);
    };
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(seen_x, 3000.0);
    EXPECT_EQ(seen_y, 1500.0);
}

TEST_F(Driver, DummyPassMakesTheClosingCallsWithoutWords)
{
    c_nc_use_program_number = 0;
    EXPECT_EQ(pp_main(), 0);
    int body = rec::find_call("gen_nc_short_sims");
    int subs = rec::find_call("gen_nc_output_all_subs");
    std::vector<std::string> between(rec::host().calls.begin() + body + 1, rec::host().calls.begin() + subs);
    // The body's own calls first, then the two stand-in blocks. (The laser
    // is off, so the host passes its switch on to nobody.)
    std::vector<std::string> tail(between.end() - 6, between.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"gen_nc_n()", "gen_nc_laser_disable()", "gen_nc_ni_off()", "gen_nc_eob()",
                                        "gen_nc_n()", "gen_nc_eob()"}));
}

TEST_F(Driver, SubroutinesStartWithoutACurrentToolInBothPasses)
{
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(dummy.tool_at_subs, 0);
    EXPECT_EQ(real.tool_at_subs, 0);
}

TEST_F(Driver, OtherVariantsKeepTheCurrentToolForTheSubroutines)
{
    c_post_processor = 14020;
    EXPECT_EQ(pp_main(), 0);
    EXPECT_EQ(dummy.tool_at_subs, 3);
    EXPECT_EQ(real.tool_at_subs, 3);
}

// A hit that switches its station's special functions first, as the
// cycles do.
int special_hit(double x, double y, int station)
{
    gen_nc_n();
    update_tool_specials(station);
    gen_nc_g(2);
    gen_nc_x_y(1, x, y);
    gen_nc_tool(station);
    gen_nc_eob();
    return flush_stop();
}

struct specials_case {
    const char *what;
    std::vector<int> body_stations;
    lines_t program;
};

// The closing blocks cancel every special function; a subroutine whose tool
// is the load block's must switch its functions on again, and both passes
// must agree on that, or the calls' V and W words miss their blocks.
TEST_F(Driver, SubroutinesSwitchTheirSpecialsAgainInBothPasses)
{
    const specials_case cases[] = {
        {"body ends on another tool than the first",
         {3, 4},
         {"N1 G30 H0 K0", "N2 G02 X100 Y50 T3", "N3 G31 H0 K0", "N4 G02 X200 Y50 T4", "N5 G05 Y600 T3 F20 M0 C0",
          "N6 G03", "N7 G30 H0 K0", "N8 G02 X10 Y0 T3", "%"}},
        {"body ends on the first tool",
         {3},
         {"N1 G30 H0 K0", "N2 G02 X100 Y50 T3", "N3 G31 H0 K0", "N4 G05 Y600 T3 F20 M0 C0", "N5 G03", "N6 G30 H0 K0",
          "N7 G02 X10 Y0 T3", "%"}},
        {"body ends with a Q/U function on",
         {5},
         {"N1 G130 I4 J5 L6", "N2 G02 X100 Y50 T5", "N3 G131", "N4 G05 Y600 T5 F20 M0 C0", "N5 G03", "N6 G30 H0 K0",
          "N7 G02 X10 Y0 T3", "%"}},
    };
    for (const specials_case &c : cases) {
        SetUp();
        c_nc_use_program_number = 0;
        c_nissh_clamp_check = 0;
        rec::add_station(30, 3, 1.0, "F");
        rec::add_station(40, 4, 1.0, "");
        rec::add_station(50, 5, 1.0, "Q1,2,3,4,5,6");
        std::vector<int> stations = c.body_stations;
        rec::host().short_sims = [stations](host_list *) {
            double x = 100;
            for (int station : stations) {
                if (special_hit(x, 50, station)) return 1;
                x += 100;
            }
            return 0;
        };
        rec::host().output_all_subs = [this](host_list *) {
            pass_marks &marks = c_nc_dummy_post_pass ? dummy : real;
            marks.sub_start = c_nc_block;
            if (special_hit(10, 0, 3)) return 1;
            marks.sub_end = c_nc_block - c_line_number_inc;
            return 0;
        };
        EXPECT_EQ(pp_main(), 0) << c.what;
        EXPECT_EQ(program(), c.program) << c.what;
        expect_passes_number_alike();
    }
}

// A stop at any flush of either pass: pp_main returns 1 at once.
TEST_F(Driver, StopAtEveryFlushWritesNothingMore)
{
    rec::add_station(50, 5, 1.0, "");
    rec::add_tool(50, 0, 10, 0);
    c_nc_rewind_flag = 1;
    ASSERT_EQ(pp_main(), 0);
    const std::string full = rec::host().output;
    int total = 0;
    for (const std::string &call : rec::host().calls)
        total += call == "flush_nc_buffer()";
    // Dummy pass: body, subroutine, its end. Real pass: five header lines,
    // one tool line, G14, G00, body, closing two, G99, subroutine, after the
    // subroutines, trailer.
    ASSERT_EQ(total, 3 + 6 + 2 + 1 + 2 + 1 + 1 + 1 + 1);

    for (int stop_at = 1; stop_at <= total; ++stop_at) {
        SetUp();
        rec::add_station(50, 5, 1.0, "");
        rec::add_tool(50, 0, 10, 0);
        c_nc_rewind_flag = 1;
        for (int i = 1; i < stop_at; ++i)
            rec::host().flush_answers.push_back(0);
        rec::host().flush_answers.push_back(1);
        EXPECT_EQ(pp_main(), 1) << "stop at flush " << stop_at;
        int flushes = 0;
        for (const std::string &call : rec::host().calls)
            flushes += call == "flush_nc_buffer()";
        EXPECT_EQ(flushes, stop_at);
        EXPECT_EQ(rec::host().calls.back(), "flush_nc_buffer()") << "stop at flush " << stop_at;
        const std::string &out = rec::host().output;
        EXPECT_EQ(full.compare(0, out.size(), out), 0) << "stop at flush " << stop_at;
        if (stop_at < total) {
            EXPECT_EQ(rec::host().output.find('%'), std::string::npos) << "stop at flush " << stop_at;
        }
        EXPECT_EQ(c_nc_dummy_post_pass, stop_at <= 3 ? 1 : 0) << "stop at flush " << stop_at;
        if (stop_at <= 3) {
            EXPECT_EQ(rec::host().output, "");
        }
    }
}

TEST_F(Driver, StopFromTheBodyInEachPass)
{
    for (int stop_in_dummy : {1, 0}) {
        SetUp();
        rec::host().short_sims = [stop_in_dummy](host_list *) {
            if (c_nc_dummy_post_pass == stop_in_dummy) return 1;
            return hit_block(100, 50, 3);
        };
        EXPECT_EQ(pp_main(), 1);
        EXPECT_EQ(rec::host().calls.back().rfind("gen_nc_short_sims", 0), 0u);
        EXPECT_EQ(c_nc_dummy_post_pass, stop_in_dummy);
        if (stop_in_dummy) {
            EXPECT_EQ(rec::host().output, "");
        } else {
            EXPECT_EQ(split(rec::host().output).back(), "N2 G00");
        }
    }
}

TEST_F(Driver, StopFromTheSubroutinesInEachPass)
{
    for (int stop_in_dummy : {1, 0}) {
        SetUp();
        rec::host().output_all_subs = [stop_in_dummy](host_list *) {
            return c_nc_dummy_post_pass == stop_in_dummy ? 1 : 0;
        };
        EXPECT_EQ(pp_main(), 1);
        EXPECT_EQ(rec::host().calls.back().rfind("gen_nc_output_all_subs", 0), 0u);
        EXPECT_EQ(rec::host().output.find('%'), std::string::npos);
        EXPECT_EQ(c_nc_dummy_post_pass, stop_in_dummy);
    }
}

}
