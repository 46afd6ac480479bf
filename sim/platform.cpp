#include "sim/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32

std::string default_plugin_path()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string self(path, n < MAX_PATH ? n : 0);
    std::size_t slash = self.find_last_of("\\/");
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "\\vendra.dll";
}

static std::string last_error_text()
{
    char text[512];
    DWORD code = GetLastError();
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s.empty() ? "error " + std::to_string(code) : s;
}

void *open_library(const std::string &path, std::string &error)
{
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module)
        error = last_error_text();
    return reinterpret_cast<void *>(module);
}

void *find_function(void *library, const char *name)
{
    FARPROC f = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    void *p;
    // The bytes are copied because standard C++ does not promise a cast between function and
    // object pointers. A function that is not found comes out as null.
    std::memcpy(&p, &f, sizeof p);
    return p;
}

bool replace_file(const std::string &path, const std::string &bytes, std::string &error)
{
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(attempt);
        fd = _open(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        unsigned chunk = bytes.size() - done > 1u << 20 ? 1u << 20 : static_cast<unsigned>(bytes.size() - done);
        int n = _write(fd, bytes.data() + done, chunk);
        if (n <= 0) {
            error = std::strerror(errno);
            _close(fd);
            _unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (_close(fd) != 0) {
        error = std::strerror(errno);
        _unlink(temp.c_str());
        return false;
    }
    if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = last_error_text();
        _unlink(temp.c_str());
        return false;
    }
    return true;
}

void binary_stdout()
{
    _setmode(_fileno(stdout), _O_BINARY);
}

#else

std::string default_plugin_path()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/libvendra.so";
}

void *open_library(const std::string &path, std::string &error)
{
    // Without a slash dlopen would search the system's folders instead.
    std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves the library's functions at once, so a missing one is reported here and not
    // at its first call.
    void *library = dlopen(where.c_str(), RTLD_NOW);
    if (!library) {
        const char *why = dlerror();
        error = why ? why : "dlopen failed";
    }
    return library;
}

void *find_function(void *library, const char *name)
{
    return dlsym(library, name);
}

bool replace_file(const std::string &path, const std::string &bytes, std::string &error)
{
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    auto fail = [&](int code) {
        error = std::strerror(code);
        close(fd);
        unlink(temp.c_str());
        return false;
    };
    // mkstemp makes the file private; a program is an ordinary file.
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0)
        return fail(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0)
        return fail(errno);
    if (close(fd) != 0) {
        error = std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

void binary_stdout() {}

#endif

bool read_file(const std::string &path, std::string &bytes, std::string &error)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    bytes.clear();
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, n);
    bool ok = !std::ferror(f);
    if (!ok)
        error = std::strerror(errno);
    std::fclose(f);
    return ok;
}

}
