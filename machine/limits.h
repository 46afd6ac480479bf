// Every limit that the press's programs and nests are held to, each with one
// name and one value. The job checks apply each of them to a nest before it
// is posted, so that a program posted from a nest always reads back.
#ifndef VENDRA_MACHINE_LIMITS_H
#define VENDRA_MACHINE_LIMITS_H

#include <cstddef>

namespace vendra::machine {

// The most hits that a nest may make (every subroutine call expanded), and
// so the most hits and nibbled paths that a program read back may make: far
// more than any sheet, few enough that every nest posts in seconds.
constexpr unsigned long long MAX_NEST_HITS = 10000000;

// How deep subroutine calls may nest: a call in the main program is at
// depth 1, a call in the subroutine that it runs at depth 2.
constexpr int MAX_CALL_DEPTH = 16;

// The most blocks that one element of a nest makes the plug-in write, but
// for the single hits of a refused grid (one block each): the element's
// own block and the special-function blocks before it (G131, F off and on,
// R, A, B, G130).
constexpr int MAX_BLOCKS_PER_ELEMENT = 8;

// The most blocks that the subroutine calls of a program may run, every run
// counted: as many elements as a nest may make hits, each at its most blocks.
constexpr long long MAX_CALLED_BLOCKS = static_cast<long long>(MAX_NEST_HITS) * MAX_BLOCKS_PER_ELEMENT;

// The largest program that is written or read: no real program comes near.
constexpr std::size_t MAX_PROGRAM_BYTES = std::size_t(256) << 20;

// The largest nest file that is read; a device or an endless pipe given as
// the nest ends here.
constexpr std::size_t MAX_NEST_BYTES = std::size_t(256) << 20;

}

#endif
