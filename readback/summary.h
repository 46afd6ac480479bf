// What vendra-view tells about a program: per tool its hits and nibbled
// length, the moves, repositions, stops and the extent of the hits; as text
// for people and as one JSON document for scripts.
#ifndef VENDRA_READBACK_SUMMARY_H
#define VENDRA_READBACK_SUMMARY_H

#include "reader/checks.h"
#include "reader/program.h"
#include "reader/reader.h"
#include "readback/json_text.h"
#include "readback/roundtrip.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vendra::readback {

struct tool_summary {
    int station = 0;
    const reader::tool_entry *entry = nullptr;   // the tool table's line, if any
    std::size_t hits = 0;
    std::size_t paths = 0;
    double nibbled = 0;
};

struct summary {
    std::map<int, tool_summary> tools;   // by station
    std::size_t hits = 0, paths = 0;
    std::size_t tool_changes = 0;
    std::size_t moves = 0;
    double move_length = 0;
    std::size_t repositions = 0, stops = 0, sheet_changes = 0;
    bool has_box = false;
    double box[4] = {0, 0, 0, 0};   // X min, Y min, X max, Y max of all hits, sheet coordinates
};

summary summarize(const reader::program &p);

// The summary made as the program is read, for a reading that needs nothing
// else of its hits: each hit, path, move and event counted into the summary
// and dropped, the rest kept as the collector keeps it. The same summary as
// summarize() of the whole program.
class summary_sink : public reader::collector {
public:
    void on_hit(const reader::hit &h) override;
    void on_path(const reader::path &p) override;
    void on_move(const reader::move &m) override;
    void on_event(const reader::event &e) override;
    // The summary tells no span of a special function.
    void on_special(const reader::special_span &) override {}
    // Once the reader has finished.
    summary result_summary() const;

private:
    summary s_;
};

// The text form, lines ended by LF.
std::string summary_text(const std::string &file, const reader::program &p, const summary &s);

// The JSON form (docs/vendra-view.md gives its schema), indented by two,
// without its last line end.
// `more` writes members of its own at the end of the object.
std::string summary_json(const std::string &file, const reader::program &p, const summary &s,
                         const std::vector<reader::finding> &warnings, const std::vector<difference> *differences,
                         const std::function<void(json_text &)> &more = nullptr);

}

#endif
