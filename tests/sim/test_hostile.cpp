// vendra-post and the built plug-in against input made to hurt: texts that
// would start a line of the program, NUL bytes and wide encodings, a tiny
// nest that would run for hours, keys and file names that would break or
// take over the terminal, nests named like options, a reader that goes
// away, closed standard streams, too little memory, very many tools and
// subroutines, a long program off the sheet, and signals while a long
// program is written. Each gives its one-line refusal or a sound program,
// and leaves nothing else behind.
//
// Devices and endless inputs as the nest, a nest file past the bound, names
// at the folder's limit and a full file are tried in test_output.cpp.
#include "tests/support/command_test.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using support::outcome;
using support::slurp;
using support::spit;

// One sheet, one tool, one hit; the header is written (variant 14030 with a
// program number), so that the name and the material reach the program.
std::string nest(const std::string &name = "\"PLATE\"", const std::string &material = "\"DC01\"",
                 const std::string &more_sheet = "")
{
    return "{\"machine\": {\"variant\": 14030, \"program_number\": 7}, \"sheet\": {\"name\": " + name +
        ", \"material\": " + material + more_sheet +
        ", \"size\": [600, 300], \"thickness\": 1.5, \"clamps\": [150, 450]},"
        " \"tools\": [{\"tool\": 1, \"shape\": 0, \"dims\": [10, 0]}],"
        " \"stations\": [{\"tool\": 1, \"station\": 1, \"h_length\": 30, \"descriptor\": \"F\"}],"
        " \"turret\": [{\"station\": 1, \"s\": 1}],"
        " \"body\": [{\"op\": \"hit\", \"x\": 25, \"y\": 25, \"tool\": 1}]}";
}

// "LINE:COLUMN" of the first `what` in a text.
std::string place(const std::string &text, const std::string &what)
{
    std::size_t at = text.find(what);
    int line = 1, column = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        column = text[i] == '\n' ? 1 : column + 1;
        line += text[i] == '\n';
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// ASCII text in a wider encoding, with or without its byte order mark.
std::string widened(const std::string &ascii, int width, bool big_endian, bool mark)
{
    std::string out;
    auto unit = [&](unsigned code) {
        for (int k = 0; k < width; ++k) {
            int shift = 8 * (big_endian ? width - 1 - k : k);
            out += static_cast<char>((code >> shift) & 0xff);
        }
    };
    if (mark) unit(0xfeff);
    for (char c : ascii)
        unit(static_cast<unsigned char>(c));
    return out;
}

// A grid at 30 degrees: the plug-in refuses it and the host would punch it
// hit by hit.
std::string refused_grid_nest(int count1, int count2, const std::string &sheet = "{}")
{
    return "{\"machine\": {\"variant\": 14020, \"max_blocks\": 2147483647},\n \"sheet\": " + sheet +
        ",\n"
        " \"tools\": [{\"tool\": 1, \"shape\": 0, \"dims\": [5, 0]}],\n"
        " \"stations\": [{\"tool\": 1, \"station\": 1, \"h_length\": 30, \"descriptor\": \"F\"}],\n"
        " \"turret\": [{\"station\": 1, \"s\": 1}],\n"
        " \"body\": [{\"op\": \"grid\", \"x\": 10, \"y\": 10, \"dir1\": 30, \"dir2\": 120,"
        " \"count1\": " +
        std::to_string(count1) + ", \"pitch1\": 6, \"count2\": " + std::to_string(count2) +
        ", \"pitch2\": 6, \"tool\": 1}]}";
}

const char *const bad_name = "bad\nname\x1b[2J.json";   // a line break and "clear the screen"

struct Hostile : support::command_test {
    // vendra-post with the plug-in beside it.
    pid_t start(const std::vector<std::string> &args, const support::child_setup &s)
    {
        std::vector<std::string> argv = {VENDRA_POST};
        argv.insert(argv.end(), args.begin(), args.end());
        return support::start_child(argv, s);
    }
    pid_t start(const std::vector<std::string> &args) { return start(args, setup()); }
    outcome finish(pid_t pid) { return support::finish_child(pid, capture); }
    outcome run(const std::vector<std::string> &args) { return finish(start(args)); }
};

// What standard error must be, whatever the input: short lines, each ended,
// with no control byte that a terminal would act on.
void expect_tame(const std::string &err, const std::string &label)
{
    EXPECT_LT(err.size(), 16384u) << label;
    EXPECT_TRUE(err.empty() || err.back() == '\n') << label;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < err.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(err[i]);
        if (c == '\n') {
            EXPECT_LE(i - line_start, 600u) << label << ": a line of " << i - line_start << " bytes";
            line_start = i + 1;
        } else {
            EXPECT_FALSE(c < 0x20 || c == 0x7f) << label << ": control byte " << int(c) << " at " << i;
        }
    }
}

