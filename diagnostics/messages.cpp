#include "diagnostics/messages.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace vendra::diagnostics {

plugin_messages::plugin_messages(report &r, words_of words) : report_(r), words_(std::move(words)) {}

void plugin_messages::print_pending()
{
    if (!pending_) return;
    pending_ = false;
    if (!pending_printed_) {
        // admit() counted the first.
        report_.count(kind::plugin_message, pending_kind_, pending_count_ - 1);
        return;
    }
    report_.say_folded<kind::plugin_message>(at{{}, 0, 0, pending_words_}, pending_count_,
                                             std::string_view(pending_text_, pending_length_));
}

void plugin_messages::element_running(const void *element, const char *element_kind)
{
    print_pending();
    running_ = element;
    running_kind_ = element && element_kind ? element_kind : "";
    ++run_number_;
}

void plugin_messages::take(const char *text)
{
    const std::size_t length = text ? strnlen(text, sizeof pending_text_) : 0;
    if (!running_) {
        print_pending();
        if (report_.admit(kind::plugin_message, ""))
            report_.say_at<kind::plugin_message>(at{}, std::string_view(text ? text : "", length));
        return;
    }
    if (pending_ && pending_run_ == run_number_ && pending_length_ == length &&
        (length == 0 || std::memcmp(pending_text_, text, length) == 0)) {
        ++pending_count_;
        return;
    }
    print_pending();
    pending_ = true;
    pending_printed_ = report_.admit(kind::plugin_message, running_kind_);
    // Now: the element may not hold its values once the next one runs.
    if (pending_printed_) pending_words_ = words_ ? words_(running_) : std::string();
    pending_run_ = run_number_;
    pending_kind_ = running_kind_;
    pending_count_ = 1;
    if (length) std::memcpy(pending_text_, text, length);
    pending_length_ = length;
}

void plugin_messages::finish()
{
    print_pending();
    running_ = nullptr;
    running_kind_ = "";
    report_.say_counts(kind::plugin_message);
}

}
