#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#endif

namespace vendra::platform {

namespace {

// Up to this much of a program bound for standard output or a device is held
// in memory; the rest waits in an unnamed temporary file.
const std::size_t HELD_IN_MEMORY = std::size_t(4) << 20;

std::string size_text(std::size_t bytes)
{
    const std::size_t mib = std::size_t(1) << 20;
    return bytes % mib == 0 ? std::to_string(bytes / mib) + " MiB" : std::to_string(bytes) + " bytes";
}

// A temporary file beside NAME is NAME.vendra-XXXXXX, six letters or digits
// at random; when that would pass the folder's limit on a name, NAME is cut
// so that it is no longer than NAME itself. A leftover of a run that ended
// without removing it is told by this form.
const char TEMP_MARK[] = ".vendra-";
const std::size_t TEMP_LETTERS = 6;
const std::size_t TEMP_SUFFIX = sizeof TEMP_MARK - 1 + TEMP_LETTERS;

std::string temp_stem(const std::string &name, std::size_t name_max)
{
    if (name.size() + TEMP_SUFFIX <= name_max) return name;
    return name.substr(0, name.size() > TEMP_SUFFIX ? name.size() - TEMP_SUFFIX : 0);
}

std::string temp_name(const std::string &name, std::size_t name_max)
{
    static std::uint64_t seed = 0;
    if (seed == 0) {
        seed = static_cast<std::uint64_t>(std::time(nullptr)) * 0x9e3779b97f4a7c15u ^
            reinterpret_cast<std::uintptr_t>(&seed);
#ifndef _WIN32
        seed ^= static_cast<std::uint64_t>(getpid()) << 32;
#else
        seed ^= static_cast<std::uint64_t>(GetCurrentProcessId()) << 32;
#endif
        seed |= 1;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix = TEMP_MARK;
    for (std::size_t i = 0; i < TEMP_LETTERS; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        suffix += letters[seed % (sizeof letters - 1)];
    }
    return temp_stem(name, name_max) + suffix;
}

// Whether `entry` is a name that temp_name gives for `name`.
bool is_temp_name(const std::string &entry, const std::string &name, std::size_t name_max)
{
    std::string stem = temp_stem(name, name_max);
    std::size_t mark = sizeof TEMP_MARK - 1;
    if (entry.size() != stem.size() + TEMP_SUFFIX || entry.compare(0, stem.size(), stem) != 0 ||
        entry.compare(stem.size(), mark, TEMP_MARK) != 0)
        return false;
    for (std::size_t i = stem.size() + mark; i < entry.size(); ++i) {
        char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

void split_path(const std::string &path, std::string &folder, std::string &name)
{
    std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

}

bool same_file(const std::string &a, const std::string &b)
{
    std::error_code ignored;
    return std::filesystem::equivalent(a, b, ignored);
}

bool is_folder(const std::string &path)
{
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

bool files_in(const std::string &folder, const std::string &suffix, std::vector<std::string> &paths, std::string &error)
{
    paths.clear();
    std::error_code failed;
    std::filesystem::directory_iterator it(folder, failed), end;
    std::vector<std::pair<std::string, std::string>> found;   // (name, path)
    for (; !failed && it != end; it.increment(failed)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) continue;
        std::string name = it->path().filename().string();
        if (name.size() < suffix.size()) continue;
        bool ends = true;
        for (std::size_t i = 0; i < suffix.size(); ++i)
            ends = ends &&
                std::tolower(static_cast<unsigned char>(name[name.size() - suffix.size() + i])) ==
                    std::tolower(static_cast<unsigned char>(suffix[i]));
        if (ends) found.emplace_back(name, (std::filesystem::path(folder) / it->path().filename()).string());
    }
    if (failed) {
        error = failed.message();
        return false;
    }
    std::sort(found.begin(), found.end());
    for (auto &f : found)
        paths.push_back(std::move(f.second));
    return true;
}

bool read_file(const std::string &path, std::string &bytes, std::string &error, std::size_t limit)
{
    bytes.clear();
    std::error_code failed;
    if (std::filesystem::is_regular_file(path, failed)) {
        std::uintmax_t size = std::filesystem::file_size(path, failed);
        if (!failed && size > limit) {
            error = "larger than " + size_text(limit) + ", the most that is read";
            return false;
        }
        if (!failed) bytes.reserve(static_cast<std::size_t>(size));
    }
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    char chunk[65536];
    bool ok = true;
    for (;;) {
        // One byte past the bound tells a file at the bound from a longer one.
        std::size_t want = sizeof chunk;
        if (limit + 1 - bytes.size() < want) want = limit + 1 - bytes.size();
        std::size_t n = std::fread(chunk, 1, want, f);
        bytes.append(chunk, n);
        if (bytes.size() > limit) {
            error = "larger than " + size_text(limit) + ", the most that is read";
            ok = false;
            break;
        }
        if (n < want) {
            if (std::ferror(f)) {
                error = std::strerror(errno);
                ok = false;
            }
            break;
        }
    }
    std::fclose(f);
    if (!ok) bytes.clear();
    return ok;
}

bool is_regular_file(const std::string &path)
{
    std::error_code failed;
    return std::filesystem::is_regular_file(path, failed);
}

bool read_in_pieces(const std::string &path, std::size_t limit, std::size_t window,
                    const std::function<bool(std::string_view)> &each, std::string &error)
{
    error.clear();
    std::error_code failed;
    std::uintmax_t size = std::filesystem::file_size(path, failed);
    if (!failed && size > limit) {
        error = "larger than " + size_text(limit) + ", the most that is read";
        return false;
    }
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    std::unique_ptr<char[]> buffer(new char[window]);
    std::size_t held = 0, total = 0;
    bool ok = true;
    for (bool end = false; ok && !end;) {
        // One byte past the bound tells a file at the bound from a longer one.
        std::size_t want = std::min(window - held, limit + 1 - total);
        std::size_t n = std::fread(buffer.get() + held, 1, want, f);
        end = n < want;
        total += n;
        held += n;
        if (total > limit) {
            error = "larger than " + size_text(limit) + ", the most that is read";
            ok = false;
        } else if (end && std::ferror(f)) {
            error = std::strerror(errno);
            ok = false;
        }
        if (!ok || held == 0) break;
        // The piece ends after its last LF; the rest begins the next one.
        std::size_t cut = held;
        if (!end) {
            std::size_t last = std::string_view(buffer.get(), held).rfind('\n');
            if (last != std::string_view::npos) cut = last + 1;
        }
        ok = each(std::string_view(buffer.get(), cut));
        std::memmove(buffer.get(), buffer.get() + cut, held - cut);
        held -= cut;
    }
    std::fclose(f);
    return ok;
}

bool replace_file(const std::string &path, const std::string &bytes, std::string &error)
{
    output out;
    if (!out.open(path, error)) return false;
    out.write(bytes);
    return out.commit(error);
}

#ifdef _WIN32

std::string self_path()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, n < MAX_PATH ? n : 0);
}

std::string default_plugin_path()
{
    std::string self = self_path();
    std::size_t slash = self.find_last_of("\\/");
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "\\vendra.dll";
}

static std::string last_error_text()
{
    char text[512];
    DWORD code = GetLastError();
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s.empty() ? "error " + std::to_string(code) : s;
}

void *open_library(const std::string &path, std::string &error)
{
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) error = last_error_text();
    return reinterpret_cast<void *>(module);
}

void *find_function(void *library, const char *name)
{
    FARPROC f = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    void *p;
    std::memcpy(&p, &f, sizeof p);
    return p;
}

std::string library_version(void *library)
{
    HMODULE module = reinterpret_cast<HMODULE>(library);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));   // RT_VERSION
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const unsigned char *data = loaded ? static_cast<const unsigned char *>(LockResource(loaded)) : nullptr;
    DWORD size = found ? SizeofResource(module, found) : 0;
    // The fixed part starts with its signature, 0xFEEF04BD, then the
    // structure version, then the file version's high and low words.
    for (DWORD at = 0; data && at + 16 <= size; at += 4) {
        std::uint32_t word[4];
        std::memcpy(word, data + at, sizeof word);
        if (word[0] == 0xFEEF04BDu)
            return std::to_string(word[2] >> 16) + "." + std::to_string(word[2] & 0xffff) + "." +
                std::to_string(word[3] >> 16) + "." + std::to_string(word[3] & 0xffff);
    }
    return "";
}

