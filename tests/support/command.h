// What the command tests share: a command run as a child with its standard
// streams caught, and the files it reads and leaves.
#ifndef VENDRA_TESTS_COMMAND_H
#define VENDRA_TESTS_COMMAND_H

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace support {

namespace fs = std::filesystem;

// A whole file's bytes ("" when it cannot be read), and a file made of bytes.
std::string slurp(const fs::path &p);
void spit(const fs::path &p, const std::string &text);

// A new folder under /tmp named from `prefix`; empty when none can be made.
fs::path make_temp_dir(const std::string &prefix);

// The names in a folder.
std::set<std::string> files_in(const fs::path &dir);

int count_lines(const std::string &s);

struct outcome {
    int status = -1;   // exit status, -1 when ended by a signal
    int signal = 0;
    std::string out, err;
};

// How a child is set up before it runs: its folder and standard streams.
struct child_setup {
    fs::path dir;   // where it runs
    fs::path capture;   // where its caught output and errors go
    int in = -1, out = -1, err = -1;   // -1: /dev/null for input, a capture file for the others
    int closed = -1;   // a standard stream given closed, or -1
    rlim_t file_size_limit = RLIM_INFINITY;
    rlim_t memory_limit = RLIM_INFINITY;   // of its address space
    std::vector<std::string> env;   // NAME=value each; an empty one is passed over
    std::vector<int> ignored_signals;   // ignored by it, as a caller may leave them
};

// argv[0] is the program's path.
pid_t start_child(const std::vector<std::string> &argv, const child_setup &s);
// Waits for it; what it wrote to the capture files.
outcome finish_child(pid_t pid, const fs::path &capture);
outcome run_child(const std::vector<std::string> &argv, const child_setup &s);

}

#endif
