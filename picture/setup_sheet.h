// The setup sheet of a program: one printable page (A4) for whoever loads the
// turret before the run: the program, its material and sheet with the
// clamps, every station with its tool drawn at scale, its hits and time,
// the estimate of the run and a small picture of the sheet. Self-contained
// like the picture: its style and drawings are inside it.
#pragma once

#include "nest/nest.h"
#include "picture/plot.h"
#include "picture/plot_program.h"
#include "reader/program.h"
#include "readback/estimate.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vendra::picture {

// One line of the sheet's facts: the program's, the nest's where the
// program does not say it, or missing.
struct SheetFact {
    enum Source { program, nest, missing } source = program;
    std::string label, value;
};

struct SheetStation {
    int station = 0;
    PlotTool tool;   // its outline, size and colour, as the picture draws it
    bool in_table = false;   // the program's tool table has a line for it
    bool used = false;   // the program punches or nibbles with it, or turns the turret to it
    bool from_nest = false;   // its tool, S and K are the nest's: the program's table has none
    bool has_sk = false;
    int s = 0, k = 1;
    std::string words;   // the table line's words after S and K ("F4 A20 B5 G90 H30")
    std::size_t hits = 0, paths = 0;
    double nibbled = 0;   // mm
    bool timed = false;   // the estimate has a part of it
    double strokes = 0, seconds = 0;   // its strokes, and its seconds of punching and positioning
};

struct SetupSheet {
    std::string title;   // the program's number and name, else the file's name
    std::string file;
    std::vector<SheetFact> facts;
    bool has_table = false;   // the program carries a tool table
    std::vector<SheetStation> stations;   // in station order
    double tool_scale = 1;   // the tools are drawn at 1 : tool_scale
    readback::estimate estimate;   // how long the program runs
    std::string profile_from;   // where the machine's figures come from; empty: the defaults
    PlotScene scene;   // the small picture of the sheet, as much as paper shows
    std::size_t hits_drawn = 0;   // its marks, fewer than the hits when overlapping ones were merged
    std::size_t moves_left_out = 0;   // positions of the moves that it does not draw
};

// Every station of the tool table and every station the program uses, in
// station order; with a nest, the nest's tools, S and K for stations the
// program's table lacks, and its facts where the header has none. The
// estimate is the one given (made in the pass that read the program), else
// the program's on the options' timing profile.
SetupSheet setup_sheet(const reader::program &program, std::string_view text, const PlotOptions &options,
                       const nest::nest *nest, const readback::estimate *estimate = nullptr);

// The page: A4, one sheet of paper as long as the turret fits, more when it
// does not (the table's head on each).
std::string render_setup_sheet(const SetupSheet &sheet);

// The page written to `path` whole or not at all; false with the reason.
bool write_setup_sheet(const SetupSheet &sheet, const std::string &path, std::string &error);

// Whether the sheet would overwrite a file that the command reads or writes
// (the program, the nest, the pictures): true with the error.
bool setup_sheet_path_clashes(const std::string &path, const std::vector<std::string> &others, std::string &error);

}   // namespace vendra::picture