struct output::state {
    enum kind_t { closed, file, direct } kind = closed;
    std::string target;   // a file or a device; "-" for standard output
    std::string temp;   // the temporary file while it exists
    int fd = -1;
    std::string held;   // what a direct target gets on commit
    std::string error;   // the first failure, sticky
};

output::output() : s_(new state) {}
output::~output() { abort(); }

bool output::open(const std::string &path, std::string &error)
{
    abort();
    *s_ = state();
    s_->target = path;
    if (path == "-") {
        s_->kind = state::direct;
        return true;
    }
    // A device (NUL, COM1, a pipe) is written directly, never replaced.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD type = GetFileType(h);
        CloseHandle(h);
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
            s_->kind = state::direct;
            return true;
        }
    }
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "it is a folder";
        return false;
    }
    std::string folder, name;
    split_path(path, folder, name);
    if (name.empty()) {
        error = "it names a folder";
        return false;
    }
    DWORD folder_attributes = GetFileAttributesA(folder.c_str());
    if (folder_attributes == INVALID_FILE_ATTRIBUTES) {
        error = "the folder " + folder + " does not exist";
        return false;
    }
    if (!(folder_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = folder + " is not a folder";
        return false;
    }
    std::string prefix = path.substr(0, path.size() - name.size());
    // What a run that was killed left of this file: a file that a running
    // command still has open cannot be deleted, and stays.
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA((prefix + temp_stem(name, 255) + TEMP_MARK + "*").c_str(), &found);
    if (listing != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && is_temp_name(found.cFileName, name, 255))
                DeleteFileA((prefix + found.cFileName).c_str());
        } while (FindNextFileA(listing, &found));
        FindClose(listing);
    }
    for (int attempt = 0; attempt < 100 && s_->fd < 0; ++attempt) {
        s_->temp = prefix + temp_name(name, 255);
        s_->fd = _open(s_->temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (s_->fd < 0 && errno != EEXIST) break;
    }
    if (s_->fd < 0) {
        error = std::strerror(errno);
        s_->temp.clear();
        return false;
    }
    s_->kind = state::file;
    return true;
}

