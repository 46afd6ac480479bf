// Where vendra-post may write and what it leaves: never the nest itself,
// devices and FIFOs written directly, links kept, names near the limit, a
// broken pipe, signals while the program is under way, and a nest file read
// with a bound.
#include "tests/support/command_test.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using support::outcome;
using support::slurp;
using support::spit;

const char *const nest_text = R"({"tools": [{"tool": 3}], "stations": [{"tool": 3, "station": 5}],
  "body": [{"op": "hit", "x": 10, "y": 20, "tool": 3}]})";
const char *const program_text = "N1 HIT X10 Y20 T3\r\n%\r\n";
const char *const old_text = "OLD PROGRAM\r\n";

// How a child's standard streams are set up before it runs; its folder and
// capture are the test's.
using streams = support::child_setup;

struct Output : support::command_test {
    void SetUp() override
    {
        command_test::SetUp();
        if (!HasFatalFailure()) spit(dir / "nest.json", nest_text);
    }

    std::vector<std::string> fake(std::vector<std::string> args)
    {
        args.insert(args.begin(), VENDRA_POST);
        args.push_back("--plugin");
        args.push_back(VENDRA_FAKE_PLUGIN);
        return args;
    }

    pid_t start(const std::vector<std::string> &argv, streams s, const std::vector<std::string> &env = {})
    {
        s.dir = dir;
        s.capture = capture;
        s.env = env;
        return support::start_child(argv, s);
    }

    outcome finish(pid_t pid) { return support::finish_child(pid, capture); }

    outcome run(const std::vector<std::string> &argv, const streams &s = {}, const std::vector<std::string> &env = {})
    {
        return finish(start(argv, s, env));
    }

    std::set<std::string> files(const fs::path &where) { return support::files_in(where); }
    using command_test::files;
};

TEST_F(Output, NeverTheNestItself)
{
    fs::create_symlink("nest.json", dir / "link.json");
    fs::create_hard_link(dir / "nest.json", dir / "hard.json");
    for (const char *output : {"nest.json", "./nest.json", "link.json", "hard.json"}) {
        outcome r = run(fake({"nest.json", "-o", output}));
        EXPECT_EQ(r.status, 2) << output;
        EXPECT_EQ(r.err, std::string("error: the output ") + output + " is the nest file nest.json itself\n");
        EXPECT_EQ(slurp(dir / "nest.json"), nest_text) << output;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "link.json", "hard.json"}));
}

TEST_F(Output, FoldersAndOtherThingsThatAreNoOutput)
{
    fs::create_directory(dir / "folder.nc");
    spit(dir / "plain", "x");
    struct row {
        std::string output, says;
    };
    const row rows[] = {
        {"folder.nc", "error: cannot write folder.nc: it is a folder\n"},
        {"folder.nc/", "error: cannot write folder.nc/: it is a folder\n"},
        {"missing/out.nc", "error: cannot write missing/out.nc: the folder missing does not exist\n"},
        {"plain/out.nc", "error: cannot write plain/out.nc: plain is not a folder\n"},
        {"missing/", "error: cannot write missing/: it names a folder\n"},
    };
    for (const row &w : rows) {
        outcome r = run(fake({"nest.json", "-o", w.output}));
        EXPECT_EQ(r.status, 4) << w.output;
        EXPECT_EQ(r.err, w.says);
    }
    EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "folder.nc", "plain"}));
    EXPECT_TRUE(fs::is_empty(dir / "folder.nc"));
}

TEST_F(Output, CharacterDevicesAreWrittenNotReplaced)
{
    outcome r = run(fake({"nest.json", "-o", "/dev/null"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A device that takes nothing: the error, once, at the end.
    r = run(fake({"nest.json", "-o", "/dev/full"}));
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "error: cannot write /dev/full: No space left on device\n");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(Output, FifoGetsTheProgramAndStaysAFifo)
{
    ASSERT_EQ(mkfifo((dir / "machine").c_str(), 0600), 0);
    pid_t pid = start(fake({"nest.json", "-o", "machine"}), {});
    // Opening blocks until the command opens its end: it does so once the
    // program is complete.
    int fd = open((dir / "machine").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string got;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
        got.append(chunk, static_cast<std::size_t>(n));
    close(fd);
    outcome r = finish(pid);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(got, program_text);
    EXPECT_EQ(fs::status(dir / "machine").type(), fs::file_type::fifo);
    EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "machine"}));
}

TEST_F(Output, DevStdoutIntoAPipeIsThePipe)
{
    // /dev/stdout is a link to /proc/self/fd/1, which names no file for a
    // pipe: only opening it reaches the pipe.
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    streams s;
    s.out = ends[1];
    outcome r = run(fake({"nest.json", "-o", "/dev/stdout"}), s);
    close(ends[1]);
    char got[256];
    ssize_t n = read(ends[0], got, sizeof got);
    close(ends[0]);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), program_text);
    EXPECT_EQ(files(), std::set<std::string>{"nest.json"});
}

