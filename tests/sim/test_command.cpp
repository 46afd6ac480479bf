// vendra-post as a user runs it: exit statuses, one-line errors, and an
// output file that is written whole or not at all.
#include "sim/host.h"
#include "tests/support/command_test.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace vendra;

namespace fs = std::filesystem;

namespace {

using support::count_lines;
using support::outcome;
using support::slurp;
using support::spit;

const char *const program_nest = R"({
  "machine": {"variant": 14030, "block_step": 10, "write_program_number": false},
  "sheet": {"name": "plain"},
  "tools": [{"tool": 3}], "stations": [{"tool": 3, "station": 5}],
  "body": [
    {"op": "hit", "x": 10, "y": 20, "tool": 3},
    {"op": "move", "x": 100, "y": 200},
    {"op": "nc", "text": "M08"},
    {"op": "sub_call", "tool": 3, "x": 1, "y": 2, "sub": 7}
  ],
  "subroutines": [{"id": 7, "body": [{"op": "hit", "x": 1, "y": 1, "tool": 3}]}]
})";

// What the stand-in plug-in writes for program_nest.
const char *const program_text =
    "N10 HIT X10 Y20 T3\r\nN20 G01 X100 Y200\r\nN30 M08\r\nN40 CALL V50 W50\r\nN50 HIT X1 Y1 T3\r\n%\r\n";

std::string scenario_nest(const std::string &name)
{
    // The name tells the stand-in plug-in what to do; no header is written.
    return "{\"machine\": {\"write_program_number\": false}, \"sheet\": {\"name\": \"" + name + "\"}, \"body\": []}";
}

struct Command : support::command_test {
    // Runs a program in `dir` with its output and errors caught.
    outcome run_program(const std::string &program, std::vector<std::string> args)
    {
        args.insert(args.begin(), program);
        return support::run_child(args, setup());
    }

    outcome run(const std::vector<std::string> &args) { return run_program(VENDRA_POST, args); }

    outcome run_fake(std::vector<std::string> args, support::child_setup s = {})
    {
        args.insert(args.begin(), VENDRA_POST);
        args.push_back("--plugin");
        args.push_back(VENDRA_FAKE_PLUGIN);
        s.dir = dir;
        s.capture = capture;
        return support::run_child(args, s);
    }
};

struct refused_nest {
    const char *name;
    std::string text;
    std::string lines;   // what standard error holds
};

std::string stops(int n)
{
    std::string body;
    for (int i = 0; i < n; ++i)
        body += std::string(i ? ",\n" : "") + "{\"op\": \"stop\", \"speed\": 1}";
    return "{\"body\": [\n" + body + "]}";
}

std::string stop_lines(int n)
{
    std::string lines;
    for (int i = 0; i < n; ++i)
        lines +=
            "error: nest.json:" + std::to_string(i + 2) + ":16: body[" + std::to_string(i) + "].speed: unknown key\n";
    return lines;
}

const refused_nest refused_nests[] = {
    {"TypoInAKey", "{\"machine\": {\"blok_step\": 5}, \"body\": []}",
     "error: nest.json:1:14: machine.blok_step: unknown key (did you mean \"block_step\"?)\n"},
    {"StringWhereANumberBelongs",
     "{\"tools\": [{\"tool\": 3}], \"stations\": [{\"tool\": 3, \"station\": 1}],\n"
     " \"body\": [{\"op\": \"hit\", \"x\": 1, \"y\": \"2\", \"tool\": 3}]}",
     "error: nest.json:2:38: body[0].y: expected a number, found the string \"2\"\n"},
    {"ToolThatNoStationHolds",
     "{\"tools\": [{\"tool\": 3}, {\"tool\": 4}], \"stations\": [{\"tool\": 3, \"station\": 1}],\n"
     " \"body\": [\n  {\"op\": \"hit\", \"x\": 1, \"y\": 2, \"tool\": 4}]}",
     "error: nest.json:3:41: body[0].tool: no station holds tool 4\n"},
    {"BrokenJson", "{\"body\": [\n  {\"op\": \"stop\"}\n}",
     "error: nest.json:3:1: broken JSON: syntax error while parsing array - unexpected '}'; "
     "expected ']'\n"},
    {"ThreeRefusalsInFileOrder",
     "{\"machine\": {\"units\": \"cm\"},\n \"body\": [{\"op\": \"hti\"},\n  {\"op\": \"move\", \"x\": 1, \"y\": true}]}",
     "error: nest.json:1:23: machine.units: expected \"mm\" or \"inch\", found the string \"cm\"\n"
     "error: nest.json:2:18: body[0].op: unknown op \"hti\" (did you mean \"hit\"?)\n"
     "error: nest.json:3:31: body[1].y: expected a number, found true\n"},
    {"TwentyShownThenTheCountOfTheRest", stops(23), stop_lines(20) + "error: nest.json: and 3 more\n"},
};