bool output::write(const char *data, std::size_t size)
{
    if (!s_->error.empty() || s_->kind == state::closed) return false;
    if (s_->kind == state::direct) {
        s_->held.append(data, size);
        return true;
    }
    std::size_t done = 0;
    while (done < size) {
        unsigned chunk = size - done > 1u << 20 ? 1u << 20 : static_cast<unsigned>(size - done);
        int n = _write(s_->fd, data + done, chunk);
        if (n <= 0) {
            s_->error = std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool output::commit(std::string &error)
{
    bool ok = s_->error.empty() && s_->kind != state::closed;
    if (ok && s_->kind == state::direct) {
        if (s_->target == "-") {
            binary_stdout();
            ok =
                std::fwrite(s_->held.data(), 1, s_->held.size(), stdout) == s_->held.size() && std::fflush(stdout) == 0;
            if (!ok) s_->error = std::strerror(errno);
        } else {
            HANDLE h = CreateFileA(s_->target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
            DWORD done = 0;
            ok = h != INVALID_HANDLE_VALUE;
            for (std::size_t at = 0; ok && at < s_->held.size(); at += done) {
                DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(s_->held.size() - at, 1u << 20));
                ok = WriteFile(h, s_->held.data() + at, chunk, &done, nullptr) && done > 0;
            }
            if (!ok) s_->error = last_error_text();
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
        s_->kind = state::closed;
    } else if (ok) {
        int fd = s_->fd;
        s_->fd = -1;
        if (_close(fd) != 0) {
            s_->error = std::strerror(errno);
            ok = false;
        } else if (!MoveFileExA(s_->temp.c_str(), s_->target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            s_->error = last_error_text();
            ok = false;
        } else {
            s_->temp.clear();
            s_->kind = state::closed;
        }
    }
    if (!ok) {
        error = s_->error.empty() ? "nothing to write" : s_->error;
        abort();
    }
    return ok;
}

void output::abort()
{
    if (s_->fd >= 0) _close(s_->fd);
    s_->fd = -1;
    if (!s_->temp.empty()) _unlink(s_->temp.c_str());
    s_->temp.clear();
    s_->held.clear();
    s_->kind = state::closed;
}

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back.
std::string quote_argument(const std::string &a)
{
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) return a;
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        q.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, '\\');
    return q + "\"";
}

}

namespace {

// The runs of several nests, killed when the last handle of the job goes:
// when this process ends, however it ends.
HANDLE runs_job()
{
    static HANDLE job = [] {
        HANDLE j = CreateJobObjectA(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (j && !SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(j);
            j = nullptr;
        }
        return j;
    }();
    return job;
}

// This process's handle, inherited by every run, which waits on it: the runs
// end with this process where the job does not end them (a system that
// refuses the job, or one that lets a killed process's jobs live on).
const char LIFELINE_VARIABLE[] = "VENDRA_LIFELINE";

bool hand_down_lifeline(std::string &error)
{
    static bool handed = false;
    if (handed) return true;
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                         SYNCHRONIZE | PROCESS_QUERY_INFORMATION, TRUE, 0)) {
        error = last_error_text();
        return false;
    }
    char value[32];
    std::snprintf(value, sizeof value, "%llu", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(self)));
    if (!SetEnvironmentVariableA(LIFELINE_VARIABLE, value)) {
        error = last_error_text();
        CloseHandle(self);
        return false;
    }
    handed = true;
    return true;
}

DWORD WINAPI watch_parent(void *parent)
{
    // The parent is gone: this run ends as a terminated one does.
    if (WaitForSingleObject(static_cast<HANDLE>(parent), INFINITE) == WAIT_OBJECT_0)
        TerminateProcess(GetCurrentProcess(), 128 + SIGTERM);
    return 0;
}

}

