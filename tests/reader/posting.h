// Nests posted through the plug-in and the simulated host in the test's own
// process, and their programs read back and compared: what the round-trip
// and mutation tests share.
#ifndef VENDRA_TESTS_READER_POSTING_H
#define VENDRA_TESTS_READER_POSTING_H

#include "nest/nest.h"
#include "reader/reader.h"
#include "readback/program_checks.h"
#include "readback/roundtrip.h"
#include "sim/host.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace posting {

// The plug-in, loaded once as vendra-post loads it.
inline void load_plugin()
{
    static bool loaded = false;
    if (loaded) return;
    void *library = dlopen(VENDRA_LIBRARY, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    void *entry = dlsym(library, "post_dll_set_pp_vars");
    ASSERT_NE(entry, nullptr);
    void (*set_pp_vars)(void);
    std::memcpy(&set_pp_vars, &entry, sizeof set_pp_vars);
    vendra::sim::clear_slots();
    set_pp_vars();
    loaded = true;
}

struct posted {
    bool ran = false;   // the host wrote a program
    std::string program;
};

inline posted post(const vendra::nest::nest &n)
{
    load_plugin();
    static std::ostringstream quiet;
    quiet.str("");
    vendra::sim::host_options options;
    options.diagnostics = &quiet;
    vendra::sim::install_nest(n, options);
    vendra::sim::run_result r = vendra::sim::run_program();
    posted out;
    out.ran = !r.stopped;
    out.program = vendra::sim::state().program;
    return out;
}

// As vendra-post and vendra-view read a program of this nest.
inline vendra::reader::options options_for(const vendra::nest::nest &n)
{
    return vendra::readback::reader_options_of(n);
}

// The differences that count, one a line.
inline std::string describe(const std::vector<vendra::readback::difference> &diffs)
{
    std::string s;
    for (const vendra::readback::difference &d : diffs)
        if (!d.explained_by)
            s += std::string(d.note ? "  note " : "  ") + "line " + std::to_string(d.at.line) + ": " + d.where + ": " +
                d.what + "\n";
    return s;
}

// The notes alone.
inline std::size_t notes(const std::vector<vendra::readback::difference> &diffs)
{
    std::size_t n = 0;
    for (const vendra::readback::difference &d : diffs)
        n += d.note;
    return n;
}

}

#endif
