// The plug-in's messages (pp_wait_for_key) as the simulated host reports
// them: each with the element that was running (its JSON path, tool and
// station), repeats of one message while one element runs folded into one
// line, and at most a cap of lines for each kind of element (kind
// plugin_message), so that no nest fills standard error:
//
//   message: body[3] nibble_line, tool 104, station 4: Bad Q or U ...
//   message (11 times): body[7] hit, tool 101, station 1: Block number exceeds 10.
//   message: 250 more at hit elements, not shown
//
// A message outside every element (header, closing blocks) has no element
// part and is printed at once.
//
// A message costs a comparison with the one before while it folds; past the
// cap of its kind of element it is only counted. An element's words are
// built for the lines printed only.
#ifndef VENDRA_DIAGNOSTICS_MESSAGES_H
#define VENDRA_DIAGNOSTICS_MESSAGES_H

#include "diagnostics/kinds.h"
#include "diagnostics/report.h"

#include <cstddef>
#include <functional>
#include <string>

namespace vendra::diagnostics {

class plugin_messages {
public:
    // The words that name an element in its lines: "body[3] hit, tool 101,
    // station 1".
    using words_of = std::function<std::string(const void *element)>;

    plugin_messages(report &r, words_of words);

    // The element that runs from now on, valid while it runs, and its kind (a text that outlives the run: "hit", ...); null outside every
    // element. The message folded for the element before is printed.
    void element_running(const void *element, const char *element_kind);

    // One message of the plug-in; null is an empty one.
    void take(const char *text);

    // The end of the run: what is pending, and the lines that count the rest.
    void finish();

private:
    void print_pending();

    report &report_;
    words_of words_;
    const void *running_ = nullptr;
    const char *running_kind_ = "";
    long run_number_ = 0;
    // The message being folded: which run of an element gave it, whether its
    // line is printed (then the element's words) or only counted, how often
    // it came, its text.
    bool pending_ = false, pending_printed_ = false;
    long pending_run_ = 0;
    std::string pending_words_;
    const char *pending_kind_ = "";
    std::size_t pending_count_ = 0;
    // Texts longer than what is shown compare by what is shown, and one
    // byte more: that they were cut.
    char pending_text_[MESSAGE_TEXT_BYTES + 1] = {};
    std::size_t pending_length_ = 0;
};

}

#endif
