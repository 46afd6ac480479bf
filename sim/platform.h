// Everything that differs between Linux and Windows: loading the plug-in,
// finding the program's own folder, reading a nest with a bound and writing
// a program whole or not at all.
#ifndef VENDRA_SIM_PLATFORM_H
#define VENDRA_SIM_PLATFORM_H

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// The plug-in beside the running program (libvendra.so / vendra.dll).
std::string default_plugin_path();

// The running program itself, for running it again.
std::string self_path();

// Opens a shared library with every symbol bound now; null and a reason on failure.
void *open_library(const std::string &path, std::string &error);
void *find_function(void *library, const char *name);

// Whole file in binary mode, at most `limit` bytes: a longer file, a device
// or an endless pipe is refused once the bound is passed, never read past it.
bool read_file(const std::string &path, std::string &bytes, std::string &error,
               std::size_t limit);

// Whether two paths name one existing file (links and hard links followed).
bool same_file(const std::string &a, const std::string &b);

// A program on its way out, written whole or not at all:
//   open, then write any number of chunks, then commit (or abort).
// - A file, new or existing: the chunks go to a temporary file in the same
//   folder (unnamed where the file system allows), which replaces the file in
//   one rename on commit; the folder is synced after it. Through a symbolic
//   link the link's target is replaced and the link stays.
// - Standard output ("-"), a character device or a FIFO: written directly,
//   never replaced, and only on commit, so that a stop writes nothing there.
// - A folder, a missing folder or any other kind of file: open refuses it.
// Abort (or destruction without commit) leaves the target as it was and no
// file of its own behind, also on SIGINT, SIGTERM, SIGHUP, SIGPIPE or SIGXFSZ
// (broken pipes and full files become write errors).
class output {
public:
    output();
    ~output();
    output(const output &) = delete;
    output &operator=(const output &) = delete;

    bool open(const std::string &path, std::string &error);
    // Sticky: after the first failure every write answers false and commit
    // reports it.
    bool write(const char *data, std::size_t size);
    bool write(const std::string &bytes) { return write(bytes.data(), bytes.size()); }
    bool commit(std::string &error);
    void abort();

    struct state;

private:
    std::unique_ptr<state> s_;
};

// open, write, commit in one.
bool replace_file(const std::string &path, const std::string &bytes, std::string &error);

// Standard output without any line-end translation.
void binary_stdout();

}

#endif
