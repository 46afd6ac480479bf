#include "diagnostics/report.h"

#include <algorithm>
#include <ostream>

namespace vendra::diagnostics {

namespace {

void append_place(std::string &out, const at &where)
{
    if (!where.file.empty()) {
        out += where.file;
        if (where.line > 0) {
            out += ':';
            out += value(where.line).text();
            if (where.column > 0) {
                out += ':';
                out += value(where.column).text();
            }
        }
        out += ": ";
    }
    if (!where.path.empty()) {
        out += where.path;
        out += ": ";
    }
}

}

report::report(std::ostream &out, settings s) : out_(out), settings_(s) {}

bool report::promoted(kind k) const { return settings_.strict && info(k).strict; }

void report::raise(exit_status s)
{
    if (static_cast<int>(s) > static_cast<int>(status_)) status_ = s;
}

void report::raise_for(kind k) { raise(promoted(k) ? strict_status(settings_.cmd) : info(k).status); }

report::group &report::group_of(kind k, std::string_view name)
{
    for (group &g : groups_)
        if (g.k == k && g.name == name) return g;
    groups_.push_back({k, std::string(name)});
    return groups_.back();
}

bool report::admit(kind k, std::string_view name)
{
    if (info(k).cap == 0) return true;
    group &g = group_of(k, name);
    if (g.printed < info(k).cap) {
        ++g.printed;
        return true;
    }
    ++g.left_out;
    raise_for(k);
    return false;
}

void report::count(kind k, std::string_view name, std::size_t n)
{
    if (n == 0) return;
    group_of(k, name).left_out += n;
    raise_for(k);
}

void report::start_line(kind k, std::size_t times)
{
    line_ = lead_;
    const char *word = promoted(k) ? severity_word(severity::error) : severity_word(info(k).lead);
    if (*word) {
        line_ += word;
        if (times > 1) {
            value n(times);
            line_ += " (";
            line_ += n.text();
            line_ += " times)";
        }
        line_ += ": ";
    }
    body_.clear();
}

void report::end_line(kind k)
{
    const std::string_view suffix = promoted(k) ? " (--strict)" : "";
    const std::size_t limit = info(k).line_bytes;
    const std::size_t used = line_.size() - lead_.size() + suffix.size();
    append_one_line(line_, body_, limit > used ? limit - used : 0);
    line_ += suffix;
    line_ += '\n';
    // One write per line: standard error is unbuffered.
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    if (info(k).usage && !settings_.usage.empty())
        out_.write(settings_.usage.data(), static_cast<std::streamsize>(settings_.usage.size()));
}

void report::fill(const char *wording, const value *values, std::size_t count, std::size_t last_bytes)
{
    for (const char *p = wording; *p; ++p) {
        if (p[0] == '{' && p[1] >= '0' && p[1] <= '9' && p[2] == '}') {
            std::size_t i = static_cast<std::size_t>(p[1] - '0');
            if (i < count) {
                if (last_bytes && i + 1 == count) append_one_line(body_, values[i].text(), last_bytes);
                else body_ += values[i].text();
            }
            p += 2;
        } else {
            body_ += *p;
        }
    }
}

std::string placed(const at &where, std::string_view what, std::size_t max_bytes)
{
    std::string raw;
    append_place(raw, where);
    raw += what;
    return one_line(raw, max_bytes);
}

void report::print(kind k, const at *where, std::size_t times, const value *values, std::size_t count)
{
    start_line(k, times);
    if (where) append_place(body_, *where);
    fill(info(k).wording, values, count, info(k).text_bytes);
    end_line(k);
    raise_for(k);
}

void report::say_counts(kind k, std::string_view file)
{
    for (group &g : groups_) {
        if (g.k != k || g.left_out == 0) continue;
        const char *wording = g.name.empty() && info(k).more_alone ? info(k).more_alone : info(k).more;
        const value v[] = {value(file), value(g.left_out), value(g.name)};
        start_line(k, 1);
        fill(wording, v, 3, 0);
        end_line(k);
        g.left_out = 0;
    }
}

void report::lead_by(std::string_view name)
{
    lead_.clear();
    if (name.empty()) return;
    append_one_line(lead_, name, MAX_LINE_BYTES);
    lead_ += ": ";
}

void report::relay(std::string_view lines)
{
    std::size_t from = 0;
    while (from < lines.size()) {
        std::size_t end = std::min(lines.find('\n', from), lines.size());
        line_ = lead_;
        append_one_line(line_, lines.substr(from, end - from), MAX_LINE_BYTES);
        line_ += '\n';
        out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
        from = end + 1;
    }
}

}
