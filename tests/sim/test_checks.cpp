// Checks on a nest that has been read: each warning from a small nest (and
// no other warning with it), silence for good nests, refusal of call cycles
// and of more hits than a nest may make, and the command's --strict.
#include "nest/checks.h"
#include "nest/locate.h"
#include "nest/nest.h"
#include "tests/support/command_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace vendra;

namespace fs = std::filesystem;

namespace {

using support::outcome;
using support::slurp;

// The nest's warnings as the command prints them, line by line.
std::vector<std::string> warning_lines(const std::string &file, const std::string &text,
                                       const std::vector<nest::warning> &warnings, bool strict,
                                       const std::map<nest::warning_kind, std::size_t> &more = {})
{
    std::ostringstream out;
    diagnostics::report r(out, {diagnostics::command::post, strict, {}});
    nest::say_warnings(r, file, text, warnings, more);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

nest::nest read(const std::string &text)
{
    nest::nest n;
    nest::refusal why;
    EXPECT_TRUE(nest::read_nest(text, n, why)) << nest::describe("nest.json", why) << "\n" << text;
    return n;
}

// Tools 1 to 3, tools 1 and 2 in stations 1 and 2; tool 3 in no station.
const std::string tools = R"("tools": [{"tool": 1}, {"tool": 2}, {"tool": 3}],)";
const std::string stations = R"("stations": [{"tool": 1, "station": 1}, {"tool": 2, "station": 2}],)";
// Written with a header: program number, turret records and sheet.
const std::string header = R"("machine": {"program_number": 5},
  "sheet": {"name": "PANEL", "material": "DC01", "size": [1000, 500], "thickness": 1.5},
  "turret": [{"station": 1}, {"station": 2}],)";
const std::string sub_1 = R"(, "subroutines": [{"id": 1, "body": [{"op": "hit", "x": 0, "y": 0, "tool": 1}]}])";

std::string nest_of(const std::string &sections, const std::string &body, const std::string &after = "")
{
    return "{" + sections + "\n \"body\": [" + body + "]" + after + "}";
}

struct warned {
    nest::warning_kind kind;
    const char *path;
    const char *says;   // a part of the message
};

struct warning_case {
    const char *name;
    std::string nest;
    std::vector<warned> want;
};

const warning_case warning_cases[] = {
    {"TwoToolsInOneStation",
     nest_of(tools + R"("stations": [{"tool": 1, "station": 5}, {"tool": 2, "station": 5}],)",
             R"({"op": "hit", "x": 1, "y": 1, "tool": 1}, {"op": "hit", "x": 2, "y": 2, "tool": 2})"),
     {{nest::warning_kind::shared_station, "stations[1].station", "both are written as T5"}}},
    {"SameToolListedTwiceInTheToolTable",
     nest_of(header + tools +
                 R"("stations": [{"tool": 1, "station": 1}, {"tool": 1, "station": 1}, {"tool": 2, "station": 2}],)",
             R"({"op": "hit", "x": 1, "y": 1, "tool": 1})"),
     {{nest::warning_kind::shared_station, "stations[1].station", "once per record"}}},
    {"StationWithoutTurretRecord",
     nest_of(
         R"("machine": {"program_number": 5}, "sheet": {"size": [1000, 500], "thickness": 1}, "turret": [{"station": 1}],)" +
             tools + stations,
         ""),
     {{nest::warning_kind::no_turret_record, "stations[1].station", "reads S0 K1"}}},
    {"TurretRecordThatNoStationUses",
     nest_of(R"("machine": {"program_number": 5}, "sheet": {"size": [1000, 500], "thickness": 1},
               "turret": [{"station": 1}, {"station": 2}, {"station": 9}],)" +
                 tools + stations,
             ""),
     {{nest::warning_kind::unused_turret_record, "turret[2].station", "does not use"}}},
    {"CallWithAToolThatNoStationHolds",
     nest_of(tools + stations, R"({"op": "sub_call", "tool": 3, "x": 0, "y": 0, "sub": 1})", sub_1),
     {{nest::warning_kind::call_without_station, "body[0].tool", "switches no special functions"}}},
    {"IndexAngleWithIndexZero",
     nest_of(tools + stations, R"({"op": "hit", "x": 1, "y": 1, "tool": 1, "angle": 90})"),
     {{nest::warning_kind::index_angle, "body[0].angle", "no C word is written"}}},
    {"IndexFlagTwoOnACut",
     nest_of(
         tools + stations,
         R"({"op": "cut", "x": 0, "y": 0, "x2": 10, "y2": 0, "tool": 1, "hits": 3, "pitch": 5, "index": 2, "angle": 45})"),
     {{nest::warning_kind::index_angle, "body[0].index", "M1 is written without one"}}},
    {"CutOfNoHits",
     nest_of(tools + stations, R"({"op": "cut", "x": 0, "y": 0, "x2": 10, "y2": 0, "tool": 1})"),
     {{nest::warning_kind::no_hits, "body[0].hits", "nothing is written"}}},
    {"GridOfNoHitsAlongOneRow",
     nest_of(tools + stations,
             R"({"op": "grid", "x": 0, "y": 0, "dir1": 0, "dir2": 90, "count1": 4, "pitch1": 5, "tool": 1})"),
     {{nest::warning_kind::no_hits, "body[0].count2", "G73 block with a count of 0"}}},
    {"RefusedGridOfNoHits",
     nest_of(tools + stations,
             R"({"op": "grid", "x": 0, "y": 0, "dir1": 0, "dir2": 45, "count2": 4, "pitch2": 5, "tool": 1})"),
     {{nest::warning_kind::no_hits, "body[0].count1", "nothing is written"}}},
    {"BoltCircleOfNoHoles",
     nest_of(tools + stations,
             R"({"op": "bolt_circle", "x": 40, "y": 0, "x2": 40, "y2": 0, "cx": 0, "cy": 0, "radius": 40, "tool": 1})"),
     {{nest::warning_kind::no_hits, "body[0].holes", "0 holes"}}},
    {"GridOfOneHitEachWay",
     nest_of(tools + stations,
             R"({"op": "grid", "x": 0, "y": 0, "dir1": 0, "dir2": 90, "count1": 1, "count2": 1, "tool": 1})"),
     {{nest::warning_kind::single_hit_grid, "body[0].count1", "H1 K1"}}},
    {"BoltCircleWithItsFirstHoleOffTheRadius",
     nest_of(tools + stations,
             R"({"op": "bolt_circle", "x": 0, "y": 50, "x2": 0, "y2": 50, "cx": 0, "cy": 0, "radius": 40,
                 "pitch_angle": 90, "holes": 4, "tool": 1})"),
     {{nest::warning_kind::hole_off_radius, "body[0].radius",
       "lies 50 from the centre, not on the radius 40: "
       "the 4 holes are punched on R40, the first at A90"}}},
    {"ThicknessOfZeroOrBelow",
     nest_of(
         R"("machine": {"program_number": 5}, "sheet": {"size": [1000, 500], "thickness": -1}, "turret": [{"station": 1}, {"station": 2}],)" +
             tools + stations,
         ""),
     {{nest::warning_kind::thickness, "sheet.thickness", "carries T-1"}}},
    {"MistypedVariant",
     nest_of(R"("machine": {"variant": 14300},)" + tools + stations, ""),
     {{nest::warning_kind::plain_variant, "machine.variant", "14300 has no behaviour of its own"}}},
    {"NameAndMaterialTheHeaderCuts",
     nest_of(R"("machine": {"program_number": 5}, "turret": [{"station": 1}, {"station": 2}],
               "sheet": {"name": "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "material": "1.4301 \"2B\"", "size": [1000, 500], "thickness": 1},)" +
                 tools + stations,
             ""),
     {{nest::warning_kind::header_text, "sheet.name", "keeps the first 13, the long name line the first 28"},
      {nest::warning_kind::header_text, "sheet.material", "double quote"}}},
    // "B\u00dcGELBLECH-\u00c4..": the name line's 13 bytes end on the first
    // byte of the \u00c4; the long name line's 28 keep the name whole.
    {"NameLineCutInsideACharacter",
     nest_of(R"("machine": {"program_number": 5}, "turret": [{"station": 1}, {"station": 2}],
               "sheet": {"name": "B\u00dcGELBLECH-\u00c4\u00d6\u00dc", "material": "DC01", "size": [1000, 500], "thickness": 1},)" +
                 tools + stations,
             ""),
     {{nest::warning_kind::header_text, "sheet.name", "the long name line keeps it whole"},
      {nest::warning_kind::header_cut_character, "sheet.name",
       "the name line keeps 13 bytes, which cut the character \"\xc3\x84\" in two: the line holds "
       "\"B\xc3\x9cGELBLECH-\\xc3\", whose last byte is no character"},
      {nest::warning_kind::header_not_ascii, "sheet.name", "beyond ASCII (the first \"\xc3\x9c\")"}}},
    // Three bytes of a four-byte character on the long name line (28), and
    // two of a three-byte one on the material line (12); the ASCII warning
    // once, at the first text beyond ASCII.
    {"LongNameAndMaterialLinesCutInsideACharacter",
     nest_of(R"("machine": {"program_number": 5}, "turret": [{"station": 1}, {"station": 2}],
               "sheet": {"name": "ABCDEFGHIJKLMNOPQRSTUVWXY\ud83d\ude00", "material": "1.4301 2B \u20ac", "size": [1000, 500], "thickness": 1},)" +
                 tools + stations,
             ""),
     {{nest::warning_kind::header_text, "sheet.name", "the long name line the first 28"},
      {nest::warning_kind::header_cut_character, "sheet.name",
       "the long name line keeps 28 bytes, which cut the character \"\xf0\x9f\x98\x80\" in two: the line holds "
       "\"ABCDEFGHIJKLMNOPQRSTUVWXY\\xf0\\x9f\\x98\", whose last 3 bytes are no character"},
      {nest::warning_kind::header_text, "sheet.material", "13 bytes: the material line keeps the first 12"},
      {nest::warning_kind::header_cut_character, "sheet.material",
       "the material line keeps 12 bytes, which cut the character \"\xe2\x82\xac\" in two: the line holds "
       "\"1.4301 2B \\xe2\\x82\", whose last 2 bytes are no character"},
      {nest::warning_kind::header_not_ascii, "sheet.name", "beyond ASCII"}}},
    {"SubroutineThatNothingCalls",
     nest_of(tools + stations, "", sub_1),
     {{nest::warning_kind::uncalled_subroutine, "subroutines[0].id", "subroutine 1"}}},
    {"UpperCaseWordInADescriptor",
     nest_of(tools + R"("stations": [{"tool": 1, "station": 1, "descriptor": "ROUND 10 F"}],)", ""),
     {{nest::warning_kind::descriptor_word, "stations[0].descriptor", "the word \"ROUND\" switches on R and U"},
      {nest::warning_kind::descriptor_group, "stations[0].descriptor", "U group"}}},
    {"QGroupThatCannotBeRead",
     nest_of(tools + R"("stations": [{"tool": 1, "station": 4, "descriptor": "Q1.5,2,3"}],)", ""),
     {{nest::warning_kind::descriptor_group, "stations[0].descriptor",
       "station 4: the Q group of \"Q1.5,2,3\" cannot be read"}}},
    {"BadQGroupWithAGoodUGroup",
     nest_of(tools + R"("stations": [{"tool": 1, "station": 4, "descriptor": "Q1 ,2,3,4,5,6 U1,2,3,4,5,6"}],)", ""),
     {{nest::warning_kind::descriptor_group, "stations[0].descriptor", "the station takes its U group"}}},
    {"CircleDirectionZero",
     nest_of(tools + stations,
             R"({"op": "nibble_circle", "x": 20, "y": 0, "cx": 0, "cy": 0, "radius": 20, "tool": 1, "s_value": 1})"),
     {{nest::warning_kind::direction, "body[0].direction", "0 is neither 1 nor -1: written as R-20"}}},
    {"ArcDirectionTwo",
     nest_of(tools + stations,
             R"({"op": "nibble_arc", "x": 12.5, "y": 0, "x2": 0, "y2": 12.5, "cx": 0, "cy": 0, "radius": 12.5,
                 "direction": 2, "tool": 1, "s_value": 1})"),
     {{nest::warning_kind::direction, "body[0].direction",
       "2 is neither 1 nor -1: written as R-12.5 with a counter-clockwise sweep (A0 B90)"}}},
    {"RepeatWithBothPitches",
     nest_of(tools + stations,
             R"({"op": "sub_repeat", "tool": 1, "x": 0, "y": 0, "sub": 1, "pitch_x": 10, "pitch_y": 20, "runs": 3})",
             sub_1),
     {{nest::warning_kind::repeat_pitch, "body[0].pitch_x",
       "along Y only (H1 K3), while I still carries the X pitch 10"}}},
    {"RepeatWithAYPitchWrittenAsZero",
     nest_of(tools + stations,
             R"({"op": "sub_repeat", "tool": 1, "x": 0, "y": 0, "sub": 1, "pitch_y": 0.001, "runs": 3})", sub_1),
     {{nest::warning_kind::repeat_pitch, "body[0].pitch_y",
       "written as J0: the 3 runs go along Y (H1 K3) and all land"}}},
    {"ToolInStationZero",
     nest_of(tools + R"("stations": [{"tool": 1, "station": 0}],)", R"({"op": "hit", "x": 1, "y": 1, "tool": 1})"),
     {{nest::warning_kind::station_number, "stations[0].station", "read T1, so body[0]"}}},
    {"ToolInANegativeStation",
     nest_of(
         tools + R"("stations": [{"tool": 1, "station": -3}],)", "",
         R"(, "subroutines": [{"id": 1, "body": [{"op": "hit", "x": 0, "y": 0, "tool": 1}]}, {"id": 2, "body": []}])"),
     {{nest::warning_kind::station_number, "stations[0].station", "no T word is written for tool 1"},
      {nest::warning_kind::uncalled_subroutine, "subroutines[0].id", ""},
      {nest::warning_kind::uncalled_subroutine, "subroutines[1].id", ""}}},
    {"SubroutinesAfterAnUnendedMainProgram",
     nest_of(R"("machine": {"variant": 14020},)" + tools + stations,
             R"({"op": "sub_call", "tool": 1, "x": 0, "y": 0, "sub": 1})", sub_1),
     {{nest::warning_kind::subroutines_in_main, "subroutines", "runs the blocks of subroutine 1"}}},
    {"PassThroughTextThatRunsOnTheBlockNumber",
     nest_of(tools + stations, R"({"op": "nc", "text": "4X10 M08"})"),
     {{nest::warning_kind::pass_through_number, "body[0].text",
       "\"4X10 M08\" begins with a digit: written right after the block number, it reads as one more "
       "digit of it: the block reads N<number>4X10 M08, another block number"}}},
    {"PassThroughTextsThatBeginAndEndSubroutines",
     nest_of(tools + stations, R"({"op": "sub_call", "tool": 1, "x": 0, "y": 0, "sub": 1},
                                  {"op": "sub_call", "tool": 1, "x": 0, "y": 0, "sub": 2},
                                  {"op": "sub_call", "tool": 1, "x": 0, "y": 0, "sub": 3})",
             R"(, "subroutines": [
                  {"id": 1, "body": [{"op": "nc", "text": "12 M08"}, {"op": "hit", "x": 0, "y": 0, "tool": 1}]},
                  {"id": 2, "body": [{"op": "hit", "x": 0, "y": 0, "tool": 1}, {"op": "nc", "text": "0"},
                                     {"op": "nc", "text": "7"}]},
                  {"id": 3, "body": [{"op": "nc", "text": "9"}]}])"),
     {{nest::warning_kind::pass_through_number, "subroutines[0].body[0].text",
       "reads as 2 more digits of it: the block reads N<number>12 M08, another block number; it is the first "
       "block of subroutine 1, so the V of its calls names a block that the program does not have: they run "
       "no subroutine"},
      {nest::warning_kind::pass_through_number, "subroutines[1].body[1].text", "another block number"},
      {nest::warning_kind::pass_through_number, "subroutines[1].body[2].text",
       "the last block of subroutine 2, so the W of its calls names"},
      {nest::warning_kind::pass_through_number, "subroutines[2].body[0].text",
       "the only block of subroutine 3, so the V and W of its calls name a block"}}},
    // The sweeps below: 0.00286 degrees on a radius of 100 (0.005 mm).
    {"ArcThatSweepsLessThanItsAngleWordsTellApart",
     nest_of(tools + stations,
             R"({"op": "nibble_arc", "x": 100, "y": 0, "x2": 99.99999, "y2": 0.005, "cx": 0, "cy": 0,
                 "radius": 100, "direction": 1, "tool": 1, "s_value": 1})"),
     {{nest::warning_kind::arc_sweep, "body[0]",
       "the arc sweeps 0.00286 degrees, less than its A and B words tell apart: written as A0 B0, which the "
       "machine nibbles as a full circle"}}},
    {"VariantWithHeaderButNoProgramNumber",
     nest_of(R"("sheet": {"name": "PANEL", "size": [1000, 500]},)" + tools + stations, ""),
     {{nest::warning_kind::no_program_number, "machine.program_number",
       "writes no header: the sheet's name and size and the tool table are in no line of the program"}}},
    {"HeaderWithoutASheetSize",
     nest_of(
         R"("machine": {"program_number": 5}, "sheet": {"thickness": 1}, "turret": [{"station": 1}, {"station": 2}],)" +
             tools + stations,
         R"({"op": "hit", "x": 1, "y": 1, "tool": 1}, {"op": "hit", "x": 2, "y": 1, "tool": 1})"),
     {{nest::warning_kind::no_sheet_size, "sheet.size",
       "no sheet size: the header's sheet line reads X0 Y0, and no hit or path is checked against the sheet"}}},
    // An inch nest written in inches, as its programmer thinks, not in mm and m/min.
    {"InchNestWithItsSheetInInches",
     nest_of(R"("machine": {"program_number": 5, "units": "inch"}, "sheet": {"size": [24, 12], "thickness": 1.5},
               "turret": [{"station": 1}, {"station": 2}],)" +
                 tools + stations,
             ""),
     {{nest::warning_kind::inch_numbers, "sheet.size",
       "[24, 12] is smaller than any sheet in mm, the unit of a nest's lengths whatever machine.units says: the "
       "program takes a sheet of 0.945 x 0.472 inches (X0.945 Y0.472 on its sheet line); 24 x 12 inches is "
       "[609.6, 304.8]"}}},
    {"InchNestWithAPunchInInches",
     nest_of(R"("machine": {"units": "inch"}, "tools": [{"tool": 1, "shape": 1, "dims": [0.25, 0.25]}],)" + stations,
             R"({"op": "hit", "x": 25.4, "y": 25.4, "tool": 1})"),
     {{nest::warning_kind::inch_numbers, "tools[0].dims",
       "a tool of 0.01 inches; [0.25, 0.25] inches is [6.35, 6.35]"}}},
    {"InchNestWithItsFeedInInchesPerMinute",
     nest_of(R"("machine": {"units": "inch", "initial_feedrate": 600},)" + tools + stations,
             R"({"op": "feedrate", "rate": 20}, {"op": "feedrate", "rate": 250})"),
     {{nest::warning_kind::inch_numbers, "machine.initial_feedrate",
       "600 is faster than the press moves in m/min, the unit of a nest's feed rates whatever machine.units says: "
       "the program says F23622.047 inch/min; 600 inch/min is 15.24"},
      {nest::warning_kind::inch_numbers, "body[1].rate", "F9842.52 inch/min; 250 inch/min is 6.35"}}},
    // A special tool's reference number in the A word of F23 or F24, which
    // the press reads as the punch's size: in the program's units.
    {"SpecialToolInAStationWithAUGroup",
     nest_of(header + R"("tools": [{"tool": 1, "shape": 15, "ref": 17}, {"tool": 2}],
               "stations": [{"tool": 1, "station": 1, "descriptor": "U2.5,-0.75,1,0,0,0"}, {"tool": 2, "station": 2}],)",
             R"({"op": "hit", "x": 1, "y": 1, "tool": 1})"),
     {{nest::warning_kind::reference_size, "stations[0].tool",
       "station 1 has a U group, so its tool table line writes F24 in place of F19 for tool 1, with its reference "
       "number in A (ref): the press reads F24 A17 as a round punch of 17 mm"}}},
    {"InchNestSpecialToolInAStationWithAQGroup",
     nest_of(R"("machine": {"program_number": 5, "units": "inch"},
               "sheet": {"size": [1000, 500], "thickness": 1.5}, "turret": [{"station": 1}, {"station": 2}],
               "tools": [{"tool": 1}, {"tool": 2, "shape": 5, "special_ref": 42}],
               "stations": [{"tool": 1, "station": 1}, {"tool": 2, "station": 2, "descriptor": "Q1.5,2,3,0.5,1,2"}],)",
             ""),
     {{nest::warning_kind::reference_size, "stations[1].tool",
       "F23 in place of F19 for tool 2, with its reference number in A (special_ref): the press reads F23 A42 as a "
       "round punch of 42 inches (1066.8 mm)"}}},
    // The subroutine's text switches tool 2's A from all off, while it runs
    // after its call has switched tool 1's F on: its hit has F on too. The
    // main program's text after the call finds F on already and switches
    // nothing, while the press still has the subroutine's A on.
    {"SubroutineRunsWithTheFunctionsOfItsCall",
     nest_of(
         R"("tools": [{"tool": 1}, {"tool": 2}],
               "stations": [{"tool": 1, "station": 1, "descriptor": "F H1"}, {"tool": 2, "station": 2, "descriptor": "A3"}],)",
         R"({"op": "sub_call", "tool": 1, "x": 100, "y": 100, "sub": 1}, {"op": "hit", "x": 10, "y": 10, "tool": 1})",
         R"(, "subroutines": [{"id": 1, "body": [{"op": "hit", "x": 1, "y": 1, "tool": 2}]}])"),
     {{nest::warning_kind::subroutine_functions, "subroutines[0].body[0]",
       "punched with the special functions F on where its station 2 asks otherwise: the program switches them in "
       "the order of its text, while a subroutine runs with those that its call has on and leaves its own on after it"},
      {nest::warning_kind::subroutine_functions, "body[1]",
       "punched with the special functions A on where its station 1"}}},
    {"NibblingWithoutSValue",
     nest_of(tools + stations, R"({"op": "nibble_line", "x": 0, "y": 0, "x2": 50, "y2": 0, "tool": 1})"),
     {{nest::warning_kind::no_s_value, "body[0].s_value", "written with S1"}}},
    {"ClockwiseArcAcrossZeroDegrees",
     nest_of(tools + stations,
             R"({"op": "nibble_arc", "x": 99.99999, "y": 0.0025, "x2": 99.99999, "y2": -0.0025, "cx": 0, "cy": 0,
                 "radius": 100, "direction": -1, "tool": 1, "s_value": 1})"),
     {{nest::warning_kind::arc_sweep, "body[0]", "written as A0 B360, which the machine nibbles as a full circle"}}},
};