TEST_F(Output, LinkedOutputReplacesTheTargetAndKeepsTheLink)
{
    fs::create_directory(dir / "programs");
    spit(dir / "programs" / "panel.nc", old_text);
    fs::create_symlink("programs/panel.nc", dir / "panel.nc");
    fs::create_symlink("panel.nc", dir / "again.nc");   // a link to the link
    fs::create_symlink("programs/new.nc", dir / "dangling.nc");   // its target not there yet

    for (const char *output : {"panel.nc", "again.nc", "dangling.nc"}) {
        outcome r = run(fake({"nest.json", "-o", output}));
        EXPECT_EQ(r.status, 0) << output << r.err;
        EXPECT_TRUE(fs::is_symlink(dir / output)) << output;
        EXPECT_EQ(slurp(dir / output), program_text) << output;
    }
    EXPECT_EQ(fs::read_symlink(dir / "again.nc"), "panel.nc");
    EXPECT_EQ(files(dir / "programs"), (std::set<std::string>{"panel.nc", "new.nc"}));
    EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "programs", "panel.nc", "again.nc", "dangling.nc"}));

    // A stop leaves the target as it was, through the link too.
    spit(dir / "programs" / "panel.nc", old_text);
    spit(dir / "stop.json", R"({"sheet": {"name": "stop"}, "body": []})");
    outcome r = run(fake({"stop.json", "-o", "panel.nc"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp(dir / "programs" / "panel.nc"), old_text);
    EXPECT_EQ(files(dir / "programs"), (std::set<std::string>{"panel.nc", "new.nc"}));
}

TEST_F(Output, NamesUpToTheLimitOfTheFolder)
{
    long name_max = pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(name_max, 10);
    for (const char *temp : {"", "VENDRA_NAMED_TEMP_FILES=1"}) {
        for (long length : {name_max - 7, name_max - 1, name_max}) {
            std::string name(static_cast<std::size_t>(length - 3), 'p');
            name += ".nc";
            spit(dir / name, old_text);
            outcome r = run(fake({"nest.json", "-o", name}), {}, {temp});
            EXPECT_EQ(r.status, 0) << length << " " << temp << r.err;
            EXPECT_EQ(slurp(dir / name), program_text) << length;
            EXPECT_EQ(files(), (std::set<std::string>{"nest.json", name})) << length << " " << temp;
            fs::remove(dir / name);
        }
    }
}

TEST_F(Output, BrokenPipeAndFullFileAreWriteErrors)
{
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]);   // the reader went away, as `| head -c 10` does
    streams s;
    s.out = pipe_ends[1];
    outcome r = run(fake({"nest.json"}), s);
    close(pipe_ends[1]);
    EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal;
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "error: cannot write the program to standard output: Broken pipe\n");

    // Past the file size limit: SIGXFSZ does not end the command, and the
    // temporary file goes, in either form.
    streams small;
    small.file_size_limit = 8;
    for (const char *temp : {"", "VENDRA_NAMED_TEMP_FILES=1"}) {
        spit(dir / "out.nc", "OLD");
        int err[2];   // the limit holds for a capture file too
        ASSERT_EQ(pipe(err), 0);
        small.err = err[1];
        r = run(fake({"nest.json", "-o", "out.nc"}), small, {temp});
        close(err[1]);
        char said[256];
        ssize_t n = read(err[0], said, sizeof said);
        close(err[0]);
        EXPECT_EQ(r.signal, 0) << temp;
        EXPECT_EQ(r.status, 4) << temp;
        EXPECT_EQ(std::string(said, n > 0 ? static_cast<std::size_t>(n) : 0),
                  "error: cannot write out.nc: File too large\n")
            << temp;
        EXPECT_EQ(slurp(dir / "out.nc"), "OLD");
        EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "out.nc"})) << temp;
    }
}

struct signal_case {
    const char *name;
    int signal;
    bool named_temp;   // the named temporary file, as without unnamed ones
};

// SIGKILL cannot be caught: only an unnamed temporary file survives it.
const signal_case signal_cases[] = {
    {"TermUnnamed", SIGTERM, false}, {"KillUnnamed", SIGKILL, false}, {"IntUnnamed", SIGINT, false},
    {"TermNamed", SIGTERM, true},    {"IntNamed", SIGINT, true},      {"HupNamed", SIGHUP, true},
};

