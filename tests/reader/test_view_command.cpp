// vendra-view as a user runs it: the summary, the JSON, warnings, the round
// trip's differences and the exit statuses.
#include "tests/support/command_test.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using support::outcome;
using support::slurp;
using support::spit;

// Fixture behind the tests below. A test writes small programs and nests into `dir`, or takes one
// from the examples, runs the built commands as child processes through run(), and compares exit
// status, standard output and standard error. For vendra-view the tests expect 0 for a program
// that was read, 1 for differences or for warnings under --strict, and 2 for refused input or a
// wrong command line. Most messages are compared as whole text, so a change of wording in the
// commands breaks tests here.
class ViewCommand : public support::command_test {
protected:
    // A command run in `dir` with its output and errors caught.
    outcome run(const char *program, std::vector<std::string> args)
    {
        // `args` is a copy, so putting the program's name in front as the child's first argument
        // leaves the caller's list as it was.
        args.insert(args.begin(), program);
        return support::run_child(args, setup());
    }
    outcome view(const std::vector<std::string> &args) { return run(VENDRA_VIEW, args); }
    // vendra-post writing a nest's program.
    outcome post(const fs::path &nest, const fs::path &prog, std::vector<std::string> options = {})
    {
        // The nest and -o come before the caller's options: post(nest, prog, {"--strict"}) runs
        // vendra-post NEST -o PROG --strict.
        options.insert(options.begin(), {nest.string(), "-o", prog.string()});
        return run(VENDRA_POST, options);
    }
    // The two literals are joined by the compiler before `name` is added, so VENDRA_SOURCE_DIR has
    // to be defined as a quoted string.
    std::string example(const char *name) { return std::string(VENDRA_SOURCE_DIR "/examples/") + name; }
};