struct hostile_case {
    const char *name;
    std::function<std::string()> text;   // the nest file's bytes
    const char *file;   // its name
    int status;
    std::function<std::string(const std::string &text)> err;   // standard error, exactly
};

const hostile_case hostile_cases[] = {
    // Texts that would write lines of their own into the program's header.
    {"NameWithLineEnds", [] { return nest("\"AB\\r\\nM30\\r\\n%\""); }, "nest.json", 2,
     [](const std::string &t) {
         return "error: nest.json:" + place(t, "\"AB") + ": sheet.name: text holds a line break (CR or LF)\n";
     }},
    {"MaterialWithLineEnds", [] { return nest("\"PLATE\"", "\"C\\r\\nG28\""); }, "nest.json", 2,
     [](const std::string &t) {
         return "error: nest.json:" + place(t, "\"C\\r") + ": sheet.material: text holds a line break (CR or LF)\n";
     }},
    {"MaterialWithAnEscapeSequence", [] { return nest("\"PLATE\"", "\"DC01\\u001b[2J\""); }, "nest.json", 2,
     [](const std::string &t) {
         return "error: nest.json:" + place(t, "\"DC01") + ": sheet.material: text holds a control character (\\x1b)\n";
     }},
    // A pass-through block is a line of the program as well.
    {"PassThroughTextWithAnEscapeSequence",
     [] {
         std::string t = nest();
         return t.insert(t.rfind("]}"), ", {\"op\": \"nc\", \"text\": \"M08\\u001b[2J\"}");
     },
     "nest.json", 2,
     [](const std::string &t) {
         return "error: nest.json:" + place(t, "\"M08") + ": body[1].text: text holds a control character (\\x1b)\n";
     }},
    // The whole file is the JSON.
    {"NulAfterAWholeNest", [] { return nest() + "\n" + std::string(1, '\0') + "this is not JSON {{{"; }, "nest.json", 2,
     [](const std::string &) { return "error: nest.json:2:1: the file holds a NUL byte; a nest file is JSON text\n"; }},
    {"NulInsideTheName",
     [] {
         std::string t = nest("\"PL\"");
         return t.insert(t.find("PL") + 2, 1, '\0');
     },
     "nest.json", 2,
     [](const std::string &t) {
         return "error: nest.json:" + place(t, std::string(1, '\0')) +
             ": the file holds a NUL byte; a nest file is JSON text\n";
     }},
    {"NulBeforeTheNest", [] { return std::string(1, '\0') + nest(); }, "nest.json", 2,
     [](const std::string &) { return "error: nest.json:1:1: the file holds a NUL byte; a nest file is JSON text\n"; }},
    {"Utf16WithItsMark", [] { return widened(nest(), 2, false, true); }, "nest.json", 2,
     [](const std::string &) {
         return "error: nest.json:1:1: the file is UTF-16LE text; a nest file is UTF-8 (save it as UTF-8)\n";
     }},
    {"Utf16BigEndianWithoutAMark", [] { return widened(nest(), 2, true, false); }, "nest.json", 2,
     [](const std::string &) {
         return "error: nest.json:1:1: the file is UTF-16BE text; a nest file is UTF-8 (save it as UTF-8)\n";
     }},
    {"Utf32WithoutAMark", [] { return widened(nest(), 4, false, false); }, "nest.json", 2,
     [](const std::string &) {
         return "error: nest.json:1:1: the file is UTF-32LE text; a nest file is UTF-8 (save it as UTF-8)\n";
     }},
    // A few hundred bytes that would run for hours, refused before the run.
    {"RefusedGridOfTenThousandSquared", [] { return refused_grid_nest(10000, 10000); }, "nest.json", 2,
     [](const std::string &t) {
         return "error: nest.json:" + place(t, "{\"op\": \"grid\"") +
             ": body[0]: a grid of 10000 x 10000 makes 100000000 hits, more than the 10000000 "
             "that a nest may make\n";
     }},
    // Keys that would break the line, clear the screen or fill it.
    {"KeyWithALineBreak", [] { return nest("\"PLATE\"", "\"DC01\"", ", \"na\\nme\": 1"); }, "nest.json", 2,
     [](const std::string &t) {
         return "error: nest.json:" + place(t, "\"na\\n") + ": sheet.na\\nme: unknown key (did you mean \"name\"?)\n";
     }},
    {"KeyWithAnEscapeSequence", [] { return nest("\"PLATE\"", "\"DC01\"", ", \"\\u001b[2J\": 1"); }, "nest.json", 2,
     [](const std::string &t) {
         return "error: nest.json:" + place(t, "\"\\u001b") + ": sheet.\\x1b[2J: unknown key\n";
     }},
    {"KeyOfAMegabyte", [] { return nest("\"PLATE\"", "\"DC01\"", ", \"" + std::string(1 << 20, 'k') + "\": 1"); },
     "nest.json", 2,
     [](const std::string &t) {
         std::string line = "error: nest.json:" + place(t, "\"kkk") + ": sheet." + std::string(1 << 20, 'k');
         return line.substr(0, 512 - 3) + "...\n";
     }},
    {"KeyThatIsNoUtf8", [] { return nest("\"PLATE\"", "\"DC01\"", ", \"\xff\x1b\": 1"); }, "nest.json", 2,
     [](const std::string &t) {
         return "error: nest.json:" + place(t, "\xff") +
             ": broken JSON: syntax error while parsing object key - invalid string: ill-formed "
             "UTF-8 byte; last read: '\"\\xff'; expected string literal\n";
     }},
    // A nest file whose own name would break the line.
    {"FileNameWithALineBreak", [] { return "{\"body\": [" + std::string(1, '\0') + "]}"; }, bad_name, 2,
     [](const std::string &) {
         return "error: bad\\nname\\x1b[2J.json:1:11: the file holds a NUL byte; a nest file is JSON text\n";
     }},
};

