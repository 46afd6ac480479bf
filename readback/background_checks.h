// The checks of a program on a thread of their own, fed the chunks as they
// are written: the writing does not wait for the reading back. Their lines
// are the ones that program_checks gives, in the same order.
#ifndef VENDRA_READBACK_BACKGROUND_CHECKS_H
#define VENDRA_READBACK_BACKGROUND_CHECKS_H

#include "nest/nest.h"
#include "readback/program_checks.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vendra::readback {

// Chunks that may wait between the writer and the reader; past this the
// writer waits, so the program is never held whole.
const std::size_t QUEUED_CHUNKS = 8;

class background_checks {
public:
    explicit background_checks(const nest::nest &n);
    // Unfinished (a stopped run): the chunks still waiting are dropped and
    // the thread is joined before the checks go.
    ~background_checks();
    background_checks(const background_checks &) = delete;
    background_checks &operator=(const background_checks &) = delete;

    void feed(const char *data, std::size_t size);
    // Waits for every chunk fed to be read; an exception thrown while the
    // thread read them is thrown here.
    void finish(diagnostics::report &r, const std::string &program);
    // After finish(): as program_checks::estimated().
    const estimate *estimated() const { return checks_.estimated(); }

private:
    struct queue;
    program_checks checks_;
    std::unique_ptr<queue> queue_;   // null: read in the caller's thread
};

}

#endif