TEST_F(ViewCommand, SummaryOfAnExampleAndItsRoundTrip)
{
    outcome o = view({example("bracket.nc"), "--nest", example("bracket.json")});
    EXPECT_EQ(o.status, 0) << o.err;
    // An empty standard error is the round trip's result: a warning or a difference from the nest
    // would be written there.
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find("32 blocks, program 1201 \"BRACKET-A12\", mm"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("hits 25, nibbled paths 4"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("hits within X 25 to 575, Y 25 to 275"), std::string::npos) << o.out;
}

TEST_F(ViewCommand, JsonForScripts)
{
    outcome o = view({example("subroutines.nc"), "--json", "--nest", example("subroutines.json")});
    ASSERT_EQ(o.status, 0) << o.err;
    nlohmann::json j = nlohmann::json::parse(o.out);
    EXPECT_EQ(j["blocks"], 14);
    EXPECT_EQ(j["program_number"], 3300);
    EXPECT_EQ(j["hits"], 33);
    EXPECT_EQ(j["subroutine_calls"], 3);
    // The sizes are asserted, not expected, because the lines below index into the array; going on
    // with a shorter one would test members that do not exist.
    ASSERT_EQ(j["tools"].size(), 2u);
    EXPECT_EQ(j["tools"][0]["station"], 6);
    EXPECT_EQ(j["tools"][0]["hits"], 13);
    EXPECT_EQ(j["tools"][1]["shape"], "rectangle");
    EXPECT_TRUE(j["warnings"].empty());
    EXPECT_TRUE(j["differences"].empty());
    // Without a nest there is no "differences" member.
    outcome plain = view({example("subroutines.nc"), "--json"});
    // With a nest that agrees the member is there and empty, without one it is absent, so a script
    // can tell "compared and equal" from "not compared".
    EXPECT_FALSE(nlohmann::json::parse(plain.out).contains("differences"));
}

TEST_F(ViewCommand, JsonListsEveryHitAndPathWithItsElement)
{
    outcome o = view({example("bracket.nc"), "--json", "--nest", example("bracket.json")});
    ASSERT_EQ(o.status, 0) << o.err;
    nlohmann::json j = nlohmann::json::parse(o.out);
    // `first`, `indexed` and `arc` are const references, and the const operator[] of
    // nlohmann::json is undefined for a key or index that is not there. The asserted sizes stop
    // the test before such a read of an element past the end.
    ASSERT_EQ(j["hit_list"].size(), 25u);
    const nlohmann::json &first = j["hit_list"][0];
    EXPECT_EQ(first["x"], 25);
    EXPECT_EQ(first["station"], 1);
    EXPECT_EQ(first["line"], 14);
    // The element is the position in the nest's body, not in the hit list. One element can make
    // several hits, so the two counts drift apart: hit 10 below comes from body[5].
    EXPECT_EQ(first["element"], "body[0]");
    ASSERT_EQ(first["functions"].size(), 1u);
    EXPECT_EQ(first["functions"][0]["function"], "F");
    EXPECT_EQ(first["functions"][0]["code"], 30);
    const nlohmann::json &indexed = j["hit_list"][10];
    EXPECT_EQ(indexed["element"], "body[5]");
    EXPECT_EQ(indexed["angle"], 90);
    ASSERT_EQ(j["path_list"].size(), 4u);
    const nlohmann::json &arc = j["path_list"][2];
    EXPECT_EQ(arc["kind"], "arc");
    EXPECT_EQ(arc["form"], "qu");
    EXPECT_EQ(arc["qu"]["k"], 3);
    // Paths have a list and a count of their own: the third path is the eleventh element of the
    // body, since hits and paths share the body's numbering.
    EXPECT_EQ(arc["element"], "body[10]");
    EXPECT_EQ(arc["functions"][0]["function"], "Q/U");
    EXPECT_EQ(arc["functions"][0]["started"], 2.5);
    EXPECT_TRUE(j["differences"].empty());
    // Without a nest there is no element to name.
    outcome alone = view({example("bracket.nc"), "--json"});
    nlohmann::json k = nlohmann::json::parse(alone.out);
    EXPECT_FALSE(k["hit_list"][0].contains("element"));
}

TEST_F(ViewCommand, AgainstAnotherProgramListsWhatThePressDoesDifferently)
{
    std::string text = slurp(example("bracket.nc"));
    fs::path same = dir / "same.nc", changed = dir / "changed.nc", broken = dir / "broken.nc";
    spit(same, text);
    std::string edited = text;
    // Replacing the 7 characters "N16 G01" by a new block followed by the same 7 characters
    // inserts a line and keeps the old one. If the example loses that text, find() gives npos and
    // replace() throws, so the test fails instead of comparing an unedited copy.
    edited.replace(edited.find("N16 G01"), 7, "N15 G02 X500 Y480 T4 F60\r\nN16 G01");
    spit(changed, edited);
    // Three characters short at its end, this copy is one that vendra-view refuses, which the last
    // part of the test needs.
    spit(broken, text.substr(0, text.size() - 3));
    outcome o = view({same.string(), "--against", example("bracket.nc")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    o = view({changed.string(), "--against", example("bracket.nc"), "--json"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("difference: " + changed.string() + ":26: hit at X500 Y480 with T4: " + example("bracket.nc") +
                         " has no hit here\n"),
              std::string::npos)
        << o.err;
    nlohmann::json j = nlohmann::json::parse(o.out);
    // One difference although the blocks after the insertion have moved down a line: a shift of
    // lines is not itself reported.
    ASSERT_EQ(j["against"]["differences"].size(), 1u);
    EXPECT_EQ(j["against"]["differences"][0]["line"], 26);
    // The other program refused: its line named, exit 2.
    o = view({same.string(), "--against", broken.string()});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("error: " + broken.string() + ":"), std::string::npos) << o.err;
}

TEST_F(ViewCommand, JsonOfTextsThatAreNoUtf8)
{
    // The program vendra-post writes for a name whose 13-character cut splits
    // a character, and programs with other bytes out of place: each a JSON
    // document with U+FFFD for what is no character.
    fs::path nest = dir / "cut.json";
    spit(nest,
         "{\"machine\": {\"program_number\": 7}, \"sheet\": {\"name\": \"B\u00dcGELBLECH-\u00c4\u00d6\u00dc\"},"
         " \"tools\": [{\"tool\": 1, \"shape\": 0, \"dims\": [10, 0]}],"
         " \"stations\": [{\"tool\": 1, \"station\": 1, \"descriptor\": \"\"}],"
         " \"body\": [{\"op\": \"hit\", \"x\": 10, \"y\": 10, \"tool\": 1}]}");
    ASSERT_EQ(post(nest, dir / "cut.nc").status, 0);
    // The cut counts bytes. B is 1, \xc3\x9c makes 3, GELBLECH makes 11, the hyphen 12, so the
    // 13th and last byte is \xc3, the first half of the next umlaut.
    ASSERT_NE(slurp(dir / "cut.nc").find("O\"B\xc3\x9cGELBLECH-\xc3\"\r\n"), std::string::npos);
    // The file's name has a stray byte as well, because the JSON repeats the path under "program"
    // and has to stay valid there too.
    fs::path stray = dir / "stray\xff.nc";
    // Two kinds of bad bytes. \xed\xa0\x80 would encode a surrogate, which UTF-8 forbids, and
    // comes out as three U+FFFD. \xe2\x82 is a three-byte character broken off before Z, and comes
    // out as one. A hex escape takes in as many hex digits as follow it, so the letters placed
    // after these escapes must not be A to F.
    spit(stray, "O1\r\nOP\"\xed\xa0\x80Q\"\r\nOM\"A\xe2\x82Z\"\r\nN1 G02 X1 Y1 T1 F20\r\nN2 G03\r\n%\r\n");
    struct {
        fs::path program;
        const char *key, *text;
    } cases[] = {
        {dir / "cut.nc", "name", "B\xc3\x9cGELBLECH-\xef\xbf\xbd"},
        {stray, "program", nullptr},
        {stray, "long_name", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdQ"},
        {stray, "material", "A\xef\xbf\xbdZ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        outcome o = view({c.program.string(), "--json"});
        ASSERT_EQ(o.status, 0) << o.err;
        nlohmann::json j = nlohmann::json::parse(o.out);
        // A null `text` marks the case whose expected value holds the path of `dir`, which is
        // known only at run time.
        std::string text = c.text ? c.text : (dir / "stray\xef\xbf\xbd.nc").string();
        EXPECT_EQ(j[c.key], text);
    }
}

// The scene inside a page that --plot wrote.
nlohmann::json page_scene(const std::string &html)
{
    // The tag is matched character for character, so a changed attribute or order of attributes in
    // the page means no scene is found. The result is then a JSON null, which the caller has to
    // test for before it reads members; text that is no JSON makes parse() throw.
    const std::string open = "<script id=\"vendra-scene\" type=\"application/json\">";
    std::size_t a = html.find(open);
    if (a == std::string::npos) return nullptr;
    a += open.size();
    return nlohmann::json::parse(html.substr(a, html.find("</script>", a) - a));
}

// Every example's estimate, the same in the summary, the JSON and the picture.
TEST_F(ViewCommand, EveryExampleShowsItsEstimate)
{
    for (const char *name : {"bracket", "cover_14030", "flip_reposition", "grid_14020", "inch_plate", "subroutines"}) {
        std::string program = example((std::string(name) + ".nc").c_str());
        fs::path page = dir / (std::string(name) + ".html");
        // The program is run twice, once for the summary together with the picture and once for
        // the JSON, so that three separately written results can be held against one another.
        outcome text = view({program, "--plot", page.string()});
        ASSERT_EQ(text.status, 0) << name << text.err;
        outcome json = view({program, "--json"});
        ASSERT_EQ(json.status, 0) << name << json.err;
        nlohmann::json e = nlohmann::json::parse(json.out)["estimate"];
        double total = e["total"];
        // A lower bound, so that an estimate of zero cannot pass the comparisons below by being
        // equally zero everywhere.
        EXPECT_GT(total, 1) << name;
        EXPECT_NE(text.out.find("estimated " + e["clock"].get<std::string>() + " ("), std::string::npos) << text.out;
        // The total has to be the sum of its parts: the seconds of the tools plus those of the
        // four groups named below. A new kind of time in the estimate has to be added to that
        // list, or the sum falls short of the total.
        double parts = 0;
        for (const auto &t : e["tools"]) {
            parts += t["seconds"].get<double>();
            // The blank after the number keeps T2 from being found inside T22.
            EXPECT_NE(text.out.find("T" + std::to_string(t["station"].get<int>()) + " "), std::string::npos);
        }
        for (const char *k : {"moves", "tool_changes", "indexing", "repositions"})
            parts += e[k]["seconds"].get<double>();
        EXPECT_NEAR(parts, total, 1e-9) << name;
        // The picture replays the program whole, and comes to the same time.
        nlohmann::json scene = page_scene(slurp(page));
        // page_scene() gives null when the page has no scene; stopping here gives a clear failure
        // before the members are read.
        ASSERT_TRUE(scene.is_object()) << name;
        EXPECT_NEAR(scene["timing"]["total"].get<double>(), total, 1e-9) << name;
        // The steps' times: differences of hundred-thousandths of a second.
        double last = 0;
        // The sum is kept in whole units and divided only for the comparison, so no rounding error
        // builds up over many steps. Differences of 150000 and 50000 add up to 200000, which is 2
        // s.
        long long sum = 0;
        for (const auto &d : scene["step_times"]) {
            sum += d.get<long long>();
            last = std::max(last, static_cast<double>(sum) / 1e5);
        }
        // The greatest time reached may pass the total by one unit, 0.00001 s, which leaves room
        // for the rounding of the times to whole units.
        EXPECT_LE(last, total + 1e-5) << name;
        // Tools are paired by station, not by position in the two lists. One that the estimate
        // does not list keeps 0, so the picture must give it no time either.
        for (const auto &t : scene["tools"]) {
            double seconds = 0;
            for (const auto &u : e["tools"])
                if (u["station"] == t["station"]) seconds = u["seconds"];
            EXPECT_NEAR(t["seconds"].get<double>(), seconds, 1e-9) << name << " T" << t["station"];
        }
    }
}

// The profile from a file, else the nest's machine.timing, else the defaults.
TEST_F(ViewCommand, TimingProfileFromAFileOrTheNest)
{
    fs::path shop = dir / "shop.json";
    // The profile sets a single key. The keys it leaves out must keep their defaults, or the exact
    // difference checked below would not come out.
    spit(shop, "{\"stroke\": 0.2}");
    outcome plain = view({example("bracket.nc"), "--json"});
    outcome file = view({example("bracket.nc"), "--json", "--timing", shop.string()});
    ASSERT_EQ(file.status, 0) << file.err;
    nlohmann::json a = nlohmann::json::parse(plain.out)["estimate"], b = nlohmann::json::parse(file.out)["estimate"];
    EXPECT_TRUE(a["profile_from"].is_null());
    EXPECT_EQ(b["profile_from"], shop.string());
    EXPECT_EQ(b["profile"]["stroke"], 0.2);
    // Replacing the default stroke of 0.1 s by 0.2 s adds 0.1 s for each stroke and nothing else.
    // With 25 strokes, for example, the total would grow by 2.5 s. A change of the default changes
    // the factor here.
    EXPECT_NEAR(b["total"].get<double>() - a["total"].get<double>(), a["strokes"].get<double>() * 0.1, 1e-9);

    fs::path nest = dir / "bracket.json";
    std::string text = slurp(example("bracket.json"));
    // The 12 characters replaced are the opening of the machine object, written back with the
    // timing as its first member. The comma at the end relies on the object having at least one
    // more member after it.
    text.replace(text.find("\"machine\": {"), 12, "\"machine\": {\"timing\": {\"stroke\": 0.2},");
    spit(nest, text);
    outcome nested = view({example("bracket.nc"), "--nest", nest.string()});
    EXPECT_EQ(nested.status, 0) << nested.err;
    EXPECT_NE(nested.out.find("profile " + nest.string() + " machine.timing\n"), std::string::npos) << nested.out;

    // The misspelt key sits beside a correct one, to show that an unknown key refuses the profile
    // instead of being passed over. Its opening quote is the 17th character of the only line,
    // which gives the 1:17 expected below.
    spit(shop, "{\"stroke\": 0.2, \"strok\": 1}");
    outcome bad = view({example("bracket.nc"), "--timing", shop.string()});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "error: " + shop.string() + ":1:17: strok: unknown key (did you mean \"stroke\"?)\n");
}

TEST_F(ViewCommand, WarningsGoToStandardErrorAndStrictRefusesThem)
{
    fs::path prog = dir / "off.nc";
    spit(prog, "O1\r\nO1 X1000 Y500 T1\r\nN1 G02 X1500 Y25 T1 F20\r\nN2 G03\r\n%\r\n");
    outcome o = view({prog.string()});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err,
              "warning: " + prog.string() + ":3: hit at X1500 Y25 is outside the sheet (0 to 1000 by 0 to 500)\n");
    // The same warning, but --strict turns the exit status from 0 to 1.
    EXPECT_EQ(view({prog.string(), "--strict"}).status, 1);
}

TEST_F(ViewCommand, AnInchProgramIsSummarisedInInches)
{
    // Its units read from its words, every length of the summary, the JSON
    // and the warnings as the program writes them.
    outcome o = view({example("inch_plate.nc"), "--nest", example("inch_plate.json")});
    // No --units is passed: the status and the texts below hold only if the units are worked out
    // from the program itself.
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("12 blocks, program 42, inch\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("tool   shape      size            hits   nibbled inch\n"), std::string::npos) << o.out;
    // A station that the program uses but its header does not describe still gets a row, with a
    // dash for its size and its nibbled length counted.
    EXPECT_NE(o.out.find("T22    (not in table) -                    0        7.854\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("moves 2 (7.91 inch)"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("hits within X 1 to 23, Y 1 to 11\n"), std::string::npos) << o.out;

    nlohmann::json j = nlohmann::json::parse(view({example("inch_plate.nc"), "--json"}).out);
    EXPECT_EQ(j["units"], "inch");
    EXPECT_EQ(j["length_unit"], "inch");
    EXPECT_EQ(j["bounding_box"]["x_max"], 23);
    // The JSON has the length to six decimals where the summary's table, checked above, rounds the
    // same value to 7.854.
    EXPECT_EQ(j["tools"][2]["nibbled_length"], 7.853982);

    // The round trip's differences, as the program's words are.
    std::string moved = slurp(example("inch_plate.nc"));
    // The blank at the end of the searched text belongs to it: without it, "Y1" would also match
    // the start of Y11.
    moved.replace(moved.find("N4 G02 X23 Y1 "), 14, "N4 G02 X23 Y2 ");
    spit(dir / "moved.nc", moved);
    o = view({(dir / "moved.nc").string(), "--nest", example("inch_plate.json")});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(":5: body[1]: hit at X23 Y2 with T2: not where the job has it (hit at X23 Y1 with T2)"),
              std::string::npos)
        << o.err;

    fs::path prog = dir / "off.nc";
    // Here the header describes T1, so the check works with the punch's extent. A square of 0.5 at
    // X30 starts at X29.75, past the sheet's edge at 24, and is therefore reported as wholly off,
    // unlike the bare point in the test before.
    spit(prog, "O1\r\nO1 X24 Y12 T0.05\r\nT001 S1 K1 F3 A0.5 H1\r\nN1 G02 X30 Y1 T1 F600\r\nN2 G03\r\n%\r\n");
    o = view({prog.string()});
    EXPECT_EQ(o.err,
              "warning: " + prog.string() +
                  ":4: hit at X30 Y1: its punch (T1, square 0.5) lies wholly off the sheet (0 to 24 by 0 to 12)\n");
    EXPECT_NE(
        o.out.find(
            "sheet 24 x 12 x 0.05\ntool   shape      size            hits   nibbled inch\nT1     square     0.5 x 0.5            1            0\n"),
        std::string::npos)
        << o.out;
}

TEST_F(ViewCommand, AHeaderTextCannotDriveTheTerminal)
{
    // A name with an escape sequence, a bell and a byte that is not UTF-8.
    std::string text = slurp(example("bracket.nc"));
    text.replace(text.find("O\"BRACKET-A12\""), 15, "O\"B\x1b[2J\x07\xff\"");
    fs::path prog = dir / "name.nc";
    spit(prog, text);
    outcome o = view({prog.string()});
    EXPECT_EQ(o.status, 0) << o.err;
    // In the summary each such byte becomes four visible characters, a backslash, x and two hex
    // digits. The doubled backslashes below stand for single ones in the output.
    EXPECT_NE(o.out.find("program 1201 \"B\\x1b[2J\\x07\\xff\", mm\n"), std::string::npos) << o.out;
    // The cast matters where char is signed: a byte from 0x80 up would be negative and count as a
    // control character. The newline is the one byte below 0x20 that is let through, so a tab or a
    // carriage return would fail too.
    for (char c : o.out)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "a raw control byte";
    EXPECT_EQ(o.out.find('\xff'), std::string::npos);

    // The JSON keeps the text, the byte that is not UTF-8 as U+FFFD.
    outcome j = view({prog.string(), "--json"});
    ASSERT_EQ(j.status, 0) << j.err;
    // Control characters are legal in JSON once escaped, and parse() gives them back unchanged.
    // Only the \xff has to be replaced.
    EXPECT_EQ(nlohmann::json::parse(j.out)["name"], "B\x1b[2J\x07\xef\xbf\xbd");
}

TEST_F(ViewCommand, FindingsAndDifferencesShowTwentyOfEachKind)
{
    // 30 hits off the sheet, each a difference from a nest that puts them on it.
    std::string prog_text = "O1\r\nO1 X100 Y50 T1\r\nT001 S1 K1 F1 A5 H30\r\n", hits;
    for (int i = 1; i <= 30; ++i) {
        prog_text += "N" + std::to_string(i) + " G02 X" + std::to_string(200 + i) + " Y25 T1 F20\r\n";
        // The comma goes in front of each hit but the first, because JSON allows none after the
        // last.
        hits +=
            std::string(i > 1 ? ", " : "") + R"({"op": "hit", "x": )" + std::to_string(i) + R"(, "y": 25, "tool": 1})";
    }
    prog_text += "N31 G03\r\n%\r\n";
    fs::path prog = dir / "far.nc", nest = dir / "far.json";
    spit(prog, prog_text);
    spit(nest,
         R"({"sheet": {"size": [100, 50]}, "tools": [{"tool": 1, "shape": 0, "dims": [5, 0]}],
                   "stations": [{"tool": 1, "station": 1}], "body": [)" +
             hits + "]}");
    outcome o = view({prog.string(), "--nest", nest.string(), "--json"});
    EXPECT_EQ(o.status, 1) << o.err;
    std::vector<std::string> lines;
    std::istringstream in(o.err);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 42u) << o.err;   // 20 + 1 of the findings, 20 + 1 of the differences
    EXPECT_EQ(lines[19].rfind("warning: " + prog.string() + ":23: hit at X220", 0), 0u) << lines[19];
    EXPECT_EQ(lines[20], "warning: " + prog.string() + ": and 10 more of the kind outside-sheet");
    for (std::size_t i = 21; i < 41; ++i)
        EXPECT_EQ(lines[i].rfind("difference: " + prog.string() + ":", 0), 0u) << lines[i];
    // The JSON has them all: the 30 hits, and the header's.
    nlohmann::json j = nlohmann::json::parse(o.out);
    EXPECT_EQ(j["warnings"].size(), 30u);
    // At least 30, since the header can differ from the nest's as well. The closing line is
    // therefore worked out from the size of the list and not written as a fixed 10.
    ASSERT_GE(j["differences"].size(), 30u);
    EXPECT_EQ(lines[41],
              "difference: " + prog.string() + ": and " + std::to_string(j["differences"].size() - 20) + " more");
    // Under --strict the warnings past the cap count as well.
    EXPECT_EQ(view({prog.string(), "--strict"}).status, 1);
}

TEST_F(ViewCommand, ARefusedProgramIsOneErrorLineAndNoSummary)
{
    fs::path prog = dir / "cut.nc";
    spit(prog, "N1 G02 X1 Y1 T1 F20\r\nN2 G04\r\n%\r\n");
    outcome o = view({prog.string(), "--json"});
    EXPECT_EQ(o.status, 2);
    // Even with --json nothing is written for a refused program, so a script reading standard
    // output finds it empty and has to go by the exit status.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "error: " + prog.string() + ":2: unknown G code G04: N2 G04\n");
}

TEST_F(ViewCommand, FileNamesWithLineBreaksOrEscapesStayOnOneLine)
{
    // A refused program, a missing program and a missing nest, each named
    // with a line break and an escape sequence in it.
    fs::path prog = dir / "two\nlines\x1b[2J.nc";
    spit(prog, "N1 G04\r\n%\r\n");
    const std::vector<std::vector<std::string>> cases = {
        {prog.string()},
        {(dir / "gone\n.nc").string()},
        {example("bracket.nc"), "--nest", (dir / "gone\x1b.json").string()},
    };
    for (const auto &args : cases) {
        outcome o = view(args);
        EXPECT_NE(o.status, 0) << args.back();
        // Needed for the next check: with empty text find() gives npos and size() - 1 wraps round
        // to the same value, so the comparison would pass with no message at all.
        ASSERT_FALSE(o.err.empty()) << args.back();
        // The first line break being the last character means both that the message is one line
        // and that it is finished by a break.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        EXPECT_EQ(o.err.find('\x1b'), std::string::npos) << o.err;
    }
}

TEST_F(ViewCommand, ExitStatusesOfTheInputs)
{
    fs::path bad = dir / "bad.json";
    // The file is well-formed JSON whose "op" is no known one, so the refusal comes from checking
    // the nest's content and not from the JSON syntax.
    spit(bad, "{\"body\": [{\"op\": \"hop\"}]}");
    struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{example("bracket.nc"), "--nest", bad.string()}, 2},
        {{(dir / "missing.nc").string()}, 2},
        {{}, 2},
        {{example("bracket.nc"), "--units", "cm"}, 2},
        {{example("inch_plate.nc"), "--units", "inch"}, 0},
    };
    for (const auto &c : cases) {
        outcome o = view(c.args);
        // The case without arguments has no args[0]; the test for an empty list keeps the failure
        // message from reading past the end.
        EXPECT_EQ(o.status, c.status) << (c.args.empty() ? "" : c.args[0]) << ": " << o.err;
    }
}

TEST_F(ViewCommand, ACommandLineGoneWrongSaysHowToPutItRight)
{
    // Typos get the option meant, a nest given for a program (or a program
    // for the nest) is named, and what draws one program asks for one.
    fs::create_directory(dir / "empty");
    const std::string bracket = example("bracket.nc"), nest = example("bracket.json");
    // The option cases show the limits of the suggestion: a single dash is recognised, a value
    // after = is left out of the option proposed, and a word far from the known options, such as
    // --frobnicate, gets no proposal.
    struct {
        std::vector<std::string> args;
        std::string says;   // the first line of standard error
    } cases[] = {
        {{bracket, "--stirct"}, "error: unknown option --stirct (did you mean --strict?)"},
        {{bracket, "-json"}, "error: unknown option -json (did you mean --json?)"},
        {{bracket, "--nets", nest}, "error: unknown option --nets (did you mean --nest?)"},
        {{bracket, "--setup-shet=s.html"}, "error: unknown option --setup-shet=s.html (did you mean --setup-sheet?)"},
        {{bracket, "--frobnicate"}, "error: unknown option --frobnicate"},
        {{nest},
         "error: " + nest + " is a nest (JSON), not an NC program: vendra-post " + nest +
             " posts it; vendra-view PROGRAM.nc --nest " + nest + " compares a program with it"},
        {{bracket, "--nest", bracket},
         "error: " + bracket + " is an NC program, not a nest (JSON): vendra-view " + bracket + " reads it back"},
        {{bracket, example("inch_plate.nc"), "--plot", "x.html"},
         "error: --plot, --svg and --setup-sheet draw one program (given: 2 programs)"},
        {{(dir / "empty").string()},
         "error: " + (dir / "empty").string() + ": no program in this folder (a file ending in .nc)"},
        {{}, "error: no program given"},
    };
    for (const auto &c : cases) {
        outcome o = view(c.args);
        EXPECT_EQ(o.status, 2) << c.says;
        // Only the first line is compared, so further lines of help may follow it. If there is no
        // line break, find() gives npos and the whole text is taken.
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.says);
        EXPECT_EQ(o.out, "");
    }
}

TEST_F(ViewCommand, SeveralProgramsAndFoldersEachReadOnTheirOwn)
{
    // A folder's programs in the order of their names (a.nc refused,
    // b.nc off its sheet 25 times, c.nc the bracket), then a file; each with
    // its own lines and caps, the exit status the worst of them.
    fs::create_directory(dir / "shop");
    spit(dir / "shop" / "a.nc", "N1 G04\r\n%\r\n");
    std::string off = "O1\r\nO1 X1000 Y500 T1\r\n";
    for (int i = 1; i <= 25; ++i)
        off += "N" + std::to_string(i) + " G02 X" + std::to_string(1000 + 10 * i) + " Y25 T1 F20\r\n";
    // The ending is upper case on purpose: a folder's programs are found whatever the case of .nc,
    // while notes.txt is passed over. The 25 hits run from X1010 to X1250 on a sheet that ends at
    // X1000.
    spit(dir / "shop" / "b.NC", off + "%\r\n");
    spit(dir / "shop" / "c.nc", slurp(example("bracket.nc")));
    spit(dir / "shop" / "notes.txt", "not a program");
    const std::string shop = (dir / "shop").string();
    outcome o = view({shop, example("subroutines.nc")});
    EXPECT_EQ(o.status, 2) << o.err;
    std::vector<std::string> lines;
    // Splits at line breaks, `nl` being the break found and `at` the start of the next line. Text
    // after the last break would be dropped.
    for (std::size_t at = 0, nl; (nl = o.err.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(o.err.substr(at, nl - at));
    // One error for a.nc, then 20 warnings and the line for the other 5 of b.NC. The count also
    // shows that c.nc and the subroutines example add nothing, and that a refused program does not
    // stop those after it.
    ASSERT_EQ(lines.size(), 22u) << o.err;
    EXPECT_EQ(lines[0], "error: " + (dir / "shop" / "a.nc").string() + ":1: unknown G code G04: N1 G04");
    EXPECT_EQ(lines[21], "warning: " + (dir / "shop" / "b.NC").string() + ": and 5 more of the kind outside-sheet");
    std::size_t b = o.out.find("b.NC: 25 blocks"), c = o.out.find("c.nc: 32 blocks"),
                sub = o.out.find("subroutines.nc: 14 blocks");
    ASSERT_NE(b, std::string::npos) << o.out;
    // The file named on the command line after the folder comes after the folder's programs, so
    // the order of the arguments is kept.
    EXPECT_TRUE(b < c && c < sub) << o.out;
    // The end of one summary, an empty line and the path that opens the next, taken as one text to
    // fix the gap between two programs.
    EXPECT_NE(o.out.find("stops        0   the operator's, not timed\n\n" + (dir / "shop" / "c.nc").string()),
              std::string::npos)
        << o.out;

    // As JSON: one array of the programs that were read.
    o = view({shop, "--json"});
    EXPECT_EQ(o.status, 2);
    nlohmann::json j = nlohmann::json::parse(o.out);
    ASSERT_TRUE(j.is_array());
    // The refused a.nc has no entry in the array, not even an empty one, so positions do not match
    // the files of the folder. Its refusal shows in the exit status 2 and on standard error.
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0]["program"], (dir / "shop" / "b.NC").string());
    EXPECT_EQ(j[0]["warnings"].size(), 25u);
    EXPECT_EQ(j[1]["hits"], 25);

    // Every one read: the worst status of theirs; under --strict a warning's.
    EXPECT_EQ(view({example("bracket.nc"), example("grid_14020.nc")}).status, 0);
    EXPECT_EQ(view({example("bracket.nc"), (dir / "shop" / "b.NC").string(), "--strict"}).status, 1);
    std::string moved = slurp(example("bracket.nc"));
    moved.replace(moved.find("N5 G02 X575 Y25"), 15, "N5 G02 X575 Y35");
    spit(dir / "moved.nc", moved);
    // One --nest is held against each program given. The unchanged bracket agrees with it, the
    // moved one does not, and the worse of the two statuses is returned.
    EXPECT_EQ(view({example("bracket.nc"), (dir / "moved.nc").string(), "--nest", example("bracket.json")}).status, 1);
}

TEST_F(ViewCommand, AHandEditedProgramReadsWithAWarning)
{
    std::string text = slurp(example("bracket.nc"));
    // An extra blank and a comment change the text but not what the machine does, so the two edits
    // must give warnings and no differences from the nest.
    text.replace(text.find("N5 G02 X575 Y25"), 15, "N5 G02  X575 Y25");
    text.replace(text.find("N6 G02 X575 Y275 T1 F60"), 23, "N6 G02 X575 Y275 T1 F60 (CHECK)");
    fs::path prog = dir / "edited.nc";
    spit(prog, text);
    outcome o = view({prog.string(), "--nest", example("bracket.json")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err,
              "warning: " + prog.string() + ":15: extra blanks: the control reads past them\n" +
                  "warning: " + prog.string() + ":16: a comment (CHECK): the control skips it\n");
    std::string as_posted = view({example("bracket.nc"), "--nest", example("bracket.json")}).out;
    // A summary opens with the program's path and a colon, and the two paths differ. Comparing
    // from the first colon on leaves the path out and demands that the rest be equal, which needs
    // a path without a colon in it.
    EXPECT_EQ(o.out.substr(o.out.find(':')), as_posted.substr(as_posted.find(':')));
    EXPECT_EQ(view({prog.string(), "--strict"}).status, 1);
}

// Read alone, a program keeps its blocks for the calls only where it may
// call: a call whose G word is written with leading zeros still runs.
TEST_F(ViewCommand, CallsRunHoweverTheirGWordIsWritten)
{
    outcome as_posted = view({example("subroutines.nc")});
    ASSERT_EQ(as_posted.status, 0) << as_posted.err;
    std::string text = slurp(example("subroutines.nc"));
    // The search can go on from the same place because " G0083 " does not contain " G83 ", so the
    // loop moves forward and ends.
    for (std::size_t at = text.find(" G83 "); at != std::string::npos; at = text.find(" G83 ", at))
        text.replace(at, 5, " G0083 ");
    fs::path prog = dir / "zeros.nc";
    spit(prog, text);
    outcome o = view({prog.string()});
    EXPECT_EQ(o.status, 0) << o.err;
    // Equal summaries after the path mean equal counts of hits and calls; had the rewritten calls
    // been passed over, the hits they make would be lacking here.
    EXPECT_EQ(o.out.substr(o.out.find(':')), as_posted.out.substr(as_posted.out.find(':')));
}

TEST_F(ViewCommand, AProgramThatDoesNotTellItsUnitsSaysSoOnce)
{
    fs::path prog = dir / "plain.nc";
    // No header, no decimals, and numbers that make sense in either unit, so nothing in the text
    // decides. Two blocks are in doubt, yet the exact comparison below allows a single warning.
    spit(prog, "N1 G02 X25 Y25 T1 F60\r\nN2 G02 X50 Y25 T1 F60\r\n%\r\n");
    outcome o = view({prog.string()});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err,
              "warning: " + prog.string() +
                  ": the program does not tell its units (no word has three decimals, and every number reads "
                  "as mm and as inch alike): read as mm; --units inch reads it in inches\n");
    EXPECT_EQ(view({prog.string(), "--strict"}).status, 1);
    o = view({prog.string(), "--units", "inch"});
    EXPECT_EQ(o.err, "");
    // The option says how the numbers are to be read and converts nothing: 25 and 50 stay 25 and
    // 50 in inches. Naming the unit, even the default mm as below, also removes the warning.
    EXPECT_NE(o.out.find("hits within X 25 to 50, Y 25 to 25"), std::string::npos) << o.out;
    EXPECT_EQ(view({prog.string(), "--units", "mm"}).err, "");
}

TEST_F(ViewCommand, LengthsFarPastAnySheetAreToldAndDrawn)
{
    // Every length of the program 1e61: the checks, the round trip, the
    // summary, the JSON and the picture take them; the picture says once
    // that it draws them at its bound.
    const std::string huge = "1" + std::string(61, '0');
    fs::path prog = dir / "huge.nc";
    // The huge value stands in the sheet line, the tool line, a path and a hit, so that each stage
    // which adds, scales or prints a length meets it.
    spit(prog,
         "O1201\r\nO\"BIG\"\r\nO1201 X" + huge + " Y300 T1.5 A150 B450\r\nT001 S1 K1 F1 A" + huge +
             " H30\r\nN1 G14\r\nN2 G00\r\nN3 G02 X" + huge + " Y25 T1 F60 C" + huge + "\r\nN4 G02 X" + huge +
             " Y25 T1 F60\r\nN5 G03\r\n%\r\n");
    // Run once alone and once against a nest that does not fit, since the comparison is further
    // code that has to cope with such numbers.
    for (const std::vector<std::string> &more : {std::vector<std::string>{}, {"--nest", example("bracket.json")}}) {
        std::vector<std::string> args = {prog.string(), "--json", "--svg", (dir / "huge.svg").string()};
        args.insert(args.end(), more.begin(), more.end());
        outcome o = view(args);
        // A signal other than 0 means that the child was killed, by a crash for instance. Status 1
        // is allowed because the second run has differences to report; 2 would mean a refusal.
        EXPECT_EQ(o.signal, 0) << o.err;
        EXPECT_TRUE(o.status == 0 || o.status == 1) << o.status << ": " << o.err;
        EXPECT_EQ(nlohmann::json::parse(o.out)["sheet"]["x"], 1e61);
        std::size_t said = 0;
        // Counts the places where the phrase occurs, searching on from one character past the last
        // find, to check for exactly one notice.
        for (std::size_t at = o.err.find("drawn at that bound"); at != std::string::npos;
             at = o.err.find("drawn at that bound", at + 1))
            ++said;
        EXPECT_EQ(said, 1u) << o.err;
        // The closing tag shows that the picture was written to its end.
        EXPECT_NE(slurp(dir / "huge.svg").find("</svg>"), std::string::npos);
    }
}

TEST_F(ViewCommand, AProgramFileIsReadWithABound)
{
    // A file past the bound is refused by its size, unread (it is sparse:
    // reading it would take a while); a device is read up to the bound.
    {
        // Opened and closed at once to create an empty file: the block ends the stream's life
        // before resize_file() sets the size.
        std::ofstream big(dir / "big.nc", std::ios::binary);
    }
    // 256 shifted left by 20 is 268435456 bytes, that is 256 MiB; with the 1 added this is the
    // smallest size that must be refused.
    fs::resize_file(dir / "big.nc", (std::uintmax_t(256) << 20) + 1);
    // /dev/zero never comes to an end and has no useful size to ask for, so it stops only if the
    // bytes are counted while they are read. Both ways have to end in the same message.
    for (const std::string &input : {(dir / "big.nc").string(), std::string("/dev/zero")}) {
        outcome o = view({input});
        EXPECT_EQ(o.status, 2) << input;
        EXPECT_EQ(o.err, "error: cannot read " + input + ": larger than 256 MiB, the most that is read\n");
        EXPECT_EQ(o.out, "");
    }
}

TEST_F(ViewCommand, DifferencesNameTheElementAndTheBlock)
{
    std::string text = slurp(example("bracket.nc"));
    text.replace(text.find("N5 G02 X575 Y25"), 15, "N5 G02 X575 Y35");
    fs::path prog = dir / "moved.nc";
    spit(prog, text);
    outcome o = view({prog.string(), "--nest", example("bracket.json")});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("difference: " + prog.string() +
                         ":15: body[1]: hit at X575 Y35 with T1: not where the job has it (hit at X575 Y25 with T1)\n"),
              std::string::npos)
        << o.err;
}