void PrintTo(const hostile_case &c, std::ostream *os) { *os << c.name; }

class HostileNest : public Hostile, public ::testing::WithParamInterface<hostile_case> {};

TEST_P(HostileNest, GetsItsOneLineRefusalAndLeavesTheOutputAsItWas)
{
    const hostile_case &c = GetParam();
    std::string text = c.text();
    spit(dir / c.file, text);
    spit(dir / "out.nc", "OLD\r\n");
    outcome r = run({c.file, "-o", "out.nc"});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err(text));
    expect_tame(r.err, c.name);
    EXPECT_EQ(slurp(dir / "out.nc"), "OLD\r\n");
    EXPECT_EQ(files(), (std::set<std::string>{c.file, "out.nc"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileNest, ::testing::ValuesIn(hostile_cases),
                         [](const ::testing::TestParamInfo<hostile_case> &i) { return i.param.name; });

TEST_F(Hostile, DoubleQuoteInTheMaterialIsWarnedAndStaysOnItsLine)
{
    std::string text = nest("\"PLATE\"", "\"DC01 \\\"1.5\\\"\"");
    spit(dir / "nest.json", text);
    outcome r = run({"nest.json", "-o", "out.nc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "warning: nest.json:" + place(text, "\"DC01") +
                  ": sheet.material: the material holds a double quote, which closes the text "
                  "early on its header line\n"
                  "out.nc: 1 hit, 0 nibbled paths, 0 tool changes, estimated 0:00\n");
    std::string program = slurp(dir / "out.nc");
    EXPECT_NE(program.find("\r\nOM\"DC01 \"1.5\"\"\r\n"), std::string::npos) << program;
}

TEST_F(Hostile, NamesOfFilesThatAreNotThereStayOnOneLine)
{
    spit(dir / "nest.json", nest());
    const std::string missing_folder = std::string("no\nfolder\x1b[2J") + "/out.nc";
    struct row {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const row rows[] = {
        {{bad_name}, 2, "error: cannot read bad\\nname\\x1b[2J.json: No such file or directory\n"},
        {{"nest.json", "-o", missing_folder},
         4,
         "error: cannot write no\\nfolder\\x1b[2J/out.nc: the folder no\\nfolder\\x1b[2J does not exist\n"},
        // Pictures that would overwrite each other or the nest.
        {{"nest.json", "-o", "out.nc", "--plot", "pic\n\x1b[2J.html", "--svg", "pic\n\x1b[2J.html"},
         2,
         "error: --plot and --svg both name pic\\n\\x1b[2J.html\n"},
        {{"nest.json", "-o", "out\x1b[2J.nc", "--svg", "out\x1b[2J.nc"},
         2,
         "error: the picture out\\x1b[2J.nc would overwrite out\\x1b[2J.nc\n"},
    };
    for (const row &w : rows) {
        outcome r = run(w.args);
        EXPECT_EQ(r.status, w.status) << w.says;
        EXPECT_EQ(r.err, w.says);
        expect_tame(r.err, w.says);
    }
    EXPECT_EQ(files(), std::set<std::string>{"nest.json"});
}

TEST_F(Hostile, NestsNamedLikeOptionsStayNestsInEachOwnRun)
{
    spit(dir / "--stop-on-message.json", refused_grid_nest(2, 2));
    spit(dir / "-o.json", nest());
    fs::create_directory(dir / "out");
    outcome r = run({"--out-dir", "out", "-j", "2", "--", "--stop-on-message.json", "-o.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Each run's line of its program, led by its nest's name.
    std::istringstream said(r.err);
    std::string first, second, more;
    std::getline(said, first);
    std::getline(said, second);
    EXPECT_EQ(first.rfind("--stop-on-message.json: out/--stop-on-message.nc: 4 hits, 0 nibbled paths, ", 0), 0u)
        << r.err;
    EXPECT_EQ(second.rfind("-o.json: out/-o.nc: 1 hit, 0 nibbled paths, ", 0), 0u) << r.err;
    EXPECT_FALSE(std::getline(said, more)) << r.err;
    for (const char *name : {"--stop-on-message", "-o"}) {
        outcome alone = run({"-o", "alone.nc", "--", std::string(name) + ".json"});
        EXPECT_EQ(alone.status, 0) << name << alone.err;
        EXPECT_EQ(slurp(dir / "out" / (std::string(name) + ".nc")), slurp(dir / "alone.nc")) << name;
    }
}

TEST_F(Hostile, ClosedStandardStreamsTakeNothingOfTheProgram)
{
    spit(dir / "nest.json", nest("\"PLATE\"", "\"DC01 \\\"1.5\\\"\""));   // brings a warning
    outcome normal = run({"nest.json", "-o", "normal.nc"});
    ASSERT_EQ(normal.status, 0) << normal.err;
    ASSERT_NE(normal.err, "");

    // Standard output closed: a write error, not a program gone without a word.
    support::child_setup s = setup();
    s.closed = 1;
    outcome r = finish(start({"nest.json"}, s));
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("error: cannot write the program to standard output: Bad file descriptor\n"),
              std::string::npos)
        << r.err;

    // Standard error closed: the program is the program, and the warning
    // meant for standard error is not in it.
    s.closed = 2;
    r = finish(start({"nest.json", "-o", "out.nc"}, s));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp(dir / "out.nc"), slurp(dir / "normal.nc"));
    EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "normal.nc", "out.nc"}));
}