class Warning : public ::testing::TestWithParam<warning_case> {};

void PrintTo(const warning_case &c, std::ostream *os) { *os << c.name; }

TEST_P(Warning, ComesAloneFromItsNestAndIsARefusalUnderStrict)
{
    const warning_case &c = GetParam();
    nest::nest n = read(c.nest);
    std::vector<nest::warning> got = nest::nest_warnings(n);
    ASSERT_EQ(got.size(), c.want.size()) << [&] {
        std::string s;
        for (const nest::warning &w : got)
            s += std::string(nest::warning_name(w.kind)) + " " + w.path + ": " + w.what + "\n";
        return s;
    }();
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, c.want[i].kind) << nest::warning_name(got[i].kind);
        EXPECT_EQ(got[i].path, c.want[i].path);
        EXPECT_NE(got[i].what.find(c.want[i].says), std::string::npos) << got[i].what;
        EXPECT_EQ(got[i].what.find('\n'), std::string::npos);
    }

    // One line each, placed in the file; under --strict the same as errors.
    std::vector<std::string> lines = warning_lines("nest.json", c.nest, got, false);
    std::vector<std::string> strict = warning_lines("nest.json", c.nest, got, true);
    ASSERT_EQ(lines.size(), got.size());
    ASSERT_EQ(strict.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        nest::place p = nest::locate(c.nest, got[i].path);
        std::string where = "nest.json:" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": " +
            got[i].path + ": " + got[i].what;
        EXPECT_EQ(lines[i], "warning: " + where);
        EXPECT_EQ(strict[i], "error: " + where + " (--strict)");
    }

    // The dialect's own four, and only they, for the reader of programs.
    std::vector<nest::warning> dialect = nest::dialect_warnings(n);
    std::size_t expected = 0;
    for (const warned &w : c.want)
        expected += nest::is_dialect_warning(w.kind);
    EXPECT_EQ(dialect.size(), expected);
}