// A console's Ctrl-C and Ctrl-Break reach every process of the console, the
// runs too; nothing is forwarded.
void forward_signals_to_children() {}
int signal_received() { return 0; }
void end_by_signal(int sig)
{
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig);
}
void end_with_parent()
{
    char value[32];
    DWORD n = GetEnvironmentVariableA(LIFELINE_VARIABLE, value, sizeof value);
    if (n == 0 || n >= sizeof value) return;
    SetEnvironmentVariableA(LIFELINE_VARIABLE, nullptr);
    char *end = nullptr;
    unsigned long long number = std::strtoull(value, &end, 10);
    if (end == value || *end != '\0') return;
    HANDLE parent = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
    // Another process's handle only: a stray value in the environment is
    // not one, or not ours to wait on.
    DWORD id = GetProcessId(parent);
    if (id == 0 || id == GetCurrentProcessId()) return;
    if (HANDLE watcher = CreateThread(nullptr, 0, watch_parent, parent, 0, nullptr)) CloseHandle(watcher);
}

bool start_process(const std::vector<std::string> &args, process &p, std::string &error)
{
    // Standard error into a temporary file that goes when its last handle
    // closes, whatever happens to either program.
    char folder[MAX_PATH], name[MAX_PATH];
    if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "vpe", 0, name)) {
        error = last_error_text();
        return false;
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE errors =
        CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (errors == INVALID_HANDLE_VALUE) {
        error = last_error_text();
        DeleteFileA(name);
        return false;
    }
    if (!hand_down_lifeline(error)) {
        CloseHandle(errors);
        return false;
    }
    std::string line;
    for (const std::string &a : args)
        line += (line.empty() ? "" : " ") + quote_argument(a);
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = errors;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(args[0].c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &start,
                        &info)) {
        error = last_error_text();
        CloseHandle(errors);
        return false;
    }
    // In the job before it runs: the runs end with this process, however
    // it ends. Where the system refuses a job, the run goes on without.
    if (HANDLE job = runs_job()) AssignProcessToJobObject(job, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    p.id = reinterpret_cast<std::intptr_t>(info.hProcess);
    p.errors = reinterpret_cast<std::intptr_t>(errors);
    return true;
}

std::size_t wait_any(const std::vector<process> &running, int &status, int &signal, std::string &errors)
{
    std::vector<HANDLE> handles;
    for (const process &p : running)
        handles.push_back(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(p.id)));
    DWORD r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
    std::size_t at = r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + handles.size() ? r - WAIT_OBJECT_0 : 0;
    DWORD code = 1;
    GetExitCodeProcess(handles[at], &code);
    CloseHandle(handles[at]);
    status = static_cast<int>(code);
    signal = 0;
    HANDLE file = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(running[at].errors));
    errors.clear();
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char chunk[4096];
    DWORD n = 0;
    while (ReadFile(file, chunk, sizeof chunk, &n, nullptr) && n > 0)
        errors.append(chunk, n);
    CloseHandle(file);
    return at;
}

void binary_stdout() { _setmode(_fileno(stdout), _O_BINARY); }

void binary_standard_streams()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void hold_standard_streams() {}

#else

std::string self_path()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string default_plugin_path()
{
    std::string self = self_path();
    std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/libvendra.so";
}

void *open_library(const std::string &path, std::string &error)
{
    // Without a slash dlopen would search the system's folders instead.
    std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    void *library = dlopen(where.c_str(), RTLD_NOW);
    if (!library) {
        const char *why = dlerror();
        error = why ? why : "dlopen failed";
    }
    return library;
}

void *find_function(void *library, const char *name) { return dlsym(library, name); }

std::string library_version(void *) { return ""; }

namespace {

// The one named temporary file of the process, removed by the handler of a
// signal that ends the process. Only async-signal-safe calls in there.
char armed_path[PATH_MAX + 1];
volatile std::sig_atomic_t armed = 0;

extern "C" void remove_temp_and_end(int sig)
{
    if (armed) unlink(armed_path);
    std::signal(sig, SIG_DFL);
    raise(sig);
}

void install_signal_handlers()
{
    static bool done = false;
    if (done) return;
    done = true;
    // A closed pipe or a full file then fails the write, which is reported.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now = {}, before = {};
        sigaction(sig, nullptr, &before);
        if (before.sa_handler == SIG_IGN) continue;   // nohup and friends keep their choice
        now.sa_handler = remove_temp_and_end;
        sigemptyset(&now.sa_mask);
        sigaction(sig, &now, nullptr);
    }
}