#if defined(__SANITIZE_ADDRESS__)
#define VENDRA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VENDRA_UNDER_ASAN 1
#endif
#endif

TEST_F(Hostile, NestThatNeedsMoreMemoryThanThereIsCannotBeRead)
{
#ifdef VENDRA_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's own reservations do not fit under a memory limit";
#endif
    // Room for the command and a real nest, not for 256 MiB of zeros.
    support::child_setup s = setup();
    s.memory_limit = rlim_t(300) << 20;
    outcome r = finish(start({"/dev/zero", "-o", "out.nc"}, s));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "error: cannot read /dev/zero: out of memory\n");
    EXPECT_TRUE(files().empty());
}

TEST_F(Hostile, ReaderThatGoesAwayAfterTenBytesIsAWriteError)
{
    // Longer than a pipe holds, so that the command is still writing when
    // the reader goes, as `| head -c 10` does.
    spit(dir / "nest.json", refused_grid_nest(100, 100));
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);   // the command holds no reading end of its own
    support::child_setup s = setup();
    s.out = ends[1];
    pid_t pid = start({"nest.json"}, s);
    close(ends[1]);
    char first[10];
    std::size_t got = 0;
    while (got < sizeof first) {
        ssize_t n = read(ends[0], first + got, sizeof first - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(ends[0]);
    outcome r = finish(pid);
    EXPECT_EQ(std::string(first, got).substr(0, 3), "N1 ");
    EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal;
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "error: cannot write the program to standard output: Broken pipe\n");
}