INSTANTIATE_TEST_SUITE_P(Nests, Warning, ::testing::ValuesIn(warning_cases),
                         [](const ::testing::TestParamInfo<warning_case> &i) { return i.param.name; });

TEST(Warnings, GoodNestsStaySilent)
{
    std::vector<std::pair<std::string, std::string>> nests;
    for (const fs::directory_entry &e : fs::directory_iterator(fs::path(VENDRA_SOURCE_DIR) / "examples"))
        if (e.path().extension() == ".json") nests.emplace_back(e.path().filename().string(), slurp(e.path()));
    ASSERT_GE(nests.size(), 6u);
    // Close to each warning, and meant as written.
    nests.emplace_back("near misses",
                       nest_of(header + tools +
                                   R"("stations": [{"tool": 1, "station": 1, "descriptor": "FLH1K2 RA punch 10"},
                       {"tool": 2, "station": 2, "descriptor": "round Q1, 2,3,4,5,6 U"}],)",
                               R"({"op": "hit", "x": 1, "y": 1, "tool": 1, "index": 1, "angle": 90},
           {"op": "cut", "x": 0, "y": 0, "x2": 10, "y2": 0, "tool": 1, "hits": 1},
           {"op": "grid", "x": 0, "y": 0, "dir1": 30, "dir2": 120, "count1": 1, "count2": 2, "tool": 1},
           {"op": "grid", "x": 0, "y": 0, "dir1": 0, "dir2": 45, "count1": 1, "count2": 1, "tool": 1},
           {"op": "bolt_circle", "x": 30, "y": 40, "x2": 30, "y2": 40, "cx": 0, "cy": 0, "radius": 50.004,
            "pitch_angle": 30, "holes": 3, "tool": 2},
           {"op": "nibble_arc", "x": 10, "y": 0, "x2": 0, "y2": 10, "cx": 0, "cy": 0, "radius": 10,
            "direction": -1, "tool": 2},
           {"op": "sub_repeat", "tool": 1, "x": 0, "y": 0, "sub": 1, "pitch_x": 0.0000005, "pitch_y": 0.01, "runs": 3},
           {"op": "sub_repeat", "tool": 1, "x": 0, "y": 0, "sub": 1, "pitch_x": 5, "runs": 3},
           {"op": "sub_call", "tool": 1, "x": 0, "y": 0, "sub": 2},
           {"op": "nc", "text": " 4X"}, {"op": "nc", "text": ".5"}, {"op": "nc", "text": "X4"},
           {"op": "nibble_arc", "x": 100, "y": 0, "x2": 99.99999391, "y2": 0.0349066, "cx": 0, "cy": 0,
            "radius": 100, "direction": 1, "tool": 2},
           {"op": "nibble_arc", "x": 100, "y": 0, "x2": 100, "y2": 0, "cx": 0, "cy": 0,
            "radius": 100, "direction": -1, "tool": 2})",
                               R"(, "subroutines": [{"id": 1, "body": [{"op": "hit", "x": 0, "y": 0, "tool": 1}]},
                            {"id": 2, "body": [{"op": "sub_call", "tool": 1, "x": 0, "y": 0, "sub": 1}]}])"));
    nests.emplace_back("empty", R"({"body": []})");
    // Small and fast in mm is only odd: an inch nest is told.
    nests.emplace_back("small in mm",
                       R"({"machine": {"variant": 14000, "initial_feedrate": 600}, "sheet": {"size": [24, 12]},
                                        "tools": [{"tool": 1, "dims": [0.25, 0]}], "body": []})");
    nests.emplace_back("inch nest in mm", R"({"machine": {"variant": 14000, "units": "inch", "initial_feedrate": 200},
                                            "sheet": {"size": [150, 100]}, "tools": [{"tool": 1, "dims": [1, 0]}],
                                            "body": []})");
    nests.emplace_back("plain machine", R"({"machine": {"variant": 14000, "rewind": true}, "body": []})");
    for (const auto &t : nests) {
        nest::nest n = read(t.second);
        for (const nest::warning &w : nest::nest_warnings(n))
            ADD_FAILURE() << t.first << ": " << nest::warning_name(w.kind) << " " << w.path << ": " << w.what;
    }
}

