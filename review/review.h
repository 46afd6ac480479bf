// Reading one program back as vendra-view does: read through the checks
// (with a nest, by its units, limits and ending), compared with the nest's
// job, drawn, and summed up on standard output.
#ifndef VENDRA_REVIEW_REVIEW_H
#define VENDRA_REVIEW_REVIEW_H

#include "diagnostics/report.h"

#include <cstddef>
#include <string>

namespace vendra::review {

// The summaries of several programs on one standard output: the text ones
// a blank line apart, the JSON ones the elements of one array, which
// end_list closes. A program refused before its summary adds none.
struct summary_list {
    std::size_t written = 0;
};

// What the command line asks for.
struct options {
    std::string program;   // the NC program's file
    std::string nest;   // the nest it was posted from; empty: none
    std::string against;   // another program to compare it with; empty: none
    std::string units;   // "", "mm" or "inch"
    std::string plot, svg;   // the picture's files, when asked for
    std::string timing;   // a timing profile's file; empty: the nest's, else the defaults
    std::string setup_sheet;   // the setup sheet's file, when asked for
    bool json = false, strict = false;
    // The summary alone of a file without a nest is read through a buffer of
    // this many bytes, never held whole; 0: held whole.
    std::size_t window = std::size_t(1) << 20;
    summary_list *list = nullptr;   // one of several programs; null: the only one
};

// The whole reading back, its lines on `r` and the summary on standard
// output; the exit status, r's.
int review_program(const options &a, diagnostics::report &r);

// The end of several programs' summaries: the JSON array closed.
void end_list(const options &a, diagnostics::report &r, const summary_list &list);

}

#endif
