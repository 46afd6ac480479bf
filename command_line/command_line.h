// What every vendra command shares on its command line: the version text
// and --version, --help with the exit statuses, and one way of parsing and
// of reporting a bad command line.
#ifndef VENDRA_COMMAND_LINE_COMMAND_LINE_H
#define VENDRA_COMMAND_LINE_COMMAND_LINE_H

#include "command_line/near_miss.h"
#include "diagnostics/exit_status.h"
#include "diagnostics/report.h"
#include "vendra/version.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <new>
#include <string>

namespace vendra::command_line {

// "vendra-post 1.0.0 (commit 0123456789ab)"
inline std::string version_text(const std::string &program)
{
    return program + " " VENDRA_VERSION " (commit " VENDRA_COMMIT ")";
}

inline void add_version_flag(CLI::App &app, const std::string &program)
{
    app.set_version_flag("--version", version_text(program), "print the version and the commit, then exit");
}

// The picture's files, which both commands write; `also` where they come
// beside the command's own output.
inline void add_picture_options(CLI::App &app, std::string &plot, std::string &svg, std::string &setup_sheet, bool also)
{
    const std::string write = also ? "also write " : "write ";
    app.add_option("--plot", plot,
                   write + "the picture of the program: one HTML page that needs nothing else (docs/picture.md)")
        ->type_name("FILE.html");
    app.add_option("--svg", svg, write + "the same picture as a static SVG")->type_name("FILE.svg");
    app.add_option("--setup-sheet", setup_sheet,
                   write +
                       "the setup sheet: one printable A4 page with the sheet, the clamps, every station's "
                       "tool at scale with its hits and time, and the estimate (docs/vendra-view.md)")
        ->type_name("FILE.html");
}

// What is wrong with a command line that CLI11 refused, naming the option
// the way the user typed it where CLI11 names it by its long name.
inline std::string describe(const CLI::ParseError &e, int argc, const char *const *argv)
{
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&e) && argc > 1) {
        // A value is missing only when its option ends the line.
        std::string last = argv[argc - 1];
        if (last.size() > 1 && last[0] == '-' && std::string(e.what()).find("missing") != std::string::npos)
            return last + " needs a value";
    }
    return e.what();
}

// --help and what it shows after the options: the command's exit statuses.
inline void add_help(CLI::App &app, diagnostics::command c)
{
    app.set_help_flag("-h,--help", "print this help with the exit statuses, then exit");
    app.footer(diagnostics::exit_status_help(c));
    app.get_formatter()->column_width(26);
}

// Parses the command line; false when the command goes no further: --help
// or --version printed (`exit_code` is CLI11's), or the line refused (its
// line said on `r`, `exit_code` the status it gives).
inline bool parse(CLI::App &app, int argc, char **argv, diagnostics::report &r, int &exit_code)
{
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        exit_code = app.exit(e);
        return false;
    } catch (const CLI::CallForVersion &e) {
        exit_code = app.exit(e);
        return false;
    } catch (const CLI::ParseError &e) {
        r.say<diagnostics::kind::command_line>(describe(e, argc, argv));
        exit_code = r.exit_code();
        return false;
    }
    return true;
}

// The first option that `app` (parsed with allow_extras) does not know, said
// with the one it most likely means; false when there is none.
inline bool say_unknown_option(const CLI::App &app, diagnostics::report &r)
{
    for (const std::string &extra : app.remaining()) {
        if (extra == "--") continue;
        std::string meant = nearest_option(app, extra);
        if (meant.empty()) r.say<diagnostics::kind::unknown_option>(extra);
        else r.say<diagnostics::kind::unknown_option_near>(extra, meant);
        return true;
    }
    return false;
}

// A command's whole run: memory that runs out anywhere in it is said as `K`
// and ends the command with that line's status.
template <diagnostics::kind K, class Run> int run_guarded(diagnostics::report &r, Run run)
{
    try {
        return run();
    } catch (const std::bad_alloc &) {
        r.say<K>();
        return r.exit_code();
    }
}

}

#endif
