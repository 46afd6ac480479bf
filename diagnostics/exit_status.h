// The exit statuses of vendra-post and vendra-view: one table for both
// commands, each status with one meaning (docs/exit-status.md).
#ifndef VENDRA_DIAGNOSTICS_EXIT_STATUS_H
#define VENDRA_DIAGNOSTICS_EXIT_STATUS_H

#include <string>

namespace vendra::diagnostics {

enum class exit_status : int {
    done = 0,   // the program was written, or read
    falls_short = 1,   // the run stopped; the program read back differs from its nest
    refused = 2,   // the command line, or an input that could not be read or was refused
    no_plugin = 3,   // the plug-in could not be loaded or is incomplete
    not_written = 4,   // an output (the program, its picture, the summary) could not be written
};

enum class command { post, view };

struct status_row {
    exit_status status;
    // What the status means for each command, as --help shows it (lines
    // after the first indented by five); null where the command never
    // exits with it.
    const char *post;
    const char *view;
};

constexpr status_row STATUSES[] = {
    {exit_status::done, "the program was written",
     "the program was read (its warnings, if any, are on standard error)"},
    {exit_status::falls_short,
     "the run stopped: a handler or a message answered with stop, or a block did\n"
     "     not fit in the block buffer",
     "the program differs from the nest (--nest) or from the other program (--against),\n"
     "     or it has warnings and --strict was given"},
    {exit_status::refused, "the nest was refused, could not be read, or the command line was wrong",
     "the program or the nest was refused, a file could not be read, or the command\n"
     "     line was wrong"},
    {exit_status::no_plugin, "the plug-in could not be loaded, lacks post_dll_set_pp_vars or left a slot empty",
     nullptr},
    {exit_status::not_written,
     "the program was complete but could not be written, or its picture (--plot, --svg)\n"
     "     or its setup sheet (--setup-sheet) could not",
     "the picture (--plot, --svg), the setup sheet or the summary could not be written"},
};

// What a warning becomes under --strict: vendra-post refuses the nest,
// vendra-view reports the program as falling short.
constexpr exit_status strict_status(command c)
{
    return c == command::post ? exit_status::refused : exit_status::falls_short;
}

// "Exit status:\n  0  the program was written\n..." for --help.
std::string exit_status_help(command c);

}

#endif
