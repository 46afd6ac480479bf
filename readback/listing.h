// Every hit and nibbled path of a program as JSON, for scripts: where it
// lands, with which station, index angle and special functions, the block
// that makes it and, against a nest, the element it stands for. The schema
// is in docs/vendra-view.md ("JSON"). Written as text as it goes, as the
// summary is.
#ifndef VENDRA_READBACK_LISTING_H
#define VENDRA_READBACK_LISTING_H

#include "reader/program.h"
#include "readback/json_text.h"
#include "readback/roundtrip.h"

namespace vendra::readback {

// `trip` (with --nest) names each one's element; null leaves it out.
void hit_list(json_text &j, const reader::program &p, const round_trip *trip);
void path_list(json_text &j, const reader::program &p, const round_trip *trip);

// The functions on, each with its G code and values.
void functions_json(json_text &j, const reader::function_state &f);

}

#endif
