#include "tests/support/command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace support {

std::string slurp(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void spit(const fs::path &p, const std::string &text)
{
    std::ofstream f(p, std::ios::binary);
    f << text;
}

fs::path make_temp_dir(const std::string &prefix)
{
    std::string name = "/tmp/" + prefix + "-XXXXXX";
    const char *made = mkdtemp(name.data());
    return made ? fs::path(made) : fs::path();
}

std::set<std::string> files_in(const fs::path &dir)
{
    std::set<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

int count_lines(const std::string &s)
{
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

pid_t start_child(const std::vector<std::string> &argv, const child_setup &s)
{
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a child of a threaded process.
    const fs::path out = s.capture / "stdout", err = s.capture / "stderr";
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int o = s.out >= 0 ? s.out : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = s.err >= 0 ? s.err : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int i = s.in >= 0 ? s.in : open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || i < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(s.dir.c_str()) != 0)
            _exit(126);
        if (s.file_size_limit != RLIM_INFINITY) {
            struct rlimit limit = {s.file_size_limit, s.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (s.memory_limit != RLIM_INFINITY) {
            struct rlimit limit = {s.memory_limit, s.memory_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        for (const std::string &v : s.env)
            if (!v.empty()) putenv(const_cast<char *>(v.c_str()));
        if (s.closed >= 0) close(s.closed);
        for (int sig : s.ignored_signals) {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigaction(sig, &ignore, nullptr);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

outcome finish_child(pid_t pid, const fs::path &capture)
{
    outcome r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.out = slurp(capture / "stdout");
    r.err = slurp(capture / "stderr");
    return r;
}

outcome run_child(const std::vector<std::string> &argv, const child_setup &s)
{
    return finish_child(start_child(argv, s), s.capture);
}

}