TEST(Warnings, ManyOfOneKindAreCountedPastTheFirstTwenty)
{
    std::string body;
    for (int i = 0; i < 25; ++i)
        body += std::string(i ? "," : "") + R"({"op": "hit", "x": 1, "y": 1, "tool": 1, "angle": 5})";
    body += R"(, {"op": "cut", "x": 0, "y": 0, "x2": 1, "y2": 0, "tool": 1})";
    std::string text = nest_of(tools + stations, body);
    std::vector<std::string> lines = warning_lines("n.json", text, nest::nest_warnings(read(text)), false);
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_NE(lines[19].find("body[19].angle"), std::string::npos);
    EXPECT_NE(lines[20].find("body[25].hits"), std::string::npos) << "the other kinds still show";
    EXPECT_EQ(lines[21], "warning: n.json: and 5 more of the kind index-angle");

    // Kept as counts past the cap: the same lines, twenty texts of the kind.
    std::map<nest::warning_kind, std::size_t> more;
    std::vector<nest::warning> capped = nest::nest_warnings(read(text), diagnostics::LINES_PER_GROUP, more);
    EXPECT_EQ(capped.size(), 21u);
    EXPECT_EQ(more.size(), 1u);
    EXPECT_EQ(more[nest::warning_kind::index_angle], 5u);
    EXPECT_EQ(warning_lines("n.json", text, capped, false, more), lines);
}

