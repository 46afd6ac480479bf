// Posting nests as vendra-post does: one nest read, checked, run through the
// plug-in and its program written whole or not at all, read back and drawn;
// several nests each in a run of its own.
#ifndef VENDRA_POST_POST_H
#define VENDRA_POST_POST_H

#include "diagnostics/report.h"

#include <string>
#include <vector>

namespace vendra::post {

// What the command line asks for.
struct options {
    std::string version;   // "vendra-post 1.0.0 (commit ...)", the trace's first words
    std::vector<std::string> nests;
    std::string output = "-";   // "-": standard output
    std::string out_dir;
    int jobs = 1;
    std::string plugin;   // empty: the one beside this program
    std::string plot, svg;   // the picture of the program, when asked for
    std::string setup_sheet;   // its setup sheet, when asked for
    bool stop_on_message = false, trace = false, strict = false;
    bool no_checks = false;
    // Every option given that is not about several nests, as the command
    // line of one nest's own run.
    std::vector<std::string> per_nest;
};

// One nest, in this process: its program to `output` ("-": standard output).
// What went wrong is said on `r`; the exit status is r's.
int post_nest(const options &a, diagnostics::report &r, const std::string &nest_path, const std::string &output);

// The nests of a.nests into a.out_dir, each one in a run of this program of
// its own, their lines on `r` led by their names; the exit status is the
// highest of them.
int post_nests(const options &a, diagnostics::report &r);

}

#endif
