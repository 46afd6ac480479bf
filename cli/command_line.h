// What every vendra command shares on its command line: the version text
// and --version, and one way of reporting a bad command line.
#ifndef VENDRA_CLI_COMMAND_LINE_H
#define VENDRA_CLI_COMMAND_LINE_H

#include "vendra/version.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

namespace cli {

// "vendra-post 1.0.0 (commit 0123456789ab)"
inline std::string version_text(const std::string &program)
{
    return program + " " VENDRA_VERSION " (commit " VENDRA_COMMIT ")";
}

inline void add_version_flag(CLI::App &app, const std::string &program)
{
    app.set_version_flag("--version", version_text(program), "print the version and the commit, then exit");
}

// The one error line for a command line that CLI11 refused, named the way
// the user typed it where CLI11 names the option by its long name.
inline std::string describe(const CLI::ParseError &e, int argc, const char *const *argv)
{
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&e) && argc > 1) {
        // A value is missing only when its option ends the line.
        std::string last = argv[argc - 1];
        if (last.size() > 1 && last[0] == '-' && std::string(e.what()).find("missing") != std::string::npos)
            return "error: " + last + " needs a value";
    }
    return std::string("error: ") + e.what();
}

}

#endif
