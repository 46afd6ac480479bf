// The picture of a program read back: from the reader's model to a scene.
#pragma once

#include "reader/program.h"
#include "view/plot.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendra::view {

// A finding of the checks, to be marked where it is.
struct PlotFinding {
  int line = 0;                 // from 1, as the reader counts
  std::optional<double> x, y;   // sheet coordinates, when the finding has a place
  std::string text;
};

struct PlotOptions {
  std::string title;                    // empty: the program's number and name
  std::optional<PlotSize> sheet;        // in place of the program's sheet line
  std::optional<PlotSize> table;        // the table's travel
  std::optional<PlotSize> clamp_zone;   // width along X, depth into the sheet
  std::vector<PlotFinding> findings;
};

PlotScene scene_from_program(const nc::program& program, std::string_view text, const PlotOptions& options);

}  // namespace vendra::view
