// Reading one program back as vendra-view does: read through the checks
// (with a nest, by its units, limits and ending), compared with the nest's
// job, drawn, and summed up on standard output.
#ifndef VENDRA_REVIEW_REVIEW_H
#define VENDRA_REVIEW_REVIEW_H

#include "diagnostics/report.h"

#include <string>

namespace vendra::review {

// What the command line asks for.
struct options {
    std::string program;     // the NC program's file
    std::string nest;        // the nest it was posted from; empty: none
    std::string against;     // another program to compare it with; empty: none
    std::string units;       // "", "mm" or "inch"
    std::string plot, svg;   // the picture's files, when asked for
    std::string timing;      // a timing profile's file; empty: the nest's, else the defaults
    std::string setup_sheet; // the setup sheet's file, when asked for
    bool json = false, strict = false;
};

// The whole reading back, its lines on `r` and the summary on standard
// output; the exit status, r's.
int review_program(const options &a, diagnostics::report &r);

}

#endif
