// The printer of every line on standard error: each kind worded, led,
// escaped and capped as its row in KINDS says (diagnostics/kinds.h), one
// write per line. What it printed decides the exit status: each line raises
// it to its kind's status, a warning under --strict to the command's
// strict_status, lines past a cap included.
//
//   report r(std::cerr, {command::post, strict, usage});
//   r.say<kind::cannot_read>(path, why);
//   if (r.admit(kind::nest_warning, "index-angle"))       // else only counted
//       r.say_at<kind::nest_warning>({path, line, column, json_path}, what);
//   r.say_counts(kind::nest_warning, path);
//   return r.exit_code();
//
// A line's values are built only for the lines that admit() lets through.
#ifndef VENDRA_DIAGNOSTICS_REPORT_H
#define VENDRA_DIAGNOSTICS_REPORT_H

#include "diagnostics/exit_status.h"
#include "diagnostics/kinds.h"

#include <charconv>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vendra::diagnostics {

// Where a line is about: "FILE:LINE:COLUMN: PATH: ", each part only where
// given (a line or column of 0 is not known).
struct at {
    std::string_view file;
    long line = 0, column = 0;
    std::string_view path;
};

// "FILE:LINE:COLUMN: PATH: what" by the one-line rule: a line's text
// without its leading word, for messages that are not printed here (an
// exception's text, a test's failure).
std::string placed(const at &where, std::string_view what, std::size_t max_bytes = MAX_LINE_BYTES);

// One value of a line: a text, or a number shown in decimal.
class value {
public:
    value(std::string_view s) : text_(s) {}
    value(const std::string &s) : text_(s) {}
    value(const char *s) : text_(s ? s : "") {}
    template <class N, std::enable_if_t<std::is_integral_v<N> && !std::is_same_v<N, bool>, int> = 0> value(N n)
    {
        std::to_chars_result r = std::to_chars(digits_, digits_ + sizeof digits_, n);
        text_ = std::string_view(digits_, static_cast<std::size_t>(r.ptr - digits_));
    }
    value(const value &) = delete;
    value &operator=(const value &) = delete;
    std::string_view text() const { return text_; }

private:
    char digits_[24];
    std::string_view text_;
};

struct settings {
    command cmd = command::post;
    bool strict = false;
    std::string_view usage;   // printed after a line of the command line's kinds
};

class report {
public:
    explicit report(std::ostream &out, settings s = {});
    report(const report &) = delete;
    report &operator=(const report &) = delete;

    template <kind K, class... V> void say(const V &...values)
    {
        static_assert(sizeof...(V) == arity(info(K).wording), "the values that the wording of K takes");
        const value v[] = {value(values)..., value("")};
        print(K, nullptr, 1, v, sizeof...(V));
    }
    template <kind K, class... V> void say_at(const at &where, const V &...values)
    {
        static_assert(sizeof...(V) == arity(info(K).wording), "the values that the wording of K takes");
        const value v[] = {value(values)..., value("")};
        print(K, &where, 1, v, sizeof...(V));
    }
    // A line that stands for `times` equal ones: "message (11 times): ...".
    template <kind K, class... V> void say_folded(const at &where, std::size_t times, const V &...values)
    {
        static_assert(sizeof...(V) == arity(info(K).wording), "the values that the wording of K takes");
        const value v[] = {value(values)..., value("")};
        print(K, &where, times, v, sizeof...(V));
    }
    // A capped kind's line in its group: printed while the group is under the cap.
    template <kind K, class... V> void say_in(std::string_view group, const at &where, const V &...values)
    {
        if (admit(K, group)) say_at<K>(where, values...);
    }

    // One more line of `group` (a capped kind): true when it is to be
    // printed (then say_at prints it), false when it is only counted.
    bool admit(kind k, std::string_view group);
    // `n` more lines of `group` that are only counted (their source kept no more).
    void count(kind k, std::string_view group, std::size_t n);
    // The lines that count what each group of `k` left out, in the order
    // the groups came, and that count starts again. `file` for {0}.
    void say_counts(kind k, std::string_view file = {});

    // Whether --strict was given: known once the command line is read.
    void set_strict(bool strict) { settings_.strict = strict; }

    // Every line printed from now on is led by "NAME: " (several nests);
    // an empty name ends it.
    void lead_by(std::string_view name);
    // Lines that a run of the command printed, each under the lead.
    void relay(std::string_view lines);
    // A status from elsewhere (a run of the command for one nest).
    void raise(exit_status s);

    exit_status status() const { return status_; }
    bool errored() const { return status_ != exit_status::done; }
    int exit_code() const { return static_cast<int>(status_); }

private:
    struct group {
        kind k;
        std::string name;
        std::size_t printed = 0, left_out = 0;
    };
    group &group_of(kind k, std::string_view name);
    bool promoted(kind k) const;
    void raise_for(kind k);
    void print(kind k, const at *where, std::size_t times, const value *values, std::size_t count);
    void start_line(kind k, std::size_t times);
    void end_line(kind k);
    void fill(const char *wording, const value *values, std::size_t count, std::size_t last_bytes);

    std::ostream &out_;
    settings settings_;
    exit_status status_ = exit_status::done;
    std::vector<group> groups_;
    std::string lead_;   // "NAME: ", escaped
    std::string line_, body_;   // kept for their capacity
};

}

#endif