TEST_F(ViewCommand, ADifferenceTheDialectExplainsIsAWarning)
{
    // A circle of direction 0: R negative while the sweep is the
    // counter-clockwise one; the nest checks say so.
    fs::path nest = dir / "direction.json";
    spit(nest, R"({
      "machine": {"variant": 14030},
      "tools": [{"tool": 1, "shape": 0, "dims": [5, 0]}],
      "stations": [{"tool": 1, "station": 2}],
      "body": [{"op": "nibble_circle", "x": 20, "y": 10, "cx": 10, "cy": 10, "radius": 10,
                "direction": 0, "tool": 1}]
    })");
    fs::path prog = dir / "direction.nc";
    // The program under test is vendra-post's own and not edited, so what the reading back finds
    // comes from the dialect and not from a changed job.
    ASSERT_EQ(post(nest, prog).status, 0);
    outcome o = view({prog.string(), "--nest", nest.string()});
    // The deviation counts as explained by the nest's warning, so the status stays 0 and no
    // difference is listed. The warning still counts under --strict.
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err.find("difference:"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("warning: " + nest.string() + ": body[0].direction: "), std::string::npos) << o.err;
    EXPECT_EQ(view({prog.string(), "--nest", nest.string(), "--strict"}).status, 1);
}

TEST_F(ViewCommand, AProgramThatTheDialectKeepsFromReadingBackNamesTheWarning)
{
    // The subroutine's first block is a text that begins with a digit: it
    // reads N<number>5 M08, and the call names a block that is not there.
    fs::path nest = dir / "text.json";
    spit(nest, R"({
      "machine": {"variant": 14030},
      "tools": [{"tool": 1, "shape": 0, "dims": [5, 0]}],
      "stations": [{"tool": 1, "station": 2}],
      "body": [{"op": "sub_call", "tool": 1, "x": 100, "y": 100, "sub": 1}],
      "subroutines": [{"id": 1, "body": [{"op": "nc", "text": "5 M08"}, {"op": "hit", "x": 1, "y": 1, "tool": 1}]}]
    })");
    fs::path prog = dir / "text.nc";
    // vendra-post writes the program in spite of the text it warns about; the trouble shows only
    // when the program is read back.
    ASSERT_EQ(post(nest, prog).status, 0);
    outcome o = view({prog.string(), "--nest", nest.string()});
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.out, "");
    std::size_t warning = o.err.find("warning: " + nest.string() +
                                     ": subroutines[0].body[0].text: \"5 M08\" "
                                     "begins with a digit");
    std::size_t error = o.err.find("error: " + prog.string() + ":");
    EXPECT_NE(warning, std::string::npos) << o.err;
    // The warning also gives, in brackets, the place in the program that the nest's element led
    // to, which ties it to the error that follows.
    EXPECT_NE(o.err.find("(" + prog.string() + ":"), std::string::npos) << o.err;
    EXPECT_NE(error, std::string::npos) << o.err;
    // The cause has to come before the refusal it explains. Both texts were looked up above, and a
    // warning that was not found would be npos and fail here too.
    EXPECT_LT(warning, error) << o.err;

    // Without the nest the same program is refused alone.
    o = view({prog.string()});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.find("warning:"), std::string::npos) << o.err;
}

