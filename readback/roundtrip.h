// The round trip: what a program read back makes the press do against what
// its nest's job asks for (job.h), and the same for two programs
// (`vendra-view A.nc --against B.nc`). Both are matched as sets
// (align.h), so that one added, deleted or moved hit, one changed block or
// one changed header line gives one difference that names it, and the
// rest still compares.
#ifndef VENDRA_READBACK_ROUNDTRIP_H
#define VENDRA_READBACK_ROUNDTRIP_H

#include "nest/nest.h"
#include "reader/checks.h"
#include "reader/program.h"
#include "readback/job.h"
#include "readback/press.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vendra::readback {

struct difference {
    std::string where;   // the nest's JSON path of what differs; empty for what only the program does
    reader::place at;   // the program's block; line 0 where no block says it
    reader::place other;   // --against: the other program's block, line 0 where it has none
    std::string what;
    const explanation *explained_by = nullptr;   // a dialect warning predicts it: said as that warning
    bool note = false;   // not a difference of the part: only the order differs
};

// A program that does not read back because of a job the dialect cannot
// carry: the explanation that says why, else null. So far one: a call that
// names no subroutine, because the first or last block of its subroutine is
// a pass-through text that ran on into the block number (the program holds
// that block as "N<number><text>").
const explanation *explain_refusal(const nest::nest &n, const std::string &program, const reader::error &why,
                                   const std::vector<explanation> &explanations);

// A program against its nest: the differences, the dialect warnings where
// the program reads as they say (explained_by set), and the notes. The
// explanations point into `expected`.
constexpr std::uint32_t NO_SOURCE = 0xffffffffu;
struct round_trip {
    look_table looks;
    job expected;
    std::vector<difference> differences;
    // The job's source (expected.sources) of each of the program's hits and
    // paths, NO_SOURCE where the job has none.
    std::vector<std::uint32_t> hit_sources, path_sources;
};

// false with `why` when the nest's job cannot be expanded (calls nested
// too deep, more than `most` hits and paths).
bool compare(const nest::nest &n, const reader::program &p, round_trip &out, std::string &why,
             std::size_t most = 50000000);
// The same for a job already placed in out.expected with out.looks.
void compare_expected(const reader::program &p, round_trip &out);
// The same for a program made a press of while it was read (made_sink,
// made with out.looks), of `hits` hits and `paths` paths.
void compare_made(const made &m, std::size_t hits, std::size_t paths, round_trip &out);

// Each finding's element (reader::finding::element) from a job already
// placed, by the rule of name_elements (program_checks.h): the job's hit or
// path of the same station where the program has it, the first too for the
// same place punched twice. Only the first `most_of_a_kind` findings of
// each kind, where no more are shown.
void name_findings(const round_trip &placed, std::vector<reader::finding> &findings,
                   std::size_t most_of_a_kind = static_cast<std::size_t>(-1));

// The same for a program already made a press of, with the looks it used.
std::vector<difference> compare(const job &expected, const made &program, const look_table &looks);

// What the press does differently with program `a` than with program `b`
// (`b_name` names it in the texts): hits and paths added, removed, moved,
// made another way; sheet events; header and tool table lines.
std::vector<difference> against(const reader::program &a, const reader::program &b, const std::string &b_name);

// The differences that count: neither notes nor explained.
std::size_t faults(const std::vector<difference> &d);

}

#endif
