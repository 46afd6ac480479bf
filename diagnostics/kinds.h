// Every kind of line that vendra-post and vendra-view print on standard
// error, in one table: its stable name, the word that leads it, the exit
// status it gives, whether --strict makes it an error, its cap and its
// wording. docs/exit-status.md lists them.
//
// A wording holds {0}, {1}, ... for the values given with the line. A line
// may also name a place (FILE:LINE:COLUMN: PATH:), which comes before it.
// A capped kind prints at most `cap` lines in each of its groups (a kind of
// warning, a kind of element), then one line that counts the rest, worded
// by `more`: {0} the file, {1} how many, {2} the group.
#ifndef VENDRA_DIAGNOSTICS_KINDS_H
#define VENDRA_DIAGNOSTICS_KINDS_H

#include "diagnostics/exit_status.h"
#include "diagnostics/one_line.h"

#include <cstddef>

namespace vendra::diagnostics {

enum class kind {
    // The command line: the usage line follows.
    command_line,
    unknown_option,
    unknown_option_near,
    needs_option,
    no_nest,
    several_nests,
    picture_of_several,
    output_and_out_dir,
    no_program,
    picture_of_several_programs,
    // The inputs.
    cannot_read,
    no_program_in_folder,
    program_is_nest,
    nest_is_program,
    units_unknown,
    nest_refused,
    nest_warning,
    program_refused,
    dialect_warning,
    cannot_compare,
    out_of_memory,
    // Where the outputs go.
    output_is_nest,
    same_output,
    picture_paths,
    out_dir,
    cannot_write,
    picture_not_written,
    picture_clipped,
    posted_picture_clipped,
    summary_not_written,
    // The plug-in.
    plugin_not_loaded,
    plugin_lacks_entry,
    plugin_slot_empty,
    // The run.
    run_stopped,
    run_out_of_memory,
    cannot_run,
    run_signal,
    run_lost,
    plugin_message,
    trace,
    estimate,
    // The program read back.
    program_not_read_back,
    program_warning,
    difference,
    note,
};

// The word that leads a line: "error: ", ...; `none` for a line that
// brings its own (the host's reason for a stop).
enum class severity { error, warning, difference, note, message, trace, none };

constexpr const char *severity_word(severity s)
{
    switch (s) {
    case severity::error: return "error";
    case severity::warning: return "warning";
    case severity::difference: return "difference";
    case severity::note: return "note";
    case severity::message: return "message";
    case severity::trace: return "trace";
    case severity::none: return "";
    }
    return "";
}

// Bytes of a message of the plug-in shown.
constexpr std::size_t MESSAGE_TEXT_BYTES = 200;
// Lines of each group of a capped kind.
constexpr std::size_t LINES_PER_GROUP = 20;

constexpr const char MORE_OF_THE_KIND[] = "{0}: and {1} more of the kind {2}";

struct kind_info {
    kind id;
    const char *name;
    severity lead;
    exit_status status;   // the status the line gives; done for none
    bool strict;   // --strict makes it an error (strict_status)
    bool usage;   // the command's usage line follows
    std::size_t cap;   // lines per group; 0: every line
    std::size_t line_bytes;   // the line is cut past this
    std::size_t text_bytes;   // the last value is cut past this; 0: only the line
    const char *wording;
    const char *more;   // the count of the lines past the cap
    const char *more_alone;   // the same for the lines of no group
};

constexpr kind_info KINDS[] = {
    // id, name, lead, status, strict, usage, cap, line_bytes, text_bytes, wording, more, more_alone
    {kind::command_line, "command-line", severity::error, exit_status::refused, false, true, 0, MAX_LINE_BYTES, 0,
     "{0}", nullptr, nullptr},
    {kind::unknown_option, "unknown-option", severity::error, exit_status::refused, false, true, 0, MAX_LINE_BYTES, 0,
     "unknown option {0}", nullptr, nullptr},
    {kind::unknown_option_near, "unknown-option-near", severity::error, exit_status::refused, false, true, 0,
     MAX_LINE_BYTES, 0, "unknown option {0} (did you mean {1}?)", nullptr, nullptr},
    // An option given without the one it works with: what the second one is for.
    {kind::needs_option, "needs-option", severity::error, exit_status::refused, false, true, 0, MAX_LINE_BYTES, 0,
     "{0} works only with {1} ({2})", nullptr, nullptr},
    {kind::no_nest, "no-nest", severity::error, exit_status::refused, false, true, 0, MAX_LINE_BYTES, 0,
     "no nest file given", nullptr, nullptr},
    {kind::several_nests, "several-nests", severity::error, exit_status::refused, false, true, 0, MAX_LINE_BYTES, 0,
     "several nest files need --out-dir (also given: {0})", nullptr, nullptr},
    {kind::picture_of_several, "picture-of-several-nests", severity::error, exit_status::refused, false, true, 0,
     MAX_LINE_BYTES, 0, "--plot, --svg and --setup-sheet draw one nest's program", nullptr, nullptr},
    {kind::output_and_out_dir, "output-and-out-dir", severity::error, exit_status::refused, false, true, 0,
     MAX_LINE_BYTES, 0, "-o and --out-dir exclude each other", nullptr, nullptr},
    {kind::no_program, "no-program", severity::error, exit_status::refused, false, true, 0, MAX_LINE_BYTES, 0,
     "no program given", nullptr, nullptr},
    {kind::picture_of_several_programs, "picture-of-several-programs", severity::error, exit_status::refused, false,
     true, 0, MAX_LINE_BYTES, 0, "--plot, --svg and --setup-sheet draw one program (given: {0} programs)", nullptr,
     nullptr},

    {kind::cannot_read, "cannot-read", severity::error, exit_status::refused, false, false, 0, MAX_LINE_BYTES, 0,
     "cannot read {0}: {1}", nullptr, nullptr},
    {kind::no_program_in_folder, "no-program-in-folder", severity::error, exit_status::refused, false, false, 0,
     MAX_LINE_BYTES, 0, "{0}: no program in this folder (a file ending in .nc)", nullptr, nullptr},
    // The nest and the program mixed up: each command names the other.
    {kind::program_is_nest, "program-is-nest", severity::error, exit_status::refused, false, false, 0, MAX_LINE_BYTES,
     0,
     "{0} is a nest (JSON), not an NC program: vendra-post {0} posts it; vendra-view PROGRAM.nc --nest {0} "
     "compares a program with it",
     nullptr, nullptr},
    {kind::nest_is_program, "nest-is-program", severity::error, exit_status::refused, false, false, 0, MAX_LINE_BYTES,
     0, "{0} is an NC program, not a nest (JSON): vendra-view {0} reads it back", nullptr, nullptr},
    // A program whose words do not tell its units, said once: why, and how
    // to choose.
    {kind::units_unknown, "units-unknown", severity::warning, exit_status::done, true, false, 0, MAX_LINE_BYTES, 0,
     "the program does not tell its units ({0}): read as mm; --units inch reads it in inches", nullptr, nullptr},
    {kind::nest_refused, "nest-refused", severity::error, exit_status::refused, false, false, LINES_PER_GROUP,
     MAX_LINE_BYTES, 0, "{0}", "{0}: and {1} more", "{0}: and {1} more"},
    {kind::nest_warning, "nest-warning", severity::warning, exit_status::done, true, false, LINES_PER_GROUP,
     MAX_LINE_BYTES, 0, "{0}", MORE_OF_THE_KIND, nullptr},
    {kind::program_refused, "program-refused", severity::error, exit_status::refused, false, false, 0, MAX_LINE_BYTES,
     0, "{0}", nullptr, nullptr},
    {kind::dialect_warning, "dialect-warning", severity::warning, exit_status::done, true, false, LINES_PER_GROUP,
     MAX_LINE_BYTES, 0, "{0} ({1}:{2} reads so)", MORE_OF_THE_KIND, nullptr},
    {kind::cannot_compare, "cannot-compare", severity::error, exit_status::refused, false, false, 0, MAX_LINE_BYTES, 0,
     "cannot compare: {0}", nullptr, nullptr},
    {kind::out_of_memory, "out-of-memory", severity::error, exit_status::refused, false, false, 0, MAX_LINE_BYTES, 0,
     "out of memory", nullptr, nullptr},

    {kind::output_is_nest, "output-is-nest", severity::error, exit_status::refused, false, false, 0, MAX_LINE_BYTES, 0,
     "the output {0} is the nest file {1} itself", nullptr, nullptr},
    {kind::same_output, "same-output", severity::error, exit_status::refused, false, false, 0, MAX_LINE_BYTES, 0,
     "{0} and {1} would both write {2}", nullptr, nullptr},
    {kind::picture_paths, "picture-paths", severity::error, exit_status::refused, false, false, 0, MAX_LINE_BYTES, 0,
     "{0}", nullptr, nullptr},
    {kind::out_dir, "out-dir", severity::error, exit_status::not_written, false, false, 0, MAX_LINE_BYTES, 0,
     "cannot write to {0}: {1}", nullptr, nullptr},
    {kind::cannot_write, "cannot-write", severity::error, exit_status::not_written, false, false, 0, MAX_LINE_BYTES, 0,
     "cannot write {0}: {1}", nullptr, nullptr},
    {kind::picture_not_written, "picture-not-written", severity::error, exit_status::not_written, false, false, 0,
     MAX_LINE_BYTES, 0, "{0}", nullptr, nullptr},
    // Lengths past what the picture draws, drawn at its bound: a warning
    // that --strict counts for vendra-view; vendra-post has written its
    // program by then.
    {kind::picture_clipped, "picture-clipped", severity::warning, exit_status::done, true, false, 0, MAX_LINE_BYTES, 0,
     "the picture: {0}", nullptr, nullptr},
    {kind::posted_picture_clipped, "posted-picture-clipped", severity::warning, exit_status::done, false, false, 0,
     MAX_LINE_BYTES, 0, "the picture: {0}", nullptr, nullptr},
    {kind::summary_not_written, "summary-not-written", severity::error, exit_status::not_written, false, false, 0,
     MAX_LINE_BYTES, 0, "cannot write the summary to standard output", nullptr, nullptr},

    {kind::plugin_not_loaded, "plugin-not-loaded", severity::error, exit_status::no_plugin, false, false, 0,
     MAX_LINE_BYTES, 0, "cannot load the plug-in {0}: {1}", nullptr, nullptr},
    {kind::plugin_lacks_entry, "plugin-lacks-entry", severity::error, exit_status::no_plugin, false, false, 0,
     MAX_LINE_BYTES, 0, "the plug-in {0} lacks post_dll_set_pp_vars", nullptr, nullptr},
    {kind::plugin_slot_empty, "plugin-slot-empty", severity::error, exit_status::no_plugin, false, false, 0,
     MAX_LINE_BYTES, 0, "the plug-in {0} left {1} slot(s) empty, the first {2}", nullptr, nullptr},

    // The host's reason for a stop is a whole line: "stopped: ..." or
    // "error: block 41 does not fit in the block buffer".
    {kind::run_stopped, "run-stopped", severity::none, exit_status::falls_short, false, false, 0, MAX_LINE_BYTES, 0,
     "{0}", nullptr, nullptr},
    {kind::run_out_of_memory, "run-out-of-memory", severity::error, exit_status::falls_short, false, false, 0,
     MAX_LINE_BYTES, 0, "out of memory", nullptr, nullptr},
    {kind::cannot_run, "cannot-run", severity::error, exit_status::not_written, false, false, 0, MAX_LINE_BYTES, 0,
     "cannot run {0}: {1}", nullptr, nullptr},
    {kind::run_signal, "run-signal", severity::error, exit_status::falls_short, false, false, 0, MAX_LINE_BYTES, 0,
     "the run ended by signal {0}", nullptr, nullptr},
    {kind::run_lost, "run-lost", severity::error, exit_status::falls_short, false, false, 0, MAX_LINE_BYTES, 0,
     "the run's end was not seen: its status is lost", nullptr, nullptr},
    {kind::plugin_message, "plugin-message", severity::message, exit_status::done, false, false, LINES_PER_GROUP,
     MAX_LINE_BYTES, MESSAGE_TEXT_BYTES, "{0}", "{1} more at {2} elements, not shown",
     "{1} more outside the elements, not shown"},
    // A block of the trace shows whole: it is bounded by the block buffer.
    {kind::trace, "trace", severity::trace, exit_status::done, false, false, 0, NO_CUT, 0, "{0}", nullptr, nullptr},
    // What a written program makes the machine do and how long it runs, a
    // line of its own: "out.nc: 25 hits, 4 nibbled paths, 5 tool changes, estimated 1:02".
    {kind::estimate, "estimate", severity::none, exit_status::done, false, false, 0, MAX_LINE_BYTES, 0, "{0}", nullptr,
     nullptr},

    {kind::program_not_read_back, "program-not-read-back", severity::warning, exit_status::done, true, false, 0,
     MAX_LINE_BYTES, 0, "{0} (the program does not read back as a program of the press)", nullptr, nullptr},
    {kind::program_warning, "program-warning", severity::warning, exit_status::done, true, false, LINES_PER_GROUP,
     MAX_LINE_BYTES, 0, "{0}", MORE_OF_THE_KIND, nullptr},
    {kind::difference, "difference", severity::difference, exit_status::falls_short, false, false, LINES_PER_GROUP,
     MAX_LINE_BYTES, 0, "{0}", MORE_OF_THE_KIND, "{0}: and {1} more"},
    // What differs in the order alone, not in the part.
    {kind::note, "note", severity::note, exit_status::done, false, false, LINES_PER_GROUP, MAX_LINE_BYTES, 0, "{0}",
     MORE_OF_THE_KIND, "{0}: and {1} more"},
};

constexpr std::size_t KIND_COUNT = sizeof KINDS / sizeof KINDS[0];

constexpr const kind_info &info(kind k) { return KINDS[static_cast<std::size_t>(k)]; }

// The values a wording takes: one past its highest {N}.
constexpr std::size_t arity(const char *wording)
{
    std::size_t n = 0;
    for (const char *p = wording; p && *p; ++p)
        if (p[0] == '{' && p[1] >= '0' && p[1] <= '9' && p[2] == '}' && std::size_t(p[1] - '0') + 1 > n)
            n = std::size_t(p[1] - '0') + 1;
    return n;
}

constexpr bool table_in_order()
{
    for (std::size_t i = 0; i < KIND_COUNT; ++i)
        if (static_cast<std::size_t>(KINDS[i].id) != i) return false;
    return true;
}
static_assert(table_in_order() && KIND_COUNT == static_cast<std::size_t>(kind::note) + 1,
              "KINDS lists every kind once, in the order of the enum");

}

#endif