TEST_F(ViewCommand, TheNestsClampZoneIsChecked)
{
    // The zone goes in as raw JSON text and not as numbers, so that the cases at the end can pass
    // a list that is too short or no list at all.
    auto nest_with = [&](const std::string &zone) {
        return R"({
          "machine": {"variant": 14030, "table_size": [2500, 1250], "clamp_zone": )" +
            zone + R"(},
          "sheet": {"size": [1000, 500], "clamps": [100, 600]},
          "tools": [{"tool": 1, "shape": 0, "dims": [5, 0]}],
          "stations": [{"tool": 1, "station": 2}],
          "body": [{"op": "hit", "x": 110, "y": 10, "tool": 1}, {"op": "hit", "x": 300, "y": 10, "tool": 1}]
        })";
    };
    fs::path nest = dir / "zone.json", prog = dir / "zone.nc";
    spit(nest, nest_with("[40, 20]"));
    ASSERT_EQ(post(nest, prog).status, 0);
    outcome o = view({prog.string(), "--nest", nest.string()});
    EXPECT_EQ(o.status, 0) << o.err;
    // A zone of 40 by 20 around the clamp at X100 covers X80 to 120 and Y up to 20. The round
    // punch of 5 at X110 Y10 spans X107.5 to 112.5 and lies in it. The hit at X300 is clear of
    // this clamp and of the one at X600, whose zone starts at X580. The nest's tool 1 appears as
    // T2, the station it is mounted in.
    EXPECT_EQ(o.err,
              "warning: " + prog.string() +
                  ":1: body[0]: hit at X110 Y10: its punch (T2, round D5) reaches into the dead zone of "
                  "clamp A (X80 to 120, Y below 20)\n");
    // Checked like every key of the nest.
    struct {
        const char *zone;
        const char *path;
    } refused[] = {{"[-1, 20]", "machine.clamp_zone[0]"}, {"[40]", "machine.clamp_zone"}, {"40", "machine.clamp_zone"}};
    for (const auto &r : refused) {
        spit(nest, nest_with(r.zone));
        // The program is still the one posted from the valid nest, so the status 2 can only come
        // from the changed zone.
        outcome bad = view({prog.string(), "--nest", nest.string()});
        EXPECT_EQ(bad.status, 2) << r.zone;
        EXPECT_NE(bad.err.find(r.path), std::string::npos) << r.zone << ": " << bad.err;
    }
}

