// The checks of vendra-view on a program while it is being written: the
// reader fed chunk by chunk, nothing of the program kept. vendra-post runs
// them on every program it writes.
#ifndef VENDRA_READBACK_PROGRAM_CHECKS_H
#define VENDRA_READBACK_PROGRAM_CHECKS_H

#include "reader/checks.h"
#include "reader/reader.h"
#include "diagnostics/report.h"
#include "nest/nest.h"
#include "readback/estimate.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vendra::readback {

// What a nest tells the checks: its sheet, table, clamps and clamp zones,
// and the outline of the tool in each station.
reader::limits limits_of(const nest::nest &n);

// The nest's element that asked for each finding's hit or path, as the
// finding's `element`: the hit or path of the same station where the nest
// places it (the second of the same place, for the same place punched
// twice, whose first is named too). The nest's items are placed only when
// a finding is about one.
void name_elements(const nest::nest &n, std::vector<reader::finding> &findings);

// How a program posted from the nest is to be read: its units, and whether
// its main program ends before the subroutines.
reader::options reader_options_of(const nest::nest &n);

// The findings of a program as lines of `r` (kind program_warning, capped by
// the kind of finding), then the counts of those past the cap, kept or not.
void say_findings(diagnostics::report &r, const std::string &program, const reader::checker &checks);

class program_checks {
public:
    explicit program_checks(const nest::nest &n);
    void feed(const char *data, std::size_t size);
    // Once the program is complete: its findings as lines of `r`, or the
    // one line that says why it does not read back.
    void finish(diagnostics::report &r, const std::string &program);
    // The estimate of the program's time on the nest's machine.timing, once
    // finish() has read it back; null when it did not read back.
    const estimate *estimated() const { return read_back_ ? &estimator_.result() : nullptr; }

private:
    const nest::nest &nest_;
    reader::checker checks_;
    estimator estimator_;
    reader::tee both_;
    reader::reader reader_;
    bool read_back_ = false;
};

}

#endif