class Signal : public Output, public ::testing::WithParamInterface<signal_case> {
protected:
    // The size of the file that the command has open in the test's folder
    // other than the nest and the target: its temporary file, named or not.
    long long bytes_under_way(pid_t pid)
    {
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        const std::string in_dir = dir.string() + "/";
        long long size = -1;
        std::error_code failed;
        for (const fs::directory_entry &e : fs::directory_iterator(fds, failed)) {
            std::error_code unreadable;
            std::string target = fs::read_symlink(e.path(), unreadable).string();
            if (unreadable || target.rfind(in_dir, 0) != 0 || target == in_dir + "nest.json" ||
                target == in_dir + "out.nc")
                continue;
            struct stat st;
            if (stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) size = std::max<long long>(size, st.st_size);
        }
        return size;
    }
};

void PrintTo(const signal_case &c, std::ostream *os) { *os << c.name; }

TEST_P(Signal, WhileTheProgramIsUnderWayLeavesTheTargetAndNothingElse)
{
    const signal_case &c = GetParam();
    spit(dir / "nest.json", R"({"sheet": {"name": "wait"}, "body": []})");
    spit(dir / "out.nc", old_text);
    int in[2], err[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(err), 0);
    streams s;
    s.in = in[0];
    s.err = err[1];
    pid_t pid = start(fake({"nest.json", "-o", "out.nc"}), s, {c.named_temp ? "VENDRA_NAMED_TEMP_FILES=1" : ""});
    close(in[0]);
    close(err[1]);
    // The message comes once the program is written up to the halt.
    std::string said;
    char chunk[256];
    while (said.find("message: writing\n") == std::string::npos) {
        ssize_t n = read(err[0], chunk, sizeof chunk);
        if (n <= 0) break;
        said.append(chunk, static_cast<std::size_t>(n));
    }
    ASSERT_NE(said.find("message: writing\n"), std::string::npos) << said;
    if (c.named_temp) {
        EXPECT_EQ(files().size(), 3u) << "the named temporary file is there before the signal";
    }
    EXPECT_GT(bytes_under_way(pid), 0) << "the program is being written when the signal comes";
    kill(pid, c.signal);
    int status = 0;
    waitpid(pid, &status, 0);
    close(in[1]);
    close(err[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal) << "ends by the signal it was sent";
    EXPECT_EQ(slurp(dir / "out.nc"), old_text);
    EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "out.nc"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, Signal, ::testing::ValuesIn(signal_cases),
                         [](const ::testing::TestParamInfo<signal_case> &i) { return i.param.name; });

// Several nests, each in a run of its own: a signal that ends the command
// ends the runs under way, and SIGKILL too, so that none writes its program
// afterwards.
class BatchSignal : public Output, public ::testing::WithParamInterface<signal_case> {
protected:
    void SetUp() override
    {
        Output::SetUp();
        // Runs whose parent is gone come to this process, to be waited for.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    void TearDown() override
    {
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        Output::TearDown();
    }

    static std::vector<pid_t> children_of(pid_t pid)
    {
        std::string id = std::to_string(pid);
        std::ifstream list("/proc/" + id + "/task/" + id + "/children");
        std::vector<pid_t> out;
        for (pid_t child; list >> child;)
            out.push_back(child);
        return out;
    }

    // The size of the largest file that a process has open in `folder`.
    static long long open_bytes(pid_t pid, const fs::path &folder)
    {
        const std::string in_folder = folder.string() + "/";
        long long size = -1;
        std::error_code failed;
        for (const fs::directory_entry &e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", failed)) {
            std::error_code unreadable;
            if (fs::read_symlink(e.path(), unreadable).string().rfind(in_folder, 0) != 0 || unreadable) continue;
            struct stat st;
            if (stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) size = std::max<long long>(size, st.st_size);
        }
        return size;
    }

    // Whether the process is gone within a few seconds: ended and waited for
    // by its parent, or by this process once it came here.
    static bool ends_soon(pid_t pid)
    {
        for (int tries = 0; tries < 500; ++tries) {
            int status = 0;
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno == ECHILD && kill(pid, 0) != 0)) return true;
            usleep(10000);
        }
        return false;
    }
};