class Refusal : public Command, public ::testing::WithParamInterface<refused_nest> {};

void PrintTo(const refused_nest &c, std::ostream *os) { *os << c.name; }

TEST_P(Refusal, LinesExitTwoAndNoOutputFile)
{
    spit(dir / "nest.json", GetParam().text);
    outcome r = run({"nest.json", "-o", "out.nc"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, GetParam().lines);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(files(), std::set<std::string>{"nest.json"});
}

TEST_P(Refusal, ExistingOutputFileStaysAsItWas)
{
    spit(dir / "nest.json", GetParam().text);
    spit(dir / "out.nc", "OLD PROGRAM\r\n");
    outcome r = run({"nest.json", "-o", "out.nc"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(slurp(dir / "out.nc"), "OLD PROGRAM\r\n");
    EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "out.nc"}));
}

INSTANTIATE_TEST_SUITE_P(Nests, Refusal, ::testing::ValuesIn(refused_nests),
                         [](const ::testing::TestParamInfo<refused_nest> &i) { return i.param.name; });

struct stopped_run {
    const char *name;
    const char *scenario;
    bool stop_on_message;
    const char *err;
};

const stopped_run stopped_runs[] = {
    {"StopOnMessage", "message", true,
     "message: Tool change needed\nstopped: a message was answered with stop (--stop-on-message)\n"},
    {"BlockThatDoesNotFit", "overflow", false, "error: block 1 does not fit in the block buffer\n"},
    {"PlugInStops", "stop", false, "stopped: the plug-in ended the run early (pp_main returned 1)\n"},
};

class Stop : public Command, public ::testing::WithParamInterface<stopped_run> {};

void PrintTo(const stopped_run &c, std::ostream *os) { *os << c.name; }

