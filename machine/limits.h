// Every limit that the press's programs and nests are held to, each with one
// name and one value: the nest checks refuse what passes them up front, so
// that a program posted from a nest always reads back.
#ifndef VENDRA_MACHINE_LIMITS_H
#define VENDRA_MACHINE_LIMITS_H

#include <cstddef>

namespace vendra::machine {

// The most hits that a nest may make (every subroutine call expanded): far
// more than any sheet, few enough that every nest posts in seconds.
constexpr unsigned long long MAX_NEST_HITS = 10000000;

// The most that a program read back may make: its hits and paths, and every
// block that a subroutine call runs, every run counted. Twice the hits that
// a nest may make.
constexpr long long MAX_READ_ITEMS = 2 * static_cast<long long>(MAX_NEST_HITS);

// How deep subroutine calls may nest: a call in the main program is at
// depth 1, a call inside the subroutine that it runs at depth 2.
constexpr int MAX_CALL_DEPTH = 16;

// The largest program that is written or read: no real program comes near.
constexpr std::size_t MAX_PROGRAM_BYTES = std::size_t(256) << 20;

// The largest nest file that is read; a device or an endless pipe given as
// the nest ends here.
constexpr std::size_t MAX_NEST_BYTES = std::size_t(256) << 20;

}

#endif
