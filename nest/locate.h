// Where a JSON path of a nest stands in its text, found on demand: the nest
// reader keeps no places, so messages about a nest that has been read look
// them up here (a cold path: it walks the whole text).
#ifndef VENDRA_NEST_LOCATE_H
#define VENDRA_NEST_LOCATE_H

#include <string>
#include <string_view>
#include <vector>

namespace vendra::nest {

// Line and column from 1, columns in bytes; line 0 when the text holds
// neither the path nor any value that encloses it.
struct place {
    int line = 0, column = 0;
};

// The value at `path` ("body[3].x", "" for the whole nest). A path that the
// text lacks (a key left out for its default) gets the place of the nearest
// value that encloses it, as a missing key is pointed at by its object.
place locate(std::string_view text, const std::string &path);

// The same for many paths, with one walk of the text.
std::vector<place> locate_all(std::string_view text, const std::vector<std::string> &paths);

}

#endif