// A header without a sheet size is said once, by the nest's checks; the
// reading back checks nothing against a sheet of 0 by 0.
TEST_F(ViewCommand, ANestWithoutASheetSizeIsOneLine)
{
    fs::path nest = dir / "nosize.json", prog = dir / "nosize.nc";
    // The layout of this text counts: the warning expected below points to 6:16, the brace that
    // opens "sheet" on the sixth line, after 6 blanks and the 9 characters of the key. Indenting
    // it differently moves the column.
    spit(nest, R"({
      "machine": {"variant": 14030, "program_number": 3},
      "tools": [{"tool": 1, "shape": 0, "dims": [5, 0]}],
      "stations": [{"tool": 1, "station": 2}],
      "turret": [{"station": 2, "s": 1}],
      "sheet": {"thickness": 1},
      "body": [{"op": "hit", "x": 100, "y": 10, "tool": 1}, {"op": "hit", "x": 200, "y": 10, "tool": 1},
               {"op": "hit", "x": 300, "y": 10, "tool": 1}]
    })");
    outcome o = post(nest, prog);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err,
              "warning: " + nest.string() +
                  ":6:16: sheet.size: no sheet size: the header's sheet line reads X0 Y0, "
                  "and no hit or path is checked against the sheet\n" +
                  prog.string() + ": 3 hits, 0 nibbled paths, 0 tool changes, estimated 0:01\n");
    // The program read alone, with X0 Y0 in its sheet line, must not report its three hits as off
    // the sheet.
    EXPECT_EQ(view({prog.string()}).err, "");
}

