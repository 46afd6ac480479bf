// Checks of a program as the machine will run it: hits and nibbled paths off
// the sheet, out of the table's travel or in a clamp's dead zone, and tools
// that the program's tool table lacks. A sink, so that a program can be
// checked while it is read (or written) without being held whole.
#ifndef VENDRA_READER_CHECKS_H
#define VENDRA_READER_CHECKS_H

#include "reader/reader.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vendra::reader {

// What the program is checked against. Whatever is not given here comes
// from the program's own header (the sheet line's size and clamps) or is
// not checked.
struct limits {
    bool has_sheet = false;
    double sheet[2] = {0, 0};        // X, Y from 0
    bool has_table = false;
    double table[2] = {0, 0};        // the travel: X, Y from 0
    bool has_clamps = false;
    std::vector<double> clamps;      // X of each clamp at the sheet's edge Y 0
    bool has_clamp_zone = false;
    double clamp_zone[2] = {0, 0};   // width along X (centred on the clamp), depth along Y
};

enum class finding_kind { outside_sheet, outside_table, clamp_zone, unknown_tool };

// "outside-sheet", "outside-table", "clamp-zone", "unknown-tool"
const char *finding_name(finding_kind k);

struct finding {
    finding_kind kind = finding_kind::outside_sheet;
    place at;
    bool has_place = false;          // x, y: where, in sheet coordinates
    double x = 0, y = 0;
    std::string what;
};

class checker : public sink {
public:
    // At most `keep` findings of each kind are kept, the first ones found;
    // the blocks past them are only counted, so that no program, however
    // long, makes the checks hold or tell more than that.
    explicit checker(const limits &l = {},
                     std::size_t keep = std::numeric_limits<std::size_t>::max());
    void on_header(const header &h) override;
    void on_tool(const tool_entry &t) override;
    void on_hit(const hit &h) override;
    void on_path(const path &p) override;
    void on_finish(const program &summary) override;

    // In the order of the text's lines once the text is finished.
    const std::vector<finding> &findings() const { return found_; }
    // The blocks of a kind past the ones kept.
    std::size_t more(finding_kind k) const { return more_[static_cast<std::size_t>(k)]; }

private:
    bool keeping(finding_kind k, const place &at);   // false: only counted
    void report(finding_kind k, const place &at, double x, double y, std::string what);
    void check_point(const place &at, double x, double y, double shift, double tol, const char *what);
    void check_station(int station, const place &at);
    limits lim_;
    bool has_tool_table_ = false;
    std::set<int> stations_;
    std::set<int> unknown_reported_;
    std::set<std::pair<int, int>> reported_;   // (kind, line): one finding per block and kind
    std::vector<finding> found_;
    static constexpr std::size_t KINDS = 4;
    std::size_t keep_;
    std::size_t kept_[KINDS] = {};
    std::size_t more_[KINDS] = {};
    int more_line_[KINDS] = {0, 0, 0, 0};   // the last line counted
};

// "warning: FILE:LINE: what"
std::string warning_line(const std::string &file, const finding &f);

// Hands everything to two sinks.
class tee : public sink {
public:
    tee(sink &a, sink &b) : a_(a), b_(b) {}
    void on_header(const header &h) override { a_.on_header(h); b_.on_header(h); }
    void on_tool(const tool_entry &t) override { a_.on_tool(t); b_.on_tool(t); }
    void on_hit(const hit &h) override { a_.on_hit(h); b_.on_hit(h); }
    void on_path(const path &p) override { a_.on_path(p); b_.on_path(p); }
    void on_move(const move &m) override { a_.on_move(m); b_.on_move(m); }
    void on_event(const event &e) override { a_.on_event(e); b_.on_event(e); }
    void on_special(const special_span &s) override { a_.on_special(s); b_.on_special(s); }
    void on_functions(const function_state &f) override { a_.on_functions(f); b_.on_functions(f); }
    void on_call(const sub_call &c) override { a_.on_call(c); b_.on_call(c); }
    void on_subroutine(const subroutine &s) override { a_.on_subroutine(s); b_.on_subroutine(s); }
    void on_finish(const program &p) override { a_.on_finish(p); b_.on_finish(p); }

private:
    sink &a_, &b_;
};

}

#endif
