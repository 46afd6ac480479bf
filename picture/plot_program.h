// The picture of a program read back: from the reader's model to a scene.
#pragma once

#include "machine/timing.h"
#include "reader/checks.h"
#include "reader/program.h"
#include "reader/reader.h"
#include "nest/nest.h"
#include "picture/plot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendra::picture {

// A finding of the checks, to be marked where it is.
struct PlotFinding {
    int line = 0;   // from 1, as the reader counts
    std::optional<double> x, y;   // sheet coordinates, when the finding has a place
    std::string text;
};

struct PlotOptions {
    std::string title;   // empty: the program's number and name, else file's name
    std::string file;   // the program's file, as the user named it
    std::optional<PlotSize> sheet;   // in place of the program's sheet line
    std::optional<PlotSize> table;   // the table's travel
    std::optional<PlotSize> clamp_zone;   // width along X, depth into the sheet
    std::optional<std::vector<double>> clamps;   // in place of the sheet line's
    // Outlines of the stations that the program's tool table lacks (a program
    // of a variant without one), from the nest the program was posted from.
    std::vector<PlotTool> nest_tools;
    std::vector<PlotFinding> findings;
    // The machine's timing for the estimate of when each mark is punched.
    machine::timing_profile timing;
    std::string timing_from;   // where it came from; empty: the defaults
};

// The picture's options from the limits that the checks were given (a nest's
// sheet, table, clamps and dead zones) and what the checks found. Findings
// past the first `texts` keep their line and place, not their text: the page
// tells the first PAGE_WARNINGS only, the SVG every one.
PlotOptions picture_options(const std::string &file, const reader::limits &limits,
                            const std::vector<reader::finding> &findings, const nest::nest *nest = nullptr,
                            std::size_t texts = SIZE_MAX);

PlotScene scene_from_program(const reader::program &program, std::string_view text, const PlotOptions &options);

}   // namespace vendra::picture

namespace vendra::picture {

// Writes the page to html_path and the SVG to svg_path (either may be
// empty), each whole or not at all. false with the reason in error. What the
// drawing could not show as it is (lengths past its reach) is said in
// `warning`, empty when there is nothing to say.
bool write_picture(const reader::program &program, std::string_view text, const PlotOptions &options,
                   const std::string &html_path, const std::string &svg_path, std::string &error,
                   std::string *warning = nullptr);

// Reads the text first: a text the reader refuses gives its error
// ("FILE:LINE: what: text") and no file.
bool plot_text(std::string_view text, const std::string &file_name, const reader::options &read_options,
               const PlotOptions &options, const std::string &html_path, const std::string &svg_path,
               std::string &error);

}   // namespace vendra::picture

namespace vendra::picture {

// Whether the picture's files would overwrite each other or a file that the
// command reads or writes (the program, the nest): true with the error.
bool picture_paths_clash(const std::string &html_path, const std::string &svg_path,
                         const std::vector<std::string> &others, std::string &error);

// The picture of a program that vendra-post has just written from a nest:
// read back, checked against the nest's limits, the findings marked; and
// from the same reading its setup sheet (setup_sheet.h) when sheet_path is
// given.
bool plot_posted(const std::string &program, const std::string &file_name, const nest::nest &nest,
                 const std::string &html_path, const std::string &svg_path, std::string &error,
                 std::string *warning = nullptr, const std::string &sheet_path = "");

}   // namespace vendra::picture
