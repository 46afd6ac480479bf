// Where a JSON path of a nest stands in its text, found on demand for a
// message (a cold path): by a walk of the text, or from the few places that
// the nest reader noted as it read it.
#ifndef VENDRA_NEST_LOCATE_H
#define VENDRA_NEST_LOCATE_H

#include <cstddef>
#include <cstdint>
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

// Where values begin in a nest's text, noted by the nest reader in its one
// pass: the members of the top level and of its objects, and every STEP-th
// item of each list (of a subroutine's body, from its STEP-th on). A place
// is then found by reading a few items of the text where it stands.
struct text_places {
    static constexpr std::size_t STEP = 32;
    enum : std::uint32_t { TOOLS, STATIONS, TURRET, BODY, SUBROUTINES, SUBROUTINE_BODY };
    struct member {
        std::string path;
        std::size_t at;
    };
    struct item {
        std::uint32_t list;   // one of the lists above, SUBROUTINE_BODY + i for subroutine i's
        std::uint32_t index;
        std::size_t at;
    };
    std::vector<member> members;
    std::vector<item> items;
    bool noted = false;   // over the whole of a text that was read
    // A text shorter than this is walked whole: one walk of a few KB costs
    // less than a lookup of each place from the noted ones.
    std::size_t walk_below = 4096;
};

// The same as locate_all, from what the reader noted of this very text; a
// path that they do not lead to is looked for by a walk of the text.
std::vector<place> locate_all(std::string_view text, const text_places &known, const std::vector<std::string> &paths);

}

#endif