bool arm(const std::string &path)
{
    if (path.size() > PATH_MAX) return false;
    armed = 0;
    std::memcpy(armed_path, path.c_str(), path.size() + 1);
    armed = 1;
    return true;
}

void disarm() { armed = 0; }

bool write_all(int fd, const char *data, std::size_t size, int &error)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Follows a chain of symbolic links to the path that is finally written.
bool resolve_links(std::string path, std::string &resolved, std::string &error)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            resolved = path;
            return true;
        }
        char link[PATH_MAX];
        ssize_t n = readlink(path.c_str(), link, sizeof link);
        if (n < 0 || n >= static_cast<ssize_t>(sizeof link)) {
            error = n < 0 ? std::strerror(errno) : "the link's target is too long";
            return false;
        }
        std::string target(link, static_cast<std::size_t>(n));
        std::size_t slash = path.rfind('/');
        path = target[0] == '/' || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
    error = std::strerror(ELOOP);
    return false;
}

// An unnamed file, linked nowhere until it is complete; -1 where the file
// system has none.
int open_unnamed(const std::string &folder, int flags, int &error)
{
#ifdef O_TMPFILE
    int fd = ::open(folder.c_str(), O_TMPFILE | flags | O_CLOEXEC, 0666);
    error = fd < 0 ? errno : 0;
    return fd;
#else
    (void)folder;
    (void)flags;
    error = EOPNOTSUPP;
    return -1;
#endif
}

bool unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT; }

// Gives an unnamed file the name `name` in the folder: 0, or why not
// (EEXIST when the name is taken).
int link_unnamed(int fd, int folder_fd, const std::string &name)
{
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    int r = linkat(AT_FDCWD, proc.c_str(), folder_fd, name.c_str(), AT_SYMLINK_FOLLOW);
    if (r != 0 && errno == ENOENT)   // no /proc
        r = linkat(fd, "", folder_fd, name.c_str(), AT_EMPTY_PATH);
    return r == 0 ? 0 : errno;
}