TEST(Locate, PointsAtTheValueOrAtTheObjectThatLacksIt)
{
    const std::string text = "{\"machine\": {\"variant\": 14300},\n \"body\": [\n  {\"op\": \"stop\"}]}";
    struct row {
        const char *path;
        int line, column;
    };
    const row rows[] = {
        {"machine.variant", 1, 25},
        {"body[0]", 3, 3},
        {"body[0].op", 3, 10},
        {"machine.rewind", 1, 13},   // left out: its object
        {"sheet.thickness", 1, 1},   // no sheet at all: the nest
        {"", 1, 1},
    };
    for (const row &r : rows) {
        nest::place p = nest::locate(text, r.path);
        EXPECT_EQ(p.line, r.line) << r.path;
        EXPECT_EQ(p.column, r.column) << r.path;
    }
}

// ---- refusals of the whole nest ----

std::string with_subroutines(const std::string &subs, const std::string &body = "")
{
    return nest_of(tools + stations, body, ", \"subroutines\": [" + subs + "]");
}

std::string call(int sub)
{
    return R"({"op": "sub_call", "tool": 1, "x": 0, "y": 0, "sub": )" + std::to_string(sub) + "}";
}
const std::string a_hit = R"({"op": "hit", "x": 0, "y": 0, "tool": 1})";

std::string sub(int id, const std::string &elements)
{
    return R"({"id": )" + std::to_string(id) + R"(, "body": [)" + elements + "]}";
}

TEST(Cycles, EveryCallThatClosesOneIsRefusedWithItsChain)
{
    struct row {
        const char *name;
        std::string nest;
        std::vector<std::string> refusals;
    };
    const row rows[] = {
        {"direct self-call",
         with_subroutines(sub(1, a_hit + "," + call(1)), call(1)),
         {"subroutines[0].body[1].sub: 1 calls 1"}},
        {"cycle of three",
         with_subroutines(sub(1, call(2)) + "," + sub(2, a_hit + "," + call(3)) + "," + sub(3, call(1)), call(1)),
         {"subroutines[2].body[0].sub: 3 calls 1, which calls 2, which calls 3"}},
        {"two cycles, in file order",
         with_subroutines(sub(1, call(3)) + "," + sub(2, call(2)) + "," + sub(3, a_hit + "," + call(1))),
         {"subroutines[1].body[0].sub: 2 calls 2", "subroutines[2].body[1].sub: 3 calls 1, which calls 3"}},
        {"repeat closes it",
         with_subroutines(
             sub(4, R"({"op": "sub_repeat", "tool": 1, "x": 0, "y": 0, "sub": 4, "pitch_x": 5, "runs": 2})")),
         {"subroutines[0].body[0].sub: 4 calls 4"}},
        {"chain without a cycle",
         with_subroutines(sub(1, call(2) + "," + call(3)) + "," + sub(2, call(3)) + "," + sub(3, a_hit),
                          call(1) + "," + call(2)),
         {}},
    };
    for (const row &r : rows) {
        nest::refusals list = nest::nest_refusals(read(r.nest), r.nest);
        EXPECT_EQ(list.total, list.first.size()) << r.name;
        const std::vector<nest::refusal> &got = list.first;
        std::vector<std::string> said;
        for (const nest::refusal &f : got) {
            said.push_back(f.path + ": " + f.what);
            nest::place p = nest::locate(r.nest, f.path);
            EXPECT_EQ(f.line, p.line) << r.name;
            EXPECT_EQ(f.column, p.column) << r.name;
            EXPECT_GT(f.line, 0) << r.name;
        }
        EXPECT_EQ(said, r.refusals) << r.name;
    }
}

TEST(Cycles, ALongChainOfCallsIsWalkedWithoutRecursionAndToldShort)
{
    std::string subs;
    const int count = 30000;
    for (int i = 1; i <= count; ++i)
        subs += (i > 1 ? "," : "") + sub(i, i < count ? call(i + 1) : call(1));
    std::string text = with_subroutines(subs, call(1));
    std::vector<nest::refusal> got = nest::nest_refusals(read(text), text).first;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "subroutines[29999].body[0].sub");
    EXPECT_EQ(got[0].what,
              "30000 calls 1, which calls 2, which calls 3, which calls 4, which calls 5, "
              "then 29993 more, which calls 29999, which calls 30000");
}

// Subroutines first to first + count - 1, each calling the next; the last one hits.
std::string chain_of_calls(int first, int count)
{
    std::string subs;
    for (int i = first; i < first + count; ++i)
        subs += (i > first ? "," : "") + sub(i, i + 1 < first + count ? call(i + 1) : a_hit);
    return subs;
}

TEST(Calls, NestedDeeperThanAProgramMayAreRefusedWithTheirChain)
{
    // The machine variant without an end of the main program runs its
    // subroutines' blocks in order too: their own calls count from there.
    const std::string plain = R"("machine": {"variant": 14000},)";
    struct row {
        const char *name;
        std::string nest;
        std::vector<std::string> refusals;
    };
    const row rows[] = {
        {"16 deep", with_subroutines(chain_of_calls(1, 16), call(1)), {}},
        {"17 deep",
         with_subroutines(chain_of_calls(1, 17), a_hit + "," + call(1)),
         {"body[1].sub: subroutine calls nest 17 deep from here, deeper than the 16 that a program may "
          "nest: 1 calls 2, which calls 3, which calls 4, which calls 5, which calls 6, then 9 more, "
          "which calls 16, which calls 17"}},
        {"20 deep, each call of the main program",
         with_subroutines(chain_of_calls(1, 20), call(1) + "," + call(4) + "," + call(6)),
         {"body[0].sub: subroutine calls nest 20 deep from here, deeper than the 16 that a program may "
          "nest: 1 calls 2, which calls 3, which calls 4, which calls 5, which calls 6, then 12 more, "
          "which calls 19, which calls 20",
          "body[1].sub: subroutine calls nest 17 deep from here, deeper than the 16 that a program may "
          "nest: 4 calls 5, which calls 6, which calls 7, which calls 8, which calls 9, then 9 more, "
          "which calls 19, which calls 20"}},
        {"the deepest of two ways down",
         with_subroutines(sub(1, call(2) + "," + call(30)) + "," + sub(2, a_hit) + "," + chain_of_calls(30, 16),
                          call(1)),
         {"body[0].sub: subroutine calls nest 17 deep from here, deeper than the 16 that a program may "
          "nest: 1 calls 30, which calls 31, which calls 32, which calls 33, which calls 34, then 9 more, "
          "which calls 44, which calls 45"}},
        {"uncalled, after an end of the main program", with_subroutines(chain_of_calls(1, 18)), {}},
        {"uncalled, run in order as the main program",
         nest_of(plain + tools + stations, "", ", \"subroutines\": [" + chain_of_calls(1, 18) + "]"),
         {"subroutines[0].body[0].sub: subroutine calls nest 17 deep from here, deeper than the 16 that a "
          "program may nest: 2 calls 3, which calls 4, which calls 5, which calls 6, which calls 7, then 9 "
          "more, which calls 17, which calls 18"}},
    };
    for (const row &r : rows) {
        std::vector<std::string> said;
        for (const nest::refusal &f : nest::nest_refusals(read(r.nest), r.nest).first) {
            said.push_back(f.path + ": " + f.what);
            EXPECT_GT(f.line, 0) << r.name;
        }
        EXPECT_EQ(said, r.refusals) << r.name;
    }
}