TEST_P(BatchSignal, EndsTheRunsUnderWay)
{
    const signal_case &c = GetParam();
    fs::create_directory(dir / "out");
    for (const char *nest : {"a.json", "b.json"})
        spit(dir / nest, R"({"sheet": {"name": "wait"}, "body": []})");
    // The runs halt, their programs half written, until their standard
    // input ends.
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    streams s;
    s.in = in[0];
    pid_t pid = start(fake({"a.json", "b.json", "--out-dir", "out", "-j", "2"}), s,
                      {c.named_temp ? "VENDRA_NAMED_TEMP_FILES=1" : ""});
    close(in[0]);
    std::vector<pid_t> runs;
    for (int tries = 0; tries < 1000; ++tries) {
        runs = children_of(pid);
        if (runs.size() == 2 && open_bytes(runs[0], dir / "out") > 0 && open_bytes(runs[1], dir / "out") > 0) break;
        usleep(10000);
    }
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_GT(open_bytes(runs[0], dir / "out"), 0) << "the runs are under way when the signal comes";
    ASSERT_GT(open_bytes(runs[1], dir / "out"), 0) << "the runs are under way when the signal comes";

    kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "ends by the signal it was sent";
    for (pid_t run : runs) {
        bool ended = ends_soon(run);
        EXPECT_TRUE(ended) << "run " << run << " goes on after the command ended";
        if (!ended) {
            kill(run, SIGKILL);
            waitpid(run, nullptr, 0);
        }
    }
    // Were a run still there, it would now write its program.
    close(in[1]);
    usleep(50000);
    EXPECT_EQ(files(dir / "out"), std::set<std::string>{});
}

const signal_case batch_signal_cases[] = {
    {"Term", SIGTERM, false}, {"Int", SIGINT, false},       {"Hup", SIGHUP, false},
    {"Kill", SIGKILL, false}, {"TermNamed", SIGTERM, true},
};

INSTANTIATE_TEST_SUITE_P(Signals, BatchSignal, ::testing::ValuesIn(batch_signal_cases),
                         [](const ::testing::TestParamInfo<signal_case> &i) { return i.param.name; });

TEST_F(Output, WhatAKilledRunLeftGoesAtTheNextRunAndNothingElse)
{
    // SIGKILL while the named temporary file holds the program: it stays.
    spit(dir / "wait.json", R"({"sheet": {"name": "wait"}, "body": []})");
    spit(dir / "out.nc", old_text);
    int in[2], err[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(err), 0);
    streams s;
    s.in = in[0];
    s.err = err[1];
    pid_t pid = start(fake({"wait.json", "-o", "out.nc"}), s, {"VENDRA_NAMED_TEMP_FILES=1"});
    close(in[0]);
    close(err[1]);
    std::string said;
    char chunk[256];
    for (ssize_t n;
         said.find("message: writing\n") == std::string::npos && (n = read(err[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, static_cast<std::size_t>(n));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(in[1]);
    close(err[0]);
    std::set<std::string> left = files();
    ASSERT_EQ(left.size(), 4u) << "the killed run's temporary file";
    for (const char *ours : {"nest.json", "wait.json", "out.nc"})
        left.erase(ours);
    const std::string leftover = *left.begin();
    EXPECT_EQ(leftover.rfind("out.nc.vendra-", 0), 0u) << leftover;

    // Files of other forms, another target's, and one that a running
    // command holds stay; the leftover goes when out.nc is written next.
    const std::vector<std::string> kept = {"out.nc.vendra-abc12", "out.nc.bak", "out.nc.vendra-abc1234",
                                           "other.nc.vendra-abcdef", "out.nc.vendra-locked"};
    for (const std::string &name : kept)
        spit(dir / name, "KEEP");
    int held = open((dir / "out.nc.vendra-locked").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    for (const char *temp : {"", "VENDRA_NAMED_TEMP_FILES=1"}) {
        spit(dir / leftover, "LEFT");
        outcome r = run(fake({"nest.json", "-o", "out.nc"}), {}, {temp});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(slurp(dir / "out.nc"), program_text);
        std::set<std::string> want = {"nest.json", "wait.json", "out.nc"};
        want.insert(kept.begin(), kept.end());
        EXPECT_EQ(files(), want) << temp;
    }
    close(held);
}

TEST_F(Output, NestFileIsReadWithABound)
{
    // Devices and a file past the bound are refused; the file without
    // being read (it is sparse: reading it would take a while).
    {
        std::ofstream big(dir / "big.json", std::ios::binary);
    }
    fs::resize_file(dir / "big.json", (std::uintmax_t(256) << 20) + 1);
    for (const char *input : {"/dev/zero", "/dev/urandom", "big.json"}) {
        outcome r = run(fake({input, "-o", "out.nc"}));
        EXPECT_EQ(r.status, 2) << input;
        EXPECT_EQ(r.err, std::string("error: cannot read ") + input + ": larger than 256 MiB, the most that is read\n");
    }
    // A folder given as the nest.
    outcome r = run(fake({".", "-o", "out.nc"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "error: cannot read .: Is a directory\n");
    EXPECT_EQ(files(), (std::set<std::string>{"nest.json", "big.json"}));
}

}