// A temporary file is locked for as long as this run has it open: a file
// of that form that nobody holds is a leftover. A named one is checked to
// be still there under its name once the lock is held; false when another
// run removed it as a leftover first. Where the file system has no locks,
// nothing is locked and nothing is ever removed as a leftover.
bool lock_while_open(int fd, int folder_fd = -1, const std::string &name = std::string())
{
    int r;
    while ((r = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {}
    if (r != 0 || folder_fd < 0) return true;
    struct stat held, named;
    return fstat(fd, &held) == 0 && fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// What a run that was killed (SIGKILL, a power cut) between naming its
// temporary file and the rename left beside `name`: every file of the form
// of temp_name's that this user owns and no running command holds locked.
void remove_leftovers(int folder_fd, const std::string &name, std::size_t name_max)
{
    int listed = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *folder = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!folder) {
        if (listed >= 0) close(listed);
        return;
    }
    std::vector<std::string> found;
    while (const struct dirent *e = readdir(folder))
        if (is_temp_name(e->d_name, name, name_max)) found.push_back(e->d_name);
    closedir(folder);
    for (const std::string &f : found) {
        int fd = openat(folder_fd, f.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(folder_fd, f.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            unlinkat(folder_fd, f.c_str(), 0);
        close(fd);
    }
}

// The temporary file that `name` is written to in its folder, locked for as
// long as it lives, so that no other run takes it for a leftover: unnamed
// where it can be (`unnamed` set), else named (`temp`) and removed by the
// signal handlers. VENDRA_NAMED_TEMP_FILES forces the named one, as on a
// file system without unnamed files, so that the tests reach it. -1 with
// `why` set where none can be made.
int open_temp_file(const std::string &folder, int folder_fd, const std::string &name, std::size_t most, bool &unnamed,
                   std::string &temp, int &why)
{
    why = EOPNOTSUPP;
    int fd = -1;
    if (!std::getenv("VENDRA_NAMED_TEMP_FILES")) fd = open_unnamed(folder, O_WRONLY, why);
    if (fd >= 0) {
        unnamed = true;
        lock_while_open(fd);
        return fd;
    }
    if (!unsupported(why)) return -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temp_name(name, most);
        if (!arm(folder + "/" + temp)) {
            why = ENAMETOOLONG;
            break;
        }
        // 0666 less the umask: the permissions of any new file.
        fd = openat(folder_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        why = fd < 0 ? errno : 0;
        if (fd >= 0 && !lock_while_open(fd, folder_fd, temp)) {
            // Another run took it for a leftover before it was locked.
            close(fd);
            fd = -1;
            why = EEXIST;
        }
        if (fd < 0) disarm();
        if (fd < 0 && why != EEXIST) break;
    }
    if (fd < 0) temp.clear();
    return fd;
}

}

struct output::state {
    enum kind_t { closed, file, direct } kind = closed;
    std::string target;   // after links; "-" for standard output
    std::string folder, name;
    int folder_fd = -1;
    int fd = -1;   // the temporary file
    bool unnamed = false;
    std::string temp;   // the temporary file's name while it has one
    std::string held;   // the start of what a direct target gets on commit
    int spool = -1;   // the rest of it, in an unnamed file
    int error = 0;   // the first failure, sticky
    std::string error_text;

    bool fail(int code)
    {
        if (error == 0) error = code ? code : EIO;
        return false;
    }
};

output::output() : s_(new state) {}
output::~output() { abort(); }

bool output::open(const std::string &path, std::string &error)
{
    abort();
    *s_ = state();
    install_signal_handlers();
    state &s = *s_;
    if (path == "-") {
        s.target = path;
        s.kind = state::direct;
        return true;
    }
    // 1. A device or a FIFO, also through a link that only the kernel can
    //    follow (/dev/stdout into a pipe: /proc/self/fd/1, "pipe:[...]"), is
    //    written directly by its own name.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        if (access(path.c_str(), W_OK) != 0) {
            error = std::strerror(errno);
            return false;
        }
        s.target = path;
        s.kind = state::direct;
        return true;
    }
    // 2. The path that is finally written: links followed, the link kept.
    if (!resolve_links(path, s.target, error)) return false;
    // 3. What is there: a file to replace, or nothing yet.
    if (stat(s.target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = "it is a folder";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = "it is neither a file nor a character device nor a FIFO";
            return false;
        }
    }
    // 4. Its folder.
    split_path(s.target, s.folder, s.name);
    if (s.name.empty()) {
        error = "it names a folder";
        return false;
    }
    if (stat(s.folder.c_str(), &st) != 0) {
        error = errno == ENOENT ? "the folder " + s.folder + " does not exist" : std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = s.folder + " is not a folder";
        return false;
    }
    s.folder_fd = ::open(s.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s.folder_fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // 5. What an earlier run that was killed left of this file.
    long name_max = fpathconf(s.folder_fd, _PC_NAME_MAX);
    const std::size_t most = name_max > 0 ? static_cast<std::size_t>(name_max) : 255;
    remove_leftovers(s.folder_fd, s.name, most);
    // 6. The temporary file.
    int why = 0;
    s.fd = open_temp_file(s.folder, s.folder_fd, s.name, most, s.unnamed, s.temp, why);
    if (s.fd < 0) {
        error = std::strerror(why);
        abort();
        return false;
    }
    s.kind = state::file;
    return true;
}

bool output::write(const char *data, std::size_t size)
{
    state &s = *s_;
    if (s.error != 0 || s.kind == state::closed) return false;
    int why = 0;
    if (s.kind == state::file) return write_all(s.fd, data, size, why) || s.fail(why);
    // Direct: held back until commit, in memory up to a bound.
    if (s.spool < 0 && s.held.size() + size <= HELD_IN_MEMORY) {
        s.held.append(data, size);
        return true;
    }
    if (s.spool < 0) {
        const char *tmp = std::getenv("TMPDIR");
        s.spool = open_unnamed(tmp && *tmp ? tmp : "/tmp", O_RDWR, why);
        if (s.spool < 0) {
            // No unnamed files there: a named one, unlinked at once.
            char name[] = "/tmp/vendra-post.XXXXXX";
            arm(name);
            s.spool = mkstemp(name);
            why = errno;
            if (s.spool >= 0) unlink(name);
            disarm();
        }
        if (s.spool < 0) return s.fail(why);
    }
    return write_all(s.spool, data, size, why) || s.fail(why);
}

bool output::commit(std::string &error)
{
    state &s = *s_;
    int why = s.error;
    bool ok = why == 0 && s.kind != state::closed;
    if (ok && s.kind == state::direct) {
        // 1. Open the device (a FIFO waits for its reader here).
        int fd = s.target == "-" ? 1 : ::open(s.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        ok = fd >= 0 || s.fail(errno);
        // 2. What was held (the start of the program), then what was spooled.
        ok = ok && (write_all(fd, s.held.data(), s.held.size(), why) || s.fail(why));
        if (ok && s.spool >= 0) {
            ok = lseek(s.spool, 0, SEEK_SET) == 0 || s.fail(errno);
            char chunk[1 << 16];
            for (ssize_t n = 1; ok && n > 0;) {
                n = read(s.spool, chunk, sizeof chunk);
                if (n < 0 && errno == EINTR) continue;
                ok = (n >= 0 || s.fail(errno)) && (write_all(fd, chunk, n > 0 ? n : 0, why) || s.fail(why));
            }
        }
        if (fd > 1 && close(fd) != 0 && ok) ok = s.fail(errno);
    } else if (ok) {
        // 1. Everything on the disk before the name points at it.
        ok = fsync(s.fd) == 0 || s.fail(errno);
        // 2. An unnamed file becomes the target at once where there is none
        //    yet, so that nothing of its own is ever named; else it gets a
        //    temporary name...
        bool linked = false;
        if (ok && s.unnamed) {
            int r = link_unnamed(s.fd, s.folder_fd, s.name);
            linked = r == 0;
            if (r != 0 && r != EEXIST) ok = s.fail(r);
        }
        if (ok && s.unnamed && !linked) {
            long name_max = fpathconf(s.folder_fd, _PC_NAME_MAX);
            for (int attempt = 0; attempt < 100; ++attempt) {
                s.temp = temp_name(s.name, name_max > 0 ? static_cast<std::size_t>(name_max) : 255);
                if (!arm(s.folder + "/" + s.temp)) {
                    ok = s.fail(ENAMETOOLONG);
                    break;
                }
                int r = link_unnamed(s.fd, s.folder_fd, s.temp);
                errno = r;
                if (r == 0) break;
                int e = errno;
                disarm();
                s.temp.clear();
                if (e != EEXIST || attempt == 99) {
                    ok = s.fail(e);
                    break;
                }
            }
        }
        // 3. ...and the name replaces the target in one step.
        if (ok) {
            int fd = s.fd;
            s.fd = -1;
            ok = close(fd) == 0 || s.fail(errno);
        }
        ok = ok && (linked || renameat(s.folder_fd, s.temp.c_str(), s.folder_fd, s.name.c_str()) == 0 || s.fail(errno));
        if (ok) {
            disarm();
            s.temp.clear();
            // 4. The rename itself on the disk.
            ok = fsync(s.folder_fd) == 0 || errno == EINVAL || s.fail(errno);
        }
    }
    if (!ok) {
        error = s.error ? std::strerror(s.error) : "nothing to write";
        abort();
        return false;
    }
    abort();   // only closes: nothing of its own is left
    return true;
}

void output::abort()
{
    state &s = *s_;
    if (s.fd >= 0) close(s.fd);
    if (!s.temp.empty() && s.folder_fd >= 0) unlinkat(s.folder_fd, s.temp.c_str(), 0);
    disarm();
    if (s.spool >= 0) close(s.spool);
    if (s.folder_fd >= 0) close(s.folder_fd);
    s.fd = s.spool = s.folder_fd = -1;
    s.temp.clear();
    s.held.clear();
    s.kind = state::closed;
}

namespace {

// ---- the runs of several nests ----

// The signals that end the command, forwarded to the runs.
const int FORWARDED[] = {SIGINT, SIGTERM, SIGHUP};

// The runs under way, 0 where none; read by the signal handler.
const int MOST_CHILDREN = 512;
volatile std::sig_atomic_t child_pids[MOST_CHILDREN];
volatile std::sig_atomic_t arrived = 0;

// A pipe whose write end only this process holds: when it ends, however it
// ends, every run reads the end of the pipe and ends too.
int lifeline[2] = {-1, -1};
const int LIFELINE_FD = 3;   // in the run
const char LIFELINE_VARIABLE[] = "VENDRA_LIFELINE";

extern "C" void forward_to_children(int sig)
{
    if (!arrived) arrived = sig;
    for (int i = 0; i < MOST_CHILDREN; ++i)
        if (child_pids[i] > 0) kill(static_cast<pid_t>(child_pids[i]), sig);
}

sigset_t forwarded_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : FORWARDED)
        sigaddset(&set, sig);
    return set;
}

// Ends this process as the signal ends it: the temporary file first.
[[noreturn]] void end_now(int sig)
{
    if (armed) unlink(armed_path);
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    kill(getpid(), sig);
    for (;;)
        pause();
}

// What a run wrote on standard error; its file goes.
std::string read_errors(const process &p)
{
    int fd = static_cast<int>(p.errors);
    std::string errors;
    char chunk[4096];
    ssize_t n;
    if (lseek(fd, 0, SEEK_SET) == 0) {
        while ((n = read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) errors.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    return errors;
}

bool open_lifeline(std::string &error)
{
    if (lifeline[0] >= 0) return true;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // Above the run's own numbers, so that it is never LIFELINE_FD itself.
    for (int k = 0; k < 2; ++k) {
        lifeline[k] = fcntl(ends[k], F_DUPFD_CLOEXEC, 10);
        close(ends[k]);
    }
    if (lifeline[0] < 0 || lifeline[1] < 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}

void forward_signals_to_children()
{
    // A caller that ignored SIGCHLD would have the system reap the runs, and
    // their statuses lost.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGCHLD, &dfl, nullptr);
    for (int sig : FORWARDED) {
        struct sigaction now = {}, before = {};
        sigaction(sig, nullptr, &before);
        if (before.sa_handler == SIG_IGN) continue;   // nohup and friends keep their choice, and so do the runs
        now.sa_handler = forward_to_children;
        now.sa_mask = forwarded_set();
        sigaction(sig, &now, nullptr);
    }
}

int signal_received() { return arrived; }

void end_by_signal(int sig) { end_now(sig); }

void end_with_parent()
{
    const char *value = std::getenv(LIFELINE_VARIABLE);
    if (!value) return;
    int fd = std::atoi(value);
    unsetenv(LIFELINE_VARIABLE);
    struct stat st;
    if (fd != LIFELINE_FD || fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    std::thread([fd] {
        char byte;
        while (read(fd, &byte, 1) < 0 && errno == EINTR) {}
        // The parent is gone: this run ends as SIGTERM ends it.
        end_now(SIGTERM);
    }).detach();
}

bool start_process(const std::vector<std::string> &args, process &p, std::string &error)
{
    if (!open_lifeline(error)) return false;
    int why = 0;
    const char *tmp = std::getenv("TMPDIR");
    int errors = open_unnamed(tmp && *tmp ? tmp : "/tmp", O_RDWR, why);
    if (errors < 0) {
        std::FILE *f = std::tmpfile();   // named for a moment only
        errors = f ? dup(fileno(f)) : -1;
        why = errno;
        if (f) std::fclose(f);
    }
    if (errors < 0) {
        error = std::strerror(why);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors, 2);
    posix_spawn_file_actions_adddup2(&actions, lifeline[0], LIFELINE_FD);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::string lifeline_value = std::string(LIFELINE_VARIABLE) + "=" + std::to_string(LIFELINE_FD);
    std::vector<char *> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, LIFELINE_VARIABLE, sizeof LIFELINE_VARIABLE - 1) != 0 ||
            (*e)[sizeof LIFELINE_VARIABLE - 1] != '=')
            env.push_back(*e);
    env.push_back(&lifeline_value[0]);
    env.push_back(nullptr);
    // The forwarded signals wait while the run starts and is noted, so that
    // none comes between the two; the run starts with the mask of before.
    sigset_t forwarded = forwarded_set(), before;
    pthread_sigmask(SIG_BLOCK, &forwarded, &before);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &before);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int r = arrived ? EINTR : posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), env.data());
    if (r == 0) {
        for (int i = 0; i < MOST_CHILDREN; ++i)
            if (child_pids[i] == 0) {
                child_pids[i] = pid;
                break;
            }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        error = r == EINTR ? "a signal came first" : std::strerror(r);
        close(errors);
        return false;
    }
    p.id = pid;
    p.errors = errors;
    return true;
}

std::size_t wait_any(const std::vector<process> &running, int &status, int &signal, std::string &errors)
{
    for (;;) {
        // Seen without being reaped, so that the run stays noted until it is
        // gone and no signal reaches another process that took its number.
        siginfo_t seen = {};
        pid_t pid = -1;
        if (waitid(P_ALL, 0, &seen, WEXITED | WNOWAIT) == 0) pid = seen.si_pid;
        else if (errno == EINTR) continue;
        if (pid < 0) {
            // None left to wait for: the first is reported as lost.
            status = -1;
            signal = 0;
            errors = read_errors(running[0]);
            return 0;
        }
        sigset_t forwarded = forwarded_set(), before;
        pthread_sigmask(SIG_BLOCK, &forwarded, &before);
        int how = 0;
        while (waitpid(pid, &how, 0) < 0 && errno == EINTR) {}
        for (int i = 0; i < MOST_CHILDREN; ++i)
            if (child_pids[i] == pid) child_pids[i] = 0;
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        std::size_t at = 0;
        while (at < running.size() && running[at].id != pid)
            ++at;
        if (at == running.size()) continue;   // not one of ours
        status = WIFEXITED(how) ? WEXITSTATUS(how) : -1;
        signal = WIFSIGNALED(how) ? WTERMSIG(how) : 0;
        errors = read_errors(running[at]);
        return at;
    }
}

void binary_stdout() {}

void binary_standard_streams() {}

void hold_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Read-only: a write to it fails with EBADF, as to the closed stream.
        int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

#endif

}