TEST(Calls, ThatMayRunMoreBlocksThanAProgramsCallsMayAreRefused)
{
    // No hits at all: the blocks of the runs are what the reading back pays for.
    auto repeat = [](int s, int runs) {
        return R"({"op": "sub_repeat", "tool": 1, "x": 0, "y": 0, "sub": )" + std::to_string(s) +
            R"(, "pitch_x": 5, "runs": )" + std::to_string(runs) + "}";
    };
    const std::string text = R"({"op": "nc", "text": "M08"})";
    const std::string subs = sub(1, text) + "," + sub(2, repeat(1, 10000));
    // A run of subroutine 2: its call's blocks and 10000 runs of one block, at 8 blocks an element.
    const unsigned long long run_of_2 = 8 + 10000 * 8;
    struct row {
        const char *name;
        std::string nest;
        std::string refusal;
        unsigned long long blocks;
    };
    const row rows[] = {
        {"within the limit", with_subroutines(subs, repeat(2, 999)), "", 999 * run_of_2},
        {"one call past it", with_subroutines(subs, repeat(2, 1000)),
         "body[0]: 1000 runs of subroutine 2 may run more than 80000000 blocks (up to 8 for each element "
         "of a run), the most that a program's calls may run",
         80000001},
        {"the calls together past it", with_subroutines(subs, repeat(2, 600) + "," + repeat(2, 400)),
         "body[1]: the blocks that the subroutine calls may run pass 80000000 here (up to 8 for each "
         "element of a run), the most that a program's calls may run",
         80000001},
    };
    for (const row &r : rows) {
        nest::nest n = read(r.nest);
        EXPECT_EQ(nest::nest_hits(n), 0u) << r.name;
        EXPECT_EQ(nest::nest_called_blocks(n), r.blocks) << r.name;
        std::vector<nest::refusal> got = nest::nest_refusals(n, r.nest).first;
        if (r.refusal.empty()) {
            EXPECT_TRUE(got.empty()) << r.name << ": " << got.front().what;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << r.name;
        EXPECT_EQ(got[0].path + ": " + got[0].what, r.refusal) << r.name;
    }
}

TEST(Hits, CountedAsTheMachineMakesThem)
{
    struct row {
        const char *name;
        std::string nest;
        unsigned long long hits;
    };
    const std::string grid =
        R"({"op": "grid", "x": 0, "y": 0, "dir1": 0, "dir2": DIR, "count1": 300, "pitch1": 1, "count2": 20, "pitch2": 1, "tool": 1})";
    auto grid_at = [&](const char *dir) {
        std::string g = grid;
        g.replace(g.find("DIR"), 3, dir);
        return g;
    };
    const row rows[] = {
        {"elements",
         nest_of(tools + stations,
                 a_hit + "," +
                     R"({"op": "cut", "x": 0, "y": 0, "x2": 1, "y2": 0, "tool": 1, "hits": 7},
                {"op": "bolt_circle", "x": 1, "y": 0, "x2": 1, "y2": 0, "cx": 0, "cy": 0, "radius": 1, "holes": 5, "tool": 1},
                {"op": "nibble_line", "x": 0, "y": 0, "x2": 9, "y2": 0, "tool": 1}, {"op": "move", "x": 1, "y": 1},
                {"op": "stop"})"),
         1 + 7 + 5 + 1},
        {"grid written as a cycle", nest_of(tools + stations, grid_at("90")), 6000},
        {"refused grid, as its single hits", nest_of(tools + stations, grid_at("45")), 6000},
        {"calls expanded, repeats multiplied, each subroutine once more as written",
         with_subroutines(
             sub(1, a_hit + "," + a_hit) + "," +
                 sub(2,
                     call(1) +
                         R"(, {"op": "sub_repeat", "tool": 1, "x": 0, "y": 0, "sub": 1, "pitch_x": 5, "runs": 10})"),
             call(2) + "," + call(1)),
         (22 + 2) + /* each subroutine once as written, a call in it one block */ 2},
        {"the calls of a subroutine that the main program never reaches run nothing",
         with_subroutines(
             sub(1, a_hit + "," + a_hit) + "," +
                 sub(2, R"({"op": "sub_repeat", "tool": 1, "x": 0, "y": 0, "sub": 1, "pitch_x": 5, "runs": 10000})"),
             a_hit),
         1 + 2},
        {"but where the press runs the subroutines' blocks in order, as the main program",
         nest_of(
             R"("machine": {"variant": 14000},)" + tools + stations, a_hit,
             ", \"subroutines\": [" + sub(1, a_hit + "," + a_hit) + "," +
                 sub(2, R"({"op": "sub_repeat", "tool": 1, "x": 0, "y": 0, "sub": 1, "pitch_x": 5, "runs": 10000})") +
                 "]"),
         1 + 2 + 20000},
    };
    for (const row &r : rows)
        EXPECT_EQ(nest::nest_hits(read(r.nest)), r.hits) << r.name;
}

TEST(Hits, MoreThanANestMayMakeIsRefusedWhereTheyPassTheLimit)
{
    auto grid = [](int c1, int c2, int dir2) {
        return R"({"op": "grid", "x": 0, "y": 0, "dir1": 0, "dir2": )" + std::to_string(dir2) + R"(, "count1": )" +
            std::to_string(c1) + R"(, "pitch1": 1, "count2": )" + std::to_string(c2) + R"(, "pitch2": 1, "tool": 1})";
    };
    auto repeat = [](int s, int runs) {
        return R"({"op": "sub_repeat", "tool": 1, "x": 0, "y": 0, "sub": )" + std::to_string(s) +
            R"(, "pitch_x": 5, "runs": )" + std::to_string(runs) + "}";
    };
    struct row {
        const char *name;
        std::string nest;
        std::string refusal;
    };
    const row rows[] = {
        {"exactly the limit", nest_of(tools + stations, grid(10000, 1000, 90)), ""},
        {"one hit past it", nest_of(tools + stations, grid(10000, 1000, 90) + "," + a_hit),
         "body[1]: the nest's hits pass 10000000 here, the most that a nest may make"},
        {"refused grid of 10000 x 10000", nest_of(tools + stations, a_hit + "," + grid(10000, 10000, 45)),
         "body[1]: a grid of 10000 x 10000 makes 100000000 hits, more than the 10000000 that a nest may make"},
        {"repeats of a subroutine", with_subroutines(sub(1, grid(100, 100, 90)), repeat(1, 2000)),
         "body[0]: 2000 runs of subroutine 1 make 20000000 hits, more than the 10000000 that a nest may make"},
        {"repeats in a subroutine that nothing calls",
         with_subroutines(sub(1, a_hit + "," + repeat(3, 10000)) + "," + sub(3, grid(100, 100, 90)), a_hit), ""},
        {"deep inside the subroutines",
         with_subroutines(sub(1, a_hit + "," + call(2)) + "," + sub(2, repeat(3, 10000)) + "," +
                              sub(3, repeat(4, 10000)) + "," + sub(4, a_hit),
                          call(1)),
         "subroutines[1].body[0]: 10000 runs of subroutine 3 make 100000000 hits, more than the "
         "10000000 that a nest may make"},
    };
    for (const row &r : rows) {
        std::vector<nest::refusal> got = nest::nest_refusals(read(r.nest), r.nest).first;
        if (r.refusal.empty()) {
            EXPECT_TRUE(got.empty()) << r.name << ": " << got.front().what;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << r.name;
        EXPECT_EQ(got[0].path + ": " + got[0].what, r.refusal) << r.name;
        EXPECT_GT(got[0].line, 0) << r.name;
    }
}

// ---- through the command ----

struct CheckedCommand : support::command_test {
    outcome post(const std::string &nest, std::vector<std::string> args)
    {
        support::spit(dir / "nest.json", nest);
        args.insert(args.begin(), {VENDRA_POST, "nest.json"});
        return support::run_child(args, setup());
    }
};

TEST_F(CheckedCommand, WarningsComeBeforeTheRunAndStrictRefusesThem)
{
    struct row {
        const char *name;
        std::string nest;
        std::string line;
    };
    const row rows[] = {
        {"two tools in one station",
         "{" + tools +
             "\n \"stations\": [{\"tool\": 1, \"station\": 5},\n  {\"tool\": 2, \"station\": 5}],\n"
             " \"body\": [{\"op\": \"hit\", \"x\": 1, \"y\": 1, \"tool\": 1}]}",
         "nest.json:3:26: stations[1].station: station 5 holds tool 1 (stations[0]) and tool 2: both are written as T5, "
         "with the option letters of both records"},
        {"circle direction",
         "{" + tools + stations +
             "\n \"body\": [\n  {\"op\": \"nibble_circle\", \"x\": 20, \"y\": 0, \"cx\": 0, "
             "\"cy\": 0, \"radius\": 20, \"direction\": 3, \"tool\": 1, \"s_value\": 1}]}",
         "nest.json:3:89: body[0].direction: 3 is neither 1 nor -1: written as R-20, the R of a clockwise circle"},
        {"pass-through text", "{" + tools + stations + "\n \"body\": [{\"op\": \"nc\", \"text\": \"82\"}]}",
         "nest.json:2:32: body[0].text: \"82\" begins with a digit: written right after the block number, it "
         "reads as 2 more digits of it: the block reads N<number>82, another block number"},
        {"arc sweep",
         "{" + tools + stations +
             "\n \"body\": [\n  {\"op\": \"nibble_arc\", \"x\": 100, \"y\": 0, "
             "\"x2\": 99.99999, \"y2\": 0.005, \"cx\": 0, \"cy\": 0, \"radius\": 100, \"direction\": 1, \"tool\": 1, "
             "\"s_value\": 1}]}",
         "nest.json:3:3: body[0]: the arc sweeps 0.00286 degrees, less than its A and B words tell apart: written "
         "as A0 B0, which the machine nibbles as a full circle"},
        {"descriptor group",
         "{" + tools + "\n \"stations\": [{\"tool\": 1, \"station\": 4, \"descriptor\": \"Q1,2\"}], \"body\": []}",
         "nest.json:2:55: stations[0].descriptor: station 4: the Q group of \"Q1,2\" cannot be read (six numbers, "
         "real,real,integer,real,real,real, right behind the letter): message 1338 each time the station's group "
         "is looked up, and the tool works without a Q/U function"},
    };
    for (const row &r : rows) {
        outcome o = post(r.nest, {"-o", "out.nc"});
        EXPECT_EQ(o.status, 0) << r.name;
        EXPECT_EQ(o.err.substr(0, o.err.find('\n') + 1), "warning: " + r.line + "\n") << r.name;
        EXPECT_TRUE(fs::exists(dir / "out.nc")) << r.name;
        fs::remove(dir / "out.nc");

        o = post(r.nest, {"-o", "out.nc", "--strict"});
        EXPECT_EQ(o.status, 2) << r.name;
        EXPECT_EQ(o.err, "error: " + r.line + " (--strict)\n") << r.name;
        EXPECT_FALSE(fs::exists(dir / "out.nc")) << r.name;
    }

    // A nest without a warning posts under --strict as without it.
    outcome o = post(nest_of(tools + stations, a_hit), {"-o", "out.nc", "--strict"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "out.nc: 1 hit, 0 nibbled paths, 0 tool changes, estimated 0:00\n");
}

TEST_F(CheckedCommand, CyclesDeepCallsAndTooManyHitsAreRefusedBeforeTheRun)
{
    struct row {
        const char *name;
        std::string nest;
        std::string err;
    };
    const row rows[] = {
        {"cycle of calls",
         "{" + tools + stations + "\n \"body\": [" + call(1) + "],\n \"subroutines\": [" + sub(1, call(2)) + ",\n  " +
             sub(2, a_hit + ", " + call(1)) + "]}",
         "error: nest.json:4:117: subroutines[1].body[1].sub: 2 calls 1, which calls 2\n"},
        {"one refused grid of 10000 x 10000",
         R"({"tools": [{"tool": 1}], "stations": [{"tool": 1, "station": 1}], "body": [
{"op": "grid", "x": 0, "y": 0, "dir1": 0, "dir2": 45, "count1": 10000, "pitch1": 1, "count2": 10000, "pitch2": 1, "tool": 1}]})",
         "error: nest.json:2:1: body[0]: a grid of 10000 x 10000 makes 100000000 hits, more than the 10000000 "
         "that a nest may make\n"},
    };
    for (const row &r : rows) {
        outcome o = post(r.nest, {"-o", "out.nc"});
        EXPECT_EQ(o.status, 2) << r.name;
        EXPECT_EQ(o.err, r.err) << r.name;
        EXPECT_FALSE(fs::exists(dir / "out.nc")) << r.name;
    }

    // As many as the reader reports of its own: the first 20, then a count.
    std::string subs;
    for (int i = 1; i <= 25; ++i)
        subs += (i > 1 ? "," : "") + sub(i, call(i));
    outcome many = post(with_subroutines(subs), {"-o", "out.nc"});
    EXPECT_EQ(many.status, 2);
    std::vector<std::string> lines;
    std::istringstream in(many.err);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 21u) << many.err;
    EXPECT_EQ(lines[0].rfind("error: nest.json:", 0), 0u);
    EXPECT_NE(lines[19].find(": subroutines[19].body[0].sub: 20 calls 20"), std::string::npos) << lines[19];
    EXPECT_EQ(lines[20], "error: nest.json: and 5 more");

    // Calls nested deeper than a program may: refused up front, not by the
    // reading back of the program; as deep as it may, posted and read back.
    outcome deep = post(with_subroutines(chain_of_calls(1, 20), call(1)), {"-o", "out.nc"});
    EXPECT_EQ(deep.status, 2);
    EXPECT_EQ(deep.err.rfind("error: nest.json:", 0), 0u) << deep.err;
    EXPECT_NE(deep.err.find(": body[0].sub: subroutine calls nest 20 deep from here, deeper than the 16"),
              std::string::npos)
        << deep.err;
    EXPECT_FALSE(fs::exists(dir / "out.nc"));
    outcome deepest = post(with_subroutines(chain_of_calls(1, 16), call(1)), {"-o", "out.nc"});
    EXPECT_EQ(deepest.status, 0) << deepest.err;
    EXPECT_EQ(deepest.err, "out.nc: 1 hit, 0 nibbled paths, 0 tool changes, estimated 0:00\n");

    // Calls that do not come back post as before. Both calls run
    // subroutine 2 at one place: its hit is punched twice, and its read-back
    // check names both runs.
    outcome o =
        post(with_subroutines(sub(1, call(2)) + "," + sub(2, a_hit), call(1) + "," + call(2)), {"-o", "out.nc"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err,
              "warning: out.nc:6: subroutines[1].body[0] in body[1] (run 1): hit at X0 Y0 with T1: the same "
              "tool punched the same place in this block already (first by subroutines[1].body[0] in "
              "subroutines[0].body[0] (run 1), body[0] (run 1))\n"
              "out.nc: 2 hits, 0 nibbled paths, 0 tool changes, estimated 0:00\n");
    std::string program = slurp(dir / "out.nc");
    EXPECT_NE(program.find(" G83 "), std::string::npos) << program;
}

}

