// Several nests: each one in a run of its own, because the plug-in keeps one
// static state per loaded library and a new process gives every nest the
// start that a lone run has. Each run's messages are shown together, in the
// order of the nests, every line led by its nest's name.
#include "post/post.h"

#include "platform/platform.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vendra::post {
namespace {

using diagnostics::kind;

// DIR/A.nc for A.json (or for A, or A.anything).
std::string program_path(const std::string &out_dir, const std::string &nest)
{
    std::size_t slash = nest.find_last_of("/\\");
    std::string name = slash == std::string::npos ? nest : nest.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    char last = out_dir.empty() ? '/' : out_dir.back();
    return out_dir + (last == '/' || last == '\\' ? "" : "/") + name + ".nc";
}

// One program path per nest, none twice, in a folder that is there.
bool program_paths(const options &a, diagnostics::report &r, std::vector<std::string> &outputs)
{
    for (std::size_t i = 0; i < a.nests.size(); ++i) {
        outputs.push_back(program_path(a.out_dir, a.nests[i]));
        for (std::size_t j = 0; j < i; ++j) {
            if (outputs[j] == outputs[i]) {
                r.say<kind::same_output>(a.nests[j], a.nests[i], outputs[i]);
                return false;
            }
        }
    }
    std::error_code failed;
    if (!std::filesystem::is_directory(a.out_dir, failed)) {
        r.say<kind::out_dir>(
            a.out_dir, std::filesystem::exists(a.out_dir, failed) ? "it is not a folder" : "the folder does not exist");
        return false;
    }
    return true;
}

// The runs of a call, up to a.jobs at once; each one's lines are shown when
// it and every nest before it are done.
class runs {
public:
    runs(const options &a, diagnostics::report &r, const std::vector<std::string> &outputs)
        : a_(a), report_(r), outputs_(outputs), jobs_(a.nests.size()), self_(platform::self_path())
    {
    }

    // A signal that ends the command reaches the runs under way too; no run
    // starts after it, and the command ends by it once they are done.
    int all()
    {
        platform::forward_signals_to_children();
        while (shown_ < jobs_.size()) {
            start();
            if (running_.empty() && platform::signal_received()) break;
            wait_one();
            show_done();
        }
        for (std::size_t i = shown_; i < jobs_.size(); ++i)
            if (jobs_[i].done) show(i);
        if (int sig = platform::signal_received()) platform::end_by_signal(sig);
        return report_.exit_code();
    }

private:
    struct job {
        bool done = false;
        int status = 0;
        std::string errors;   // the lines of its run
        bool started = true;
        std::string not_run;   // why it could not be started
        int signal = 0;   // the signal that ended its run; 0 when its end was not seen
    };

    void start()
    {
        while (next_ < jobs_.size() && running_.size() < static_cast<std::size_t>(a_.jobs) &&
               !platform::signal_received()) {
            // The nest after "--": a file named like an option stays a file.
            std::vector<std::string> args = {self_, "--output=" + outputs_[next_]};
            args.insert(args.end(), a_.per_nest.begin(), a_.per_nest.end());
            args.push_back("--");
            args.push_back(a_.nests[next_]);
            platform::process p;
            std::string why;
            if (platform::start_process(args, p, why)) {
                running_.push_back(p);
                running_nest_.push_back(next_);
            } else if (platform::signal_received()) {
                break;
            } else {
                jobs_[next_].done = true;
                jobs_[next_].started = false;
                jobs_[next_].not_run = why;
            }
            ++next_;
        }
    }

    void wait_one()
    {
        if (running_.empty()) return;
        int status = 0, signal = 0;
        std::string errors;
        std::size_t at = platform::wait_any(running_, status, signal, errors);
        jobs_[running_nest_[at]] = {true, status, errors, true, {}, status < 0 ? signal : 0};
        running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(at));
        running_nest_.erase(running_nest_.begin() + static_cast<std::ptrdiff_t>(at));
    }

    void show_done()
    {
        for (; shown_ < jobs_.size() && jobs_[shown_].done; ++shown_)
            show(shown_);
    }

    void show(std::size_t i)
    {
        const job &j = jobs_[i];
        report_.lead_by(a_.nests[i]);
        report_.relay(j.errors);
        if (!j.started) report_.say<kind::cannot_run>(self_, j.not_run);
        else if (j.status < 0 && j.signal > 0) report_.say<kind::run_signal>(j.signal);
        else if (j.status < 0) report_.say<kind::run_lost>();
        else report_.raise(static_cast<diagnostics::exit_status>(j.status));
        report_.lead_by("");
    }

    const options &a_;
    diagnostics::report &report_;
    const std::vector<std::string> &outputs_;
    std::vector<job> jobs_;
    const std::string self_;
    std::vector<platform::process> running_;
    std::vector<std::size_t> running_nest_;
    std::size_t next_ = 0, shown_ = 0;
};

}

int post_nests(const options &a, diagnostics::report &r)
{
    std::vector<std::string> outputs;
    if (!program_paths(a, r, outputs)) return r.exit_code();
    if (a.nests.size() == 1) return post_nest(a, r, a.nests.front(), outputs.front());
    return runs(a, r, outputs).all();
}

}