// A program far longer than the command holds in memory reaches standard
// output whole and in order.
TEST_F(Hostile, LongProgramOnStandardOutputIsTheOneInAFile)
{
    spit(dir / "nest.json", refused_grid_nest(170, 1000));   // about 5 MB of program
    outcome to_file = run({"nest.json", "-o", "out.nc"});
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    outcome to_stdout = run({"nest.json"});
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    std::string program = slurp(dir / "out.nc");
    EXPECT_GT(program.size(), std::size_t(9) << 19);
    EXPECT_TRUE(program == to_stdout.out) << "standard output differs from the file";
    EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "out.nc"}));
}

// Every hit of a long program off the sheet: the read-back checks tell the
// first ones and count the rest.
TEST_F(Hostile, ChecksOfTheProgramTellTheFirstOfAKindAndCountTheRest)
{
    spit(dir / "nest.json", refused_grid_nest(100, 100, "{\"size\": [1, 1]}"));
    outcome r = run({"nest.json", "-o", "out.nc"});
    EXPECT_EQ(r.status, 0) << r.err;
    expect_tame(r.err, "checks");
    std::vector<std::string> lines;
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 22u) << r.err;
    EXPECT_EQ(lines[0],
              "warning: out.nc:3: body[0]: hit at X10 Y10: its punch (T1, round D5) lies wholly off the "
              "sheet (0 to 1 by 0 to 1)");
    EXPECT_EQ(lines[20], "warning: out.nc: and 9980 more of the kind outside-sheet");
    EXPECT_EQ(lines[21].rfind("out.nc: 10000 hits, 0 nibbled paths, 0 tool changes, estimated ", 0), 0u);
}

// Tool i is round, i / 100 mm across: each its own size, none larger than a
// sheet.
std::string dims_of(int i)
{
    std::string d = std::to_string(i / 100) + "." + std::to_string(100 + i % 100).substr(1);
    while (d.back() == '0')
        d.pop_back();
    if (d.back() == '.') d.pop_back();
    return d;
}

// Tools and subroutines by the ten thousand: every call names the blocks of
// its own subroutine and every station the dimensions of its own tool,
// wherever they stand in the lists.
TEST_F(Hostile, ManyToolsAndSubroutinesEachFoundAsItself)
{
    const int tools = 10000, subroutines = 20000, stations = 16;
    std::string t = "{\"machine\": {\"variant\": 14030, \"program_number\": 1, \"max_blocks\": 2147483647},\n"
                    " \"sheet\": {\"size\": [2000, 1000], \"thickness\": 1},\n \"tools\": [";
    for (int i = 1; i <= tools; ++i)
        t += (i > 1 ? ", " : "") + ("{\"tool\": " + std::to_string(i) + ", \"dims\": [" + dims_of(i) + ", 0]}");
    // The stations hold the last tools of the list, station s the tool tools - s + 1.
    t += "],\n \"stations\": [";
    for (int s = 1; s <= stations; ++s)
        t += (s > 1 ? ", " : "") +
            ("{\"tool\": " + std::to_string(tools - s + 1) + ", \"station\": " + std::to_string(s) +
             ", \"h_length\": 30, \"descriptor\": \"F\"}");
    t += "],\n \"turret\": [";
    for (int s = 1; s <= stations; ++s)
        t += (s > 1 ? ", " : "") + ("{\"station\": " + std::to_string(s) + ", \"s\": 1}");
    // Called last first; subroutine k hits at its own point.
    t += "],\n \"body\": [";
    for (int k = subroutines; k >= 1; --k)
        t += (k < subroutines ? ", " : "") +
            ("{\"op\": \"sub_call\", \"tool\": " + std::to_string(tools) +
             ", \"x\": 100, \"y\": 100, \"sub\": " + std::to_string(k) + "}");
    t += "],\n \"subroutines\": [";
    for (int k = 1; k <= subroutines; ++k)
        t += (k > 1 ? ", " : "") +
            ("{\"id\": " + std::to_string(k) + ", \"body\": [{\"op\": \"hit\", \"x\": " + std::to_string(k % 1000) +
             ", \"y\": " + std::to_string(k / 1000) + ", \"tool\": " + std::to_string(tools - k % stations) + "}]}");
    t += "]}";
    spit(dir / "nest.json", t);

    outcome r = run({"nest.json", "-o", "out.nc"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("out.nc: 20000 hits, 0 nibbled paths, ", 0), 0u) << r.err;
    EXPECT_EQ(support::count_lines(r.err), 1);
    std::string program = slurp(dir / "out.nc");

    // Block number -> its line.
    std::vector<std::string> lines;
    std::vector<std::size_t> line_of_block;
    std::istringstream in(program);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        if (line.size() > 1 && line[0] == 'N') {
            std::size_t n = std::stoul(line.substr(1));
            if (line_of_block.size() <= n) line_of_block.resize(n + 1, 0);
            line_of_block[n] = lines.size() - 1;
        }
    }
    for (int s : {1, 2, stations / 2, stations}) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "T%03d S1 K1 F1 A%s ", s, dims_of(tools - s + 1).c_str());
        EXPECT_NE(program.find(std::string("\n") + expected), std::string::npos) << expected;
    }
    // The calls, in the order of the body: the first calls the last subroutine.
    int k = subroutines, checked = 0;
    for (const std::string &line : lines) {
        std::size_t v = line.find(" V");
        if (line.find(" G83 ") == std::string::npos || v == std::string::npos) continue;
        if (k == subroutines || k == subroutines / 2 || k == 1 || k % 997 == 0) {
            std::size_t block = std::stoul(line.substr(v + 2));
            ASSERT_LT(block, line_of_block.size()) << line;
            const std::string &sub_line = lines[line_of_block[block]];
            std::string hit = " X" + std::to_string(k % 1000) + " Y" + std::to_string(k / 1000) + " ";
            // The first block of a subroutine may be its tool's; its hit is there or next.
            const std::string &next = lines[line_of_block[block] + 1];
            EXPECT_TRUE(sub_line.find(hit) != std::string::npos || next.find(hit) != std::string::npos)
                << "subroutine " << k << ": " << line << " -> " << sub_line;
            ++checked;
        }
        --k;
    }
    EXPECT_EQ(k, 0) << "one call per subroutine";
    EXPECT_GE(checked, 4);
}