// ---- the plug-in's messages, as the host prints them ----

namespace {

TEST_F(CheckedCommand, MessagesNameTheirElementAndFoldTheirRepeats)
{
    // A refused grid of 3 x 4 hits past the block limit: every hit but the
    // first brings message 836, in each pass, while one element runs.
    const std::string nest = R"({"machine": {"max_blocks": 1},
        "tools": [{"tool": 1}], "stations": [{"tool": 1, "station": 7}],
        "body": [{"op": "grid", "x": 0, "y": 0, "dir1": 0, "dir2": 45, "count1": 3, "pitch1": 5,
                  "count2": 4, "pitch2": 5, "tool": 1}]})";
    const std::string folded = "message (11 times): body[0] grid, tool 1, station 7: Block number exceeds 1.\n";
    const std::string closing = "message: Block number exceeds 1.\n";   // outside every element
    outcome o = post(nest, {"-o", "out.nc"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err,
              folded + closing + closing + folded + closing + closing +
                  "out.nc: 12 hits, 0 nibbled paths, 0 tool changes, estimated 0:02\n");

    // --stop-on-message as before: the first message, then the stop.
    o = post(nest, {"-o", "out.nc", "--stop-on-message"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err,
              "message: body[0] grid, tool 1, station 7: Block number exceeds 1.\n"
              "stopped: a message was answered with stop (--stop-on-message)\n");
}

TEST_F(CheckedCommand, MessagesStayFewAndShortWhateverTheNest)
{
    // 60 hits past the block limit, each its own element, with a long
    // message text that holds a line break.
    std::string hits;
    for (int i = 0; i < 60; ++i)
        hits += std::string(i ? ", " : "") + R"({"op": "hit", "x": )" + std::to_string(i) + R"(, "y": 0, "tool": 1})";
    const std::string nest = R"({"machine": {"max_blocks": 1}, "messages": {"836": "Too far\n)" +
        std::string(5000, 'x') + R"("},
        "tools": [{"tool": 1}], "stations": [{"tool": 1, "station": 1}], "body": [)" +
        hits + "]}";
    outcome o = post(nest, {"-o", "out.nc"});
    EXPECT_EQ(o.status, 0);
    std::vector<std::string> lines;
    std::istringstream in(o.err);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // 2 x 59 hits with a message: 20 lines, the rest counted; 4 from the
    // closing blocks; the program's estimate.
    ASSERT_EQ(lines.size(), 26u) << o.err.substr(0, 2000);
    EXPECT_EQ(lines[0].rfind("message: body[1] hit, tool 1, station 1: Too far\\nxxx", 0), 0u) << lines[0];
    EXPECT_EQ(lines[19].rfind("message: body[20] hit, ", 0), 0u) << lines[19];
    EXPECT_EQ(lines[24], "message: 98 more at hit elements, not shown");
    for (const std::string &line : lines)
        EXPECT_LT(line.size(), 300u);
}