TEST_P(Stop, ExitOneWithTheReasonAndNoOutput)
{
    const stopped_run &c = GetParam();
    spit(dir / "nest.json", scenario_nest(c.scenario));
    spit(dir / "out.nc", "OLD PROGRAM\r\n");
    std::vector<std::string> args = {"nest.json", "-o", "out.nc"};
    if (c.stop_on_message) args.push_back("--stop-on-message");
    outcome r = run_fake(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(slurp(dir / "out.nc"), "OLD PROGRAM\r\n");
    EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "out.nc"}));

    // To standard output: nothing at all.
    r = run_fake(args.size() > 3 ? std::vector<std::string>{"nest.json", "--stop-on-message"}
                                 : std::vector<std::string>{"nest.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Runs, Stop, ::testing::ValuesIn(stopped_runs),
                         [](const ::testing::TestParamInfo<stopped_run> &i) { return i.param.name; });

TEST_F(Command, MessageWithoutTheOptionGoesOn)
{
    spit(dir / "nest.json", scenario_nest("message"));
    outcome r = run_fake({"nest.json", "-o", "out.nc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "message: Tool change needed\nout.nc: 0 hits, 0 nibbled paths, 0 tool changes, estimated 0:00\n");
    EXPECT_EQ(slurp(dir / "out.nc"), "%\r\n");
}

TEST_F(Command, ProgramIsWrittenWholeWithCrLfToAFileOrStandardOutput)
{
    spit(dir / "nest.json", program_nest);
    spit(dir / "out.nc",
         "OLD PROGRAM, LONGER THAN THE NEW ONE WILL BE ........................"
         "...................................................................\r\n");
    mode_t mask = umask(022);
    umask(mask);
    outcome r = run_fake({"nest.json", "-o", "out.nc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "out.nc: 0 hits, 0 nibbled paths, 0 tool changes, estimated 0:00\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(dir / "out.nc"), program_text);
    EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "out.nc"})) << "no temporary file left";
    struct stat st;
    ASSERT_EQ(stat((dir / "out.nc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "the permissions of an ordinary new file";

    r = run_fake({"nest.json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, program_text);
}

TEST_F(Command, OutputOptionInEveryForm)
{
    spit(dir / "nest.json", program_nest);
    const std::vector<std::vector<std::string>> forms = {
        {"-o", "out.nc"},
        {"-oout.nc"},
        {"--output", "out.nc"},
        {"--output=out.nc"},
    };
    for (const std::vector<std::string> &form : forms) {
        std::vector<std::string> args = {"nest.json"};
        args.insert(args.end(), form.begin(), form.end());
        outcome r = run_fake(args);
        EXPECT_EQ(r.status, 0) << form.front() << r.err;
        EXPECT_EQ(r.out, "") << form.front();
        EXPECT_EQ(slurp(dir / "out.nc"), program_text) << form.front();
        fs::remove(dir / "out.nc");
    }
    // "-" is standard output, in any form.
    for (const char *dash : {"-o-", "--output=-"}) {
        outcome r = run_fake({"nest.json", dash});
        EXPECT_EQ(r.status, 0) << dash;
        EXPECT_EQ(r.out, program_text) << dash;
        EXPECT_EQ(files(), std::set<std::string>{"nest.json"}) << dash;
    }
}

TEST_F(Command, HelpAndVersion)
{
    outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char *says : {"-o,--output FILE", "--plugin LIBRARY", "--stop-on-message", "--trace", "--version",
                             "Exit status:", "  4  the program was complete"})
        EXPECT_NE(r.out.find(says), std::string::npos) << says << " missing from\n" << r.out;

    r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(std::string("vendra-post ") + VENDRA_VERSION + " (commit ", 0), 0u) << r.out;
    EXPECT_EQ(count_lines(r.out), 1) << r.out;

    // The trace names the version too.
    spit(dir / "nest.json", "{\"body\": []}");
    r = run_fake({"nest.json", "--trace"});
    EXPECT_EQ(r.err.rfind(std::string("trace: vendra-post ") + VENDRA_VERSION + " (commit ", 0), 0u) << r.err;
}

TEST_F(Command, TraceShowsEachElementWithItsBlocks)
{
    spit(dir / "nest.json", program_nest);
    outcome r = run_fake({"nest.json", "--trace"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, program_text) << "the trace goes to standard error only";
    EXPECT_NE(r.err.find("trace: dummy pass: body[0] hit x 10 y 20 tool 3\n"
                         "trace:   (dropped) N10 HIT X10 Y20 T3\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("trace: real pass: body[1] move x 100 y 200\n"
                         "trace:   N20 G01 X100 Y200\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("trace: real pass: subroutines[0].body[0] hit"), std::string::npos);
    EXPECT_NE(r.err.find("trace: pp_auto_processing_status()\n"), std::string::npos);
}

TEST_F(Command, PlugInThatCannotBeLoadedExitsThree)
{
    spit(dir / "nest.json", "{\"body\": []}");
    spit(dir / "not-a-library.so", "text\n");
    struct row {
        std::string plugin;
        std::string says;
    };
    const row rows[] = {
        {"missing.so", "error: cannot load the plug-in missing.so: "},
        {"not-a-library.so", "error: cannot load the plug-in not-a-library.so: "},
        {VENDRA_NO_ENTRY, std::string("error: the plug-in ") + VENDRA_NO_ENTRY + " lacks post_dll_set_pp_vars\n"},
    };
    for (const row &w : rows) {
        outcome r = run({"nest.json", "-o", "out.nc", "--plugin", w.plugin});
        EXPECT_EQ(r.status, 3) << w.plugin;
        EXPECT_EQ(r.err.rfind(w.says, 0), 0u) << r.err;
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_EQ(files().count("out.nc"), 0u);
    }
}

TEST_F(Command, DefaultPlugInIsTheOneBesideTheCommand)
{
    // A copy of the command in a folder of its own finds no plug-in there...
    fs::copy_file(VENDRA_POST, dir / "vendra-post");
    spit(dir / "nest.json", program_nest);
    outcome r = run_program((dir / "vendra-post").string(), {"nest.json"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err.rfind("error: cannot load the plug-in " + (dir / "libvendra.so").string() + ": ", 0), 0u) << r.err;

    // ...and loads the one put beside it, wherever it is run from.
    fs::copy_file(VENDRA_FAKE_PLUGIN, dir / "libvendra.so");
    r = run_program((dir / "vendra-post").string(), {(dir / "nest.json").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, program_text);
}

TEST_F(Command, LongProgramStreamedIntoItsFileIsTheOneOnStandardOutput)
{
    // Far more than one chunk of the host's program buffer.
    std::string body;
    for (int i = 0; i < 6000; ++i)
        body += std::string(i ? ", " : "") + "{\"op\": \"hit\", \"x\": " + std::to_string(i % 997) +
            ".25, \"y\": " + std::to_string(i % 13) + ", \"tool\": 3}";
    spit(dir / "nest.json",
         "{\"machine\": {\"max_blocks\": 100000}, \"tools\": [{\"tool\": 3}],"
         " \"stations\": [{\"tool\": 3, \"station\": 1}], \"body\": [" +
             body + "]}");
    outcome to_file = run({"nest.json", "-o", "out.nc"});
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    outcome to_stdout = run({"nest.json"});
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    std::string program = slurp(dir / "out.nc");
    EXPECT_GT(program.size(), 2 * sim::PROGRAM_CHUNK);
    EXPECT_EQ(program, to_stdout.out);
    EXPECT_EQ(program.compare(program.size() - 3, 3, "%\r\n"), 0);
    EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "out.nc"}));
}

TEST_F(Command, BuiltPlugInLoadsByDefault)
{
    spit(dir / "nest.json", "{\"body\": []}");
    outcome r = run({"nest.json", "-o", "out.nc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "out.nc: 0 hits, 0 nibbled paths, 0 tool changes, estimated 0:00\n");
    EXPECT_EQ(files().count("out.nc"), 1u);
}

TEST_F(Command, BuiltPlugInStopsAtItsBlockLimitMessage)
{
    spit(dir / "nest.json", R"({"machine": {"max_blocks": 1},
        "tools": [{"tool": 3}], "stations": [{"tool": 3, "station": 1}],
        "body": [{"op": "hit", "x": 1, "y": 1, "tool": 3}, {"op": "hit", "x": 2, "y": 2, "tool": 3},
                 {"op": "hit", "x": 3, "y": 3, "tool": 3}]})");
    outcome r = run({"nest.json", "-o", "out.nc", "--stop-on-message"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("message: body[1] hit, tool 3, station 1: Block number exceeds 1.\n", 0), 0u) << r.err;
    const std::string last = "stopped: a message was answered with stop (--stop-on-message)\n";
    ASSERT_GE(r.err.size(), last.size());
    EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last);
    EXPECT_EQ(files(), std::set<std::string>{"nest.json"});

    r = run({"nest.json", "-o", "out.nc"});
    EXPECT_EQ(r.status, 0) << "without the option every message is answered with go on";
    EXPECT_EQ(files().count("out.nc"), 1u);
}

TEST_F(Command, BadCommandLinesAndUnreadableNests)
{
    struct row {
        std::vector<std::string> args;
        std::string says;
    };
    const row rows[] = {
        {{}, "error: no nest file given\n"},
        {{"nest.json", "--fast"}, "error: unknown option --fast\n"},
        {{"nest.json", "-o"}, "error: -o needs a value\n"},
        {{"a.json", "b.json"}, "error: several nest files need --out-dir (also given: b.json)\n"},
        {{"a.json", "--out-dir", ".", "-o", "x.nc"}, "error: -o and --out-dir exclude each other\n"},
        {{"a.json", "b.json", "--out-dir", ".", "-j", "0"}, "error: --jobs: Value 0 not in range 1 to 256\n"},
        {{"a/x.json", "b/x.json", "--out-dir", "."}, "error: a/x.json and b/x.json would both write ./x.nc\n"},
        {{"absent.json"}, "error: cannot read absent.json: No such file or directory\n"},
        // A typo gets the option it most likely means; an option without
        // the one it works with says which; a program is named as one.
        {{"nest.json", "--plto", "x.html"}, "error: unknown option --plto (did you mean --plot?)\n"},
        {{"nest.json", "--stirct"}, "error: unknown option --stirct (did you mean --strict?)\n"},
        {{"nest.json", "-strict"}, "error: unknown option -strict (did you mean --strict?)\n"},
        {{"nest.json", "--out-dri=x"}, "error: unknown option --out-dri=x (did you mean --out-dir?)\n"},
        {{"nest.json", "-j", "4"},
         "error: -j works only with --out-dir (it runs that many nests at once, each posted to DIR/NAME.nc)\n"},
        {{"nest.json", "--jobs=4"},
         "error: --jobs works only with --out-dir (it runs that many nests at once, each posted to DIR/NAME.nc)\n"},
        {{"part.nc"}, "error: part.nc is an NC program, not a nest (JSON): vendra-view part.nc reads it back\n"},
        {{"part.nc", "a.json", "--out-dir", "."},
         "part.nc: error: part.nc is an NC program, not a nest (JSON): vendra-view part.nc reads it back\n"},
    };
    spit(dir / "part.nc", "O1201\r\nN1 G02 X25 Y25 T1 F60\r\n%\r\n");
    spit(dir / "a.json", program_nest);
    for (const row &w : rows) {
        outcome r = run(w.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), w.says);
    }
}

TEST_F(Command, OutputThatCannotBeWrittenLeavesNothingBehind)
{
    spit(dir / "nest.json", program_nest);
    outcome r = run_fake({"nest.json", "-o", "no-such-folder/out.nc"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "error: cannot write no-such-folder/out.nc: the folder no-such-folder does not exist\n");

    fs::create_directory(dir / "taken.nc");
    r = run_fake({"nest.json", "-o", "taken.nc"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "taken.nc"}));
}

}

namespace {

struct batch_case {
    const char *jobs;
    // Started by a caller that ignores SIGCHLD: the system would reap the
    // runs before their statuses are seen.
    bool sigchld_ignored = false;
};

class Batch : public Command, public ::testing::WithParamInterface<batch_case> {};

void PrintTo(const batch_case &c, std::ostream *os)
{
    *os << "-j " << c.jobs << (c.sigchld_ignored ? ", SIGCHLD ignored" : "");
}

TEST_P(Batch, EachNestOnItsOwnAndTheWorstStatus)
{
    fs::create_directory(dir / "out");
    spit(dir / "first.json", program_nest);
    spit(dir / "refused.json", "{\"body\": [}");
    spit(dir / "stop.json", scenario_nest("stop"));
    spit(dir / "last.json", program_nest);
    spit(dir / "out" / "stop.nc", "OLD PROGRAM\r\n");
    support::child_setup s;
    if (GetParam().sigchld_ignored) s.ignored_signals = {SIGCHLD};
    outcome r = run_fake(
        {"first.json", "refused.json", "stop.json", "last.json", "--out-dir", "out", "-j", GetParam().jobs}, s);
    EXPECT_EQ(r.status, 2) << "the worst of 0, 2, 1 and 0";
    EXPECT_EQ(r.out, "");
    // Each nest's lines under its name, in the order of the nests.
    EXPECT_EQ(r.err,
              "first.json: out/first.nc: 0 hits, 0 nibbled paths, 0 tool changes, estimated 0:00\n"
              "refused.json: error: refused.json:1:11: broken JSON: syntax error while parsing value - "
              "unexpected '}'; expected '[', '{', or a literal\n"
              "stop.json: stopped: the plug-in ended the run early (pp_main returned 1)\n"
              "last.json: out/last.nc: 0 hits, 0 nibbled paths, 0 tool changes, estimated 0:00\n");
    EXPECT_EQ(slurp(dir / "out" / "first.nc"), program_text);
    EXPECT_EQ(slurp(dir / "out" / "last.nc"), program_text);
    EXPECT_EQ(slurp(dir / "out" / "stop.nc"), "OLD PROGRAM\r\n");
    std::set<std::string> written;
    for (const fs::directory_entry &e : fs::directory_iterator(dir / "out"))
        written.insert(e.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"first.nc", "last.nc", "stop.nc"}));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, Batch, ::testing::Values(batch_case{"1"}, batch_case{"3"}, batch_case{"1", true}, batch_case{"3", true}),
    [](const ::testing::TestParamInfo<batch_case> &i) {
        return std::string("Jobs") + i.param.jobs + (i.param.sigchld_ignored ? "SigchldIgnored" : "");
    });

TEST_F(Command, BatchOfExamplesThroughTheBuiltPlugInGivesEachProgramAsAlone)
{
    // The plug-in's state from one nest must not reach the next.
    std::vector<std::string> args;
    std::vector<fs::path> examples;
    for (const fs::directory_entry &e : fs::directory_iterator(fs::path(VENDRA_SOURCE_DIR) / "examples"))
        if (e.path().extension() == ".json") examples.push_back(e.path());
    ASSERT_GE(examples.size(), 2u);
    for (const fs::path &e : examples)
        args.push_back(e.string());
    args.insert(args.end(), {"--out-dir", dir.string(), "--jobs=2"});
    outcome r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const fs::path &e : examples) {
        fs::path program = e;
        program.replace_extension(".nc");
        EXPECT_EQ(slurp(dir / program.filename()), slurp(program)) << program;
    }

    r = run({examples.front().string(), "--out-dir", "missing"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "error: cannot write to missing: the folder does not exist\n");
}

}
