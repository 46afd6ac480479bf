// The plug-in's messages (pp_wait_for_key) as the simulated host reports
// them: each with the element that was running (its JSON path, tool and
// station), repeats of one message for one element folded into one line,
// and at most MAX_MESSAGE_LINES lines for each kind of element, so that no
// nest fills standard error:
//
//   message: body[3] nibble_line, tool 104, station 4: Bad Q or U ...
//   message (11 times): body[7] hit, tool 101, station 1: Block number exceeds 10.
//   message: 250 more at hit elements, not shown
//
// A message outside every element (header, closing blocks) has no element
// part and is printed at once.
#ifndef VENDRA_SIM_MESSAGES_H
#define VENDRA_SIM_MESSAGES_H

#include "nest/nest.h"

#include <cstddef>
#include <iosfwd>
#include <string>

namespace vendra::sim {

constexpr std::size_t MAX_MESSAGE_LINES = 20;   // per kind of element
constexpr std::size_t MAX_MESSAGE_TEXT = 200;   // bytes of one message text shown

// A new run: nothing pending, no lines counted; lines go to `out`.
void start_messages(const nest::nest *n, std::ostream &out);

// The element that runs from now on, valid until the next call; null
// outside every element. The message folded for the element before is
// printed.
void element_running(const nest::element *e);

// One message of the plug-in.
void take_message(const char *text);

// The end of the run: what is pending, and the lines left out.
void finish_messages();

}

#endif