// A nest of lists long enough that the reader's noted items lie far apart:
// tools, stations and a body past several steps of them, subroutines whose
// bodies are empty, short and long.
std::string long_lists_nest()
{
    std::ostringstream t;
    t << "\xEF\xBB\xBF{\"machine\": {\"variant\": 14030, \"program_number\": 5, \"table_size\": [2500, 1250],\n"
         "  \"timing\": {}},\n \"sheet\": {\"name\": \"L\", \"size\": [2000, 1000], \"clamps\": [100, 900]},\n"
         " \"tools\": [";
    for (int i = 0; i < 100; ++i)
        t << (i ? ",\n   " : "") << R"({"tool": )" << i + 1 << R"(, "shape": 0, "dims": [)" << i % 7 + 1 << ", 0]}";
    t << "],\n \"stations\": [";
    for (int i = 0; i < 70; ++i)
        t << (i ? ", " : "") << R"({"tool": )" << i + 1 << R"(, "station": )" << i + 1 << R"(, "descriptor": ""})";
    t << "],\n \"turret\": [{\"station\": 1, \"s\": 2}],\n \"body\": [";
    for (int i = 0; i < 200; ++i)
        t << (i ? ",\n  " : "") << R"({"op": "hit", "x": )" << i << R"(, "y": 1.5, "tool": )" << i % 70 + 1 << "}";
    t << R"(, {"op": "sub_call", "tool": 1, "x": 0, "y": 0, "sub": 2}],)"
      << "\n \"subroutines\": [{\"id\": 1, \"body\": []}, {\"id\": 2, \"body\": [";
    for (int i = 0; i < 5; ++i)
        t << (i ? ", " : "") << R"({"op": "hit", "x": 1, "y": )" << i << R"(, "tool": 2})";
    t << "]},\n  {\"id\": 3, \"body\": [";
    for (int i = 0; i < 100; ++i)
        t << (i ? ",\n   " : "") << R"({"op": "nibble_line", "x": 0, "y": 0, "x2": 5, "y2": )" << i
          << R"(, "tool": 3})";
    t << "]}]}\n";
    return t.str();
}

// Every value of a nest and keys that it leaves out, as messages name them.
std::vector<std::string> paths_of(const nest::nest &n)
{
    std::vector<std::string> p = {"",
                                  "machine",
                                  "machine.variant",
                                  "machine.rewind",
                                  "machine.table_size[1]",
                                  "machine.timing",
                                  "machine.timing.index_time",
                                  "sheet",
                                  "sheet.size[0]",
                                  "sheet.clamps[1]",
                                  "sheet.thickness",
                                  "messages",
                                  "tools",
                                  "stations",
                                  "turret[0].s",
                                  "body",
                                  "subroutines"};
    for (std::size_t i = 0; i < n.tools.size(); ++i)
        for (const char *key : {"", ".tool", ".dims[1]", ".ref"})
            p.push_back("tools[" + std::to_string(i) + "]" + key);
    for (std::size_t i = 0; i < n.stations.size(); ++i)
        for (const char *key : {".station", ".descriptor", ".h_length"})
            p.push_back("stations[" + std::to_string(i) + "]" + key);
    auto elements = [&](const nest::element_list &body) {
        for (const nest::element &e : body)
            for (const char *key : {"", ".x", ".tool", ".s_value", ".sub"})
                p.push_back(e.path() + key);
    };
    elements(n.body);
    for (std::size_t i = 0; i < n.subroutines.size(); ++i) {
        p.push_back("subroutines[" + std::to_string(i) + "].id");
        p.push_back("subroutines[" + std::to_string(i) + "].body");
        elements(n.subroutines[i].body);
    }
    return p;
}

TEST(Places, NotedByTheReaderAgreeWithAWalkOfTheText)
{
    std::vector<std::pair<std::string, std::string>> nests;
    for (const fs::directory_entry &e : fs::directory_iterator(fs::path(VENDRA_SOURCE_DIR) / "examples"))
        if (e.path().extension() == ".json") nests.emplace_back(e.path().filename().string(), slurp(e.path()));
    ASSERT_GE(nests.size(), 6u);
    nests.emplace_back("long lists", long_lists_nest());
    for (const auto &one : nests) {
        nest::nest n;
        nest::refusals why;
        ASSERT_TRUE(nest::read_nest(one.second, n, why)) << one.first;
        ASSERT_TRUE(n.places.noted) << one.first;
        n.places.walk_below = 0;   // the noted places, however short the text
        std::vector<std::string> paths = paths_of(n);
        std::vector<nest::place> walked = nest::locate_all(one.second, paths);
        std::vector<nest::place> noted = nest::locate_all(one.second, n.places, paths);
        ASSERT_EQ(walked.size(), noted.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(noted[i].line, walked[i].line) << one.first << ": " << paths[i];
            EXPECT_EQ(noted[i].column, walked[i].column) << one.first << ": " << paths[i];
            EXPECT_GT(walked[i].line, 0) << one.first << ": " << paths[i];
        }
    }
}

}