// A long program from the built plug-in, written to a temporary file by the
// real pass, is ended by a signal once 256 KiB of it are there: the target
// stays as it was and nothing else is left in the folder.
struct signal_case {
    const char *name;
    int signal;
    bool named_temp;   // as on a file system without unnamed files
};

const signal_case signal_cases[] = {
    {"TermUnnamed", SIGTERM, false},
    {"KillUnnamed", SIGKILL, false},
    {"TermNamed", SIGTERM, true},
};

void PrintTo(const signal_case &c, std::ostream *os) { *os << c.name; }

class SignalWhileWriting : public Hostile, public ::testing::WithParamInterface<signal_case> {};

// Bytes in the command's temporary file so far: the named one in the folder,
// or the unnamed one through the command's open files.
long long temp_bytes(pid_t pid, const fs::path &dir, bool named)
{
    long long most = -1;
    if (named) {
        for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            struct stat st;
            if (name != "nest.json" && name != "out.nc" && stat(e.path().c_str(), &st) == 0)
                most = std::max<long long>(most, st.st_size);
        }
        return most;
    }
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *d = opendir(fds.c_str());
    if (!d) return most;
    while (dirent *e = readdir(d)) {
        std::string fd = fds + "/" + e->d_name;
        char target[4096];
        ssize_t n = readlink(fd.c_str(), target, sizeof target - 1);
        struct stat st;
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind(dir.string() + "/", 0) == 0 &&
            stat(fd.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            most = std::max<long long>(most, st.st_size);
    }
    closedir(d);
    return most;
}

TEST_P(SignalWhileWriting, LeavesTheTargetAsItWasAndNothingElse)
{
    const signal_case &c = GetParam();
    spit(dir / "nest.json", refused_grid_nest(400, 500));   // about 5 MB of program
    spit(dir / "out.nc", "OLD\r\n");
    support::child_setup s = setup();
    if (c.named_temp) s.env.push_back("VENDRA_NAMED_TEMP_FILES=1");
    pid_t pid = start({"nest.json", "-o", "out.nc"}, s);
    long long seen = -1;
    int status = 0;
    bool ended = false;
    while (seen < (256 << 10)) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        seen = temp_bytes(pid, dir, c.named_temp);
        usleep(500);
    }
    ASSERT_FALSE(ended) << "the program was done before 256 KiB of it were seen";
    kill(pid, c.signal);
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal) << "ends by the signal it was sent";
    EXPECT_EQ(slurp(dir / "out.nc"), "OLD\r\n");
    EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "out.nc"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileWriting, ::testing::ValuesIn(signal_cases),
                         [](const ::testing::TestParamInfo<signal_case> &i) { return i.param.name; });

}
