// Everything that differs between Linux and Windows: loading the plug-in,
// finding the program's own folder, reading a nest with a bound and writing
// a program whole or not at all.
#ifndef VENDRA_PLATFORM_PLATFORM_H
#define VENDRA_PLATFORM_PLATFORM_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vendra::platform {

// The plug-in beside the running program (libvendra.so / vendra.dll).
std::string default_plugin_path();

// The running program itself, for running it again.
std::string self_path();

// Opens a shared library with every symbol bound now; null and a reason on failure.
void *open_library(const std::string &path, std::string &error);
void *find_function(void *library, const char *name);
// The file version in a library's version resource ("1.0.0.0"); empty
// where it has none (every Linux library).
std::string library_version(void *library);

// Whole file in binary mode, at most `limit` bytes: a longer file, a device
// or an endless pipe is refused once the bound is passed, never read past it.
bool read_file(const std::string &path, std::string &bytes, std::string &error, std::size_t limit);

// Whether the path names a regular file (a link to one too): one that can
// be read more than once, from its start each time.
bool is_regular_file(const std::string &path);

// A regular file read through one buffer of `window` bytes, so that no more
// of it is held at once: `each` gets it piece by piece, every piece whole
// lines (ended by LF) but the file's last and the parts of a line longer
// than the window. The size is checked against `limit` before anything is
// read, and the bytes as they come (a file that grows is refused at the
// bound too). False with `error` when it cannot be read or is too large;
// false with `error` empty when `each` answered false.
bool read_in_pieces(const std::string &path, std::size_t limit, std::size_t window,
                    const std::function<bool(std::string_view)> &each, std::string &error);

// Whether two paths name one existing file (links and hard links followed).
bool same_file(const std::string &a, const std::string &b);

// Whether the path names a folder (a link to one too).
bool is_folder(const std::string &path);

// The files of `folder` (not of its subfolders) whose names end in
// `suffix`, its letters in either case, as paths through the folder, sorted
// by name. False with `error` when the folder cannot be read.
bool files_in(const std::string &folder, const std::string &suffix, std::vector<std::string> &paths,
              std::string &error);

// A program on its way out, written whole or not at all:
//   open, then write any number of chunks, then commit (or abort).
// - A file, new or existing: the chunks go to a temporary file in the same
//   folder (unnamed where the file system allows), which replaces the file in
//   one rename on commit (a new file gets its name at once); the folder is
//   synced after it. Through a symbolic link the link's target is replaced
//   and the link stays. Open removes what a killed run left of the file
//   (FILE.vendra-xxxxxx that no running command holds).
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

// Another program run with its standard error caught in an unnamed file
// of its own, so that the caller can show each one's lines together.
struct process {
    long long id = 0;
    long long errors = -1;   // file descriptor or handle
};

// The runs end with this process however it ends (SIGKILL too): each one
// watches a pipe that only this process holds open (on Windows: a job that
// kills them when it closes, and this process's handle that they wait on).
// A run of this program calls end_with_parent once at its start for that.
bool start_process(const std::vector<std::string> &args, process &p, std::string &error);
void end_with_parent();

// Before the first run starts: SIGCHLD back to its default (a caller that
// ignored it would have the system reap the runs and their statuses lost),
// and SIGINT, SIGTERM and SIGHUP forwarded to every run under way, where the
// caller did not ignore them. signal_received is the first that came (0:
// none); no run starts once one came. end_by_signal ends this process as
// that signal would have.
void forward_signals_to_children();
int signal_received();
[[noreturn]] void end_by_signal(int sig);

// Waits until one of `running` ends: its index; its exit status, or -1 and
// the signal that ended it; and what it wrote on standard error.
std::size_t wait_any(const std::vector<process> &running, int &status, int &signal, std::string &errors);

// open, write, commit in one.
bool replace_file(const std::string &path, const std::string &bytes, std::string &error);

// Standard output without any line-end translation.
void binary_stdout();

// Standard output and error without it: a command's text is the same bytes
// on Windows as on Linux, lines ended by LF.
void binary_standard_streams();

// Standard input, output and error given closed (`>&-`) are held by a file
// that takes no writes, so that no file the command opens gets their numbers:
// a program written to a closed standard output then fails as a write error,
// and no message can land in a file that happens to get number 2.
void hold_standard_streams();

}

#endif
