// What vendra-view tells about a program: per tool its hits and nibbled
// length, the moves, repositions, stops and the extent of the hits; as text
// for people and as one JSON document for scripts.
#ifndef VENDRA_READBACK_SUMMARY_H
#define VENDRA_READBACK_SUMMARY_H

#include "reader/checks.h"
#include "reader/program.h"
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
    std::size_t tool_changes = 0;
    std::size_t moves = 0;
    double move_length = 0;
    std::size_t repositions = 0, stops = 0, sheet_changes = 0;
    bool has_box = false;
    double box[4] = {0, 0, 0, 0};   // X min, Y min, X max, Y max of all hits, sheet coordinates
};

summary summarize(const reader::program &p);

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
