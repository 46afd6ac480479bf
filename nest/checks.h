// Checks on a nest that has been read: warnings about jobs that post, but
// not as their author most likely meant, each saying what the program will
// do instead; and the refusals that need the whole nest (subroutine calls
// that come back to their own subroutine, more hits than any sheet has).
//
// Every function here takes a nest as read_nest gives it and needs nothing
// else; the places in the file come from locate() (nest/locate.h).
#ifndef VENDRA_NEST_CHECKS_H
#define VENDRA_NEST_CHECKS_H

#include "machine/limits.h"
#include "nest/nest.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vendra::nest {

// What a warning is about. The names (warning_name) are stable: tools that
// compare a program with its nest key on them.
enum class warning_kind {
    // Job checks.
    shared_station,   // two tool records carry one station number
    no_turret_record,   // a station in the tool table without a turret record
    unused_turret_record,   // a turret record that no station uses
    call_without_station,   // a subroutine call's tool that no station holds
    index_angle,   // an index angle that no C word carries
    no_hits,   // a cut, grid or bolt circle of no hits
    single_hit_grid,   // a G73 grid of one hit each way
    hole_off_radius,   // a bolt circle's first hole off its radius
    thickness,   // a sheet thickness of 0 or below in the header
    plain_variant,   // a variant that the dialect treats as plain
    header_text,   // a name or material that its header line cuts or breaks
    header_cut_character,   // a header line's cut that falls inside a UTF-8 character
    header_not_ascii,   // a header text beyond ASCII, which many controls do not show
    uncalled_subroutine,   // a subroutine that nothing calls
    descriptor_word,   // option letters switched on inside a word
    descriptor_group,   // a Q or U group that cannot be read
    no_program_number,   // special functions without a program number: no header, no tool table
    no_sheet_size,   // no sheet size: nothing is checked against the sheet
    no_s_value,   // a plainly nibbled element without s_value: S1
    inch_numbers,   // an inch nest's sheet, tool or feed given in inches, not mm and m/min
    reference_size,   // F23 or F24 in place of F19: a reference number that the press reads as a size
    subroutine_functions,   // a hit or path punched with other special functions than its station's
    // Jobs that the dialect cannot carry as given (is_dialect_warning).
    direction,   // a circle or arc direction other than 1 or -1
    repeat_pitch,   // a repeated call whose runs are not where the pitches say
    station_number,   // a punching tool in a station numbered 0 or less
    subroutines_in_main,   // subroutines after a main program that nothing ends
    pass_through_number,   // a pass-through text that runs on the block's number
    arc_sweep,   // an arc whose A and B words are written equal
};

// Whether the plug-in refuses a grid element (machine/grid.h, its directions
// as the host hands them over): the host then punches it hit by hit.
bool grid_refused(const nest &n, const element &e);

// The station's Q/U group as the plug-in's group search finds it: records
// in table order (laser tools passed over), Q before U in each, the first
// group that reads (machine/descriptor.h). Each malformed group that the
// search meets before it brings message 1338, and a descriptor-group warning.
struct group_search {
    bool found = false;
    std::size_t record = 0;   // into nest::stations
    char letter = 0;   // 'Q' or 'U'
};
group_search search_groups(const nest &n, int station);

// The A and B words, in degrees before their rounding, that the plug-in
// writes for a nibbled circle or arc: the host's arc helper's start and
// sweep (turned round for direction -1), each taken into [0, 360).
void nibble_angles(const element &e, double &a, double &b);

// "shared-station", "direction", ...
const char *warning_name(warning_kind kind);

// The kinds where the program, written as the dialect writes it, is not
// the job: a program read back differs from its nest exactly there.
bool is_dialect_warning(warning_kind kind);

struct warning {
    warning_kind kind;
    std::string path;   // JSON path of the value the warning is about
    std::string what;   // what is odd, and what the program does instead
};

// Every warning of the nest, in the order of the nest's sections.
std::vector<warning> nest_warnings(const nest &n);
// The same with at most `keep` of each kind kept whole: the rest of a kind
// only counted in `more`, so that a nest of a million odd hits keeps no
// million texts.
std::vector<warning> nest_warnings(const nest &n, std::size_t keep, std::map<warning_kind, std::size_t> &more);

// Only the dialect warnings (is_dialect_warning), as nest_warnings gives them.
std::vector<warning> dialect_warnings(const nest &n);

// Every warning as a line of `r` (kind nest_warning, capped by the kind of
// warning), placed in the nest's text, then the counts of those left out,
// `more` (of the capped nest_warnings) among them. Only the warnings shown
// are looked up in the text, from the places that the reader noted of it
// where `known` gives them.
void say_warnings(diagnostics::report &r, const std::string &file, std::string_view text,
                  const std::vector<warning> &warnings, const std::map<warning_kind, std::size_t> &more = {},
                  const text_places *known = nullptr);

// The refusals that need the whole nest, places included, in the reader's
// list (the first MAX_REPORTED and the total): every subroutine call that
// closes a cycle of calls; else every call of the main program below which
// calls nest deeper than machine::MAX_CALL_DEPTH, then a nest whose hits
// pass machine::MAX_NEST_HITS, or else one whose calls may run more blocks
// than machine::MAX_CALLED_BLOCKS. These are the limits of the program read back
// too: a nest that passes them posts a program that reads back within them.
// None when the nest may be posted.
refusals nest_refusals(const nest &n, std::string_view text);

// The hits that the nest can make: the body with every subroutine call
// expanded (repeats multiplied by their runs), plus each subroutine once as
// written after the main program, a call in it one block that makes no hit
// there (but where no block ends the main program before the subroutines:
// the press then runs their calls in order too); every grid counts count1 ×
// count2, a nibbling segment one.
// Saturates at machine::MAX_NEST_HITS + 1. Only for a nest
// without call cycles.
unsigned long long nest_hits(const nest &n);

// The most blocks that the nest's subroutine calls make the program run,
// every run counted, as the reader counts them: machine::MAX_BLOCKS_PER_ELEMENT
// for each element of a run (one more for each hit of a grid that the
// plug-in refuses), a call inside a run its own runs again. The calls of
// the main program, and of every subroutine when no block ends the main
// program before them. Saturates at machine::MAX_CALLED_BLOCKS + 1. Only for
// a nest without call cycles.
unsigned long long nest_called_blocks(const nest &n);

}

#endif