TEST_F(ViewCommand, VendraPostChecksTheProgramItWrites)
{
    fs::path nest = dir / "off.json", prog = dir / "off.nc";
    // At X1100 the punch of 5 starts at X1097.5, past the sheet's 1000. The table is 2500 long, so
    // the hit can be reached and it is the sheet alone that it misses.
    spit(nest, R"({
      "machine": {"variant": 14030, "table_size": [2500, 1250], "write_program_number": false},
      "sheet": {"size": [1000, 500]},
      "tools": [{"tool": 1, "shape": 0, "dims": [5, 0]}],
      "stations": [{"tool": 1, "station": 2}],
      "body": [{"op": "hit", "x": 100, "y": 10, "tool": 1}, {"op": "hit", "x": 1100, "y": 10, "tool": 1}]
    })");
    outcome o = post(nest, prog);
    EXPECT_EQ(o.status, 0);
    // Then what the program makes the machine do and how long it runs:
    // X 100 mm (0.2 s), X 1000 mm (0.6 + 1/6 s), two strokes.
    EXPECT_EQ(o.err,
              "warning: " + prog.string() +
                  ":2: body[1]: hit at X1100 Y10: its punch (T2, round D5) lies wholly off the sheet "
                  "(0 to 1000 by 0 to 500)\n" +
                  prog.string() + ": 2 hits, 0 nibbled paths, 0 tool changes, estimated 0:01\n");
    EXPECT_TRUE(fs::exists(prog));
    // --no-checks silences more than the warning: the line with the counts and the estimate is
    // gone as well.
    EXPECT_EQ(post(nest, prog, {"--no-checks"}).err, "");
    // The file from the earlier runs has to go first; otherwise its presence after the strict run
    // would say nothing about whether that run wrote it.
    fs::remove(prog);
    outcome strict = post(nest, prog, {"--strict"});
    // Under --strict vendra-post ends with 2 and words the finding as an error, where vendra-view
    // ends with 1 and keeps it a warning.
    EXPECT_EQ(strict.status, 2);
    EXPECT_NE(strict.err.find("error: " + prog.string() + ":2: body[1]: hit at X1100 Y10: its punch"),
              std::string::npos)
        << strict.err;
    EXPECT_FALSE(fs::exists(prog)) << "a refused program is not written";
}

}

