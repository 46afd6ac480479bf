// The places that a program has punched, to find the same place punched
// again as the program is read: 16 bytes a place (an open-addressed table
// per group of punches, a tool at an angle on one side of the sheet, and
// its line), each place once however often it is punched.
#ifndef VENDRA_READER_PLACES_H
#define VENDRA_READER_PLACES_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vendra::reader {

class place_table {
public:
    // Places are filed in whole units of 0.1 um. Every length that the
    // dialect writes in mm (0.01) is one exactly and is held so; a place
    // that no unit gives back exactly (an inch program's, one moved by a
    // clamp reposition) is held as it is, in a few more bytes.
    static constexpr double UNIT = 1e-4;   // mm
    // Two punches of a group within this (mm) of each other in X and in Y,
    // and at most a cell of it apart, punch the same place.
    static constexpr double NEAR = 0.05;
    // Places beyond this (mm) from 0 either way are not compared.
    static constexpr double REACH = 200000;
    // The places are filed by squares of 1 mm (in units), at most CROWD of
    // them a square: past that, in a crowd that no punch makes, a place is
    // not filed.
    static constexpr std::int32_t SQUARE = 10000;
    static constexpr std::size_t CROWD = 256;

    // Notes that `group` punched (x, y), mm, at `line`. True when it had
    // punched the same place before, with the line of the first time in
    // `first_line`.
    bool punch(std::size_t group, double x, double y, std::int32_t line, std::int32_t *first_line);

    // Asks the memory for where punch() of (x, y) will look first, so
    // that a punch noted a few places later finds it at hand.
    void prefetch(std::size_t group, double x, double y) const;

    std::size_t places() const { return lines_.size(); }
    void clear();

private:
    static constexpr std::uint32_t EMPTY = 0xffffffffu;
    static constexpr std::uint32_t HELD = 0x80000000u;   // in order: the place is in held_
    struct slot {
        std::int32_t x, y;
        std::uint32_t order;   // into lines_: the places in the order first punched
    };
    struct table {
        std::vector<slot> slots;
        std::size_t used = 0;
    };
    static std::size_t start(std::int32_t sx, std::int32_t sy, std::size_t mask);
    static void file(table &t, const slot &s);
    void place_of(const slot &s, double *x, double *y) const;
    std::vector<table> groups_;
    std::vector<std::int32_t> lines_;
    std::unordered_map<std::uint32_t, std::pair<double, double>> held_;
};

}

#endif