namespace {

TEST_F(ViewCommand, AGridTypoAgainstItsNestIsRefusedBeforeItsHitsAreMade)
{
    // H3000 K3000 in place of H20 K10: nine million hits that no hit of the
    // job matches, refused at the block with the bound it passes.
    std::string text = slurp(example("grid_14020.nc"));
    const std::string grid = "N3 G73 X100 Y100 I10 J12 H20 K10 T4 F25";
    // Asserted first, so that a change in the example is reported as such and not as an exception
    // from replace().
    ASSERT_NE(text.find(grid), std::string::npos);
    text.replace(text.find(grid), grid.size(), "N3 G73 X100 Y100 I0.1 J0.1 H3000 K3000 T4 F25");
    fs::path typo = dir / "typo.nc";
    spit(typo, text);
    outcome o = view({typo.string(), "--nest", example("grid_14020.json")});
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.out, "");
    // 3000 by 3000 is 9000000 hits, against 20 by 10, or 200, in the example. The expected text
    // stops inside the bound's number, so the bound may be any that starts with the digits 1000.
    EXPECT_NE(o.err.find(typo.string() + ":4: too many hits in one block (9000000, more than 1000"), std::string::npos)
        << o.err;
    // The program posted from the nest still reads against it.
    EXPECT_EQ(view({example("grid_14020.nc"), "--nest", example("grid_14020.json")}).status, 0);
}

}
