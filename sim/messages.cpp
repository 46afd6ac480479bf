#include "sim/messages.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>

namespace vendra::sim {

namespace {

constexpr std::size_t KINDS = static_cast<std::size_t>(nest::op::sub_repeat) + 2;

std::size_t kind_slot(const nest::element *e) { return e ? static_cast<std::size_t>(e->kind) + 1 : 0; }

const char *kind_name(std::size_t slot) { return slot ? nest::op_name(static_cast<nest::op>(slot - 1)) : ""; }

struct message_state {
    const nest::nest *the_nest = nullptr;
    std::ostream *out = nullptr;
    // The element running now (null outside), and how many have run: two
    // messages fold when the same run of an element gave them.
    const nest::element *running = nullptr;
    long run_number = 0;
    // The message being folded: which run gave it, its element's words and
    // kind, its text and how often it came.
    bool pending = false;
    long pending_run = 0;
    std::size_t pending_kind = 0;
    std::string pending_words, pending_text;
    long pending_count = 0;
    // Lines printed and messages left out, by kind of element: slot 0 for
    // messages outside every element, then one per op.
    std::size_t printed[KINDS] = {};
    long left_out[KINDS] = {};
};

message_state the_messages;

// One line whatever the text holds: control bytes escaped, cut short.
std::string shown(const std::string &text)
{
    std::string s;
    for (std::size_t i = 0; i < text.size() && i < MAX_MESSAGE_TEXT; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') s += "\\n";
        else if (c == '\r') s += "\\r";
        else if (c == '\t') s += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            s += esc;
        } else {
            s += static_cast<char>(c);
        }
    }
    if (text.size() > MAX_MESSAGE_TEXT)
        s += "...";
    return s;
}

bool has_tool(nest::op o)
{
    return o == nest::op::hit || o == nest::op::cut || o == nest::op::nibble_line || o == nest::op::nibble_circle ||
           o == nest::op::nibble_arc || o == nest::op::grid || o == nest::op::bolt_circle || o == nest::op::sub_call ||
           o == nest::op::sub_repeat;
}

// "body[3] hit, tool 101, station 1": the station as the host maps the tool.
std::string element_words(const nest::element &e)
{
    std::string s = e.path() + " " + nest::op_name(e.kind);   // the element as it runs
    if (!has_tool(e.kind))
        return s;
    s += ", tool " + std::to_string(e.tool);
    if (the_messages.the_nest)
        for (const nest::station_def &st : the_messages.the_nest->stations)
            if (st.tool == e.tool)
                return s + ", station " + std::to_string(st.station);
    return s + ", no station";
}

void print(std::size_t kind, const std::string &words, const std::string &text, long count)
{
    if (the_messages.printed[kind] >= MAX_MESSAGE_LINES) {
        the_messages.left_out[kind] += count;
        return;
    }
    ++the_messages.printed[kind];
    std::string line = count > 1 ? "message (" + std::to_string(count) + " times): " : "message: ";
    if (!words.empty())
        line += words + ": ";
    // One write per line: standard error is unbuffered.
    line += shown(text) + "\n";
    if (the_messages.out)
        the_messages.out->write(line.data(), static_cast<std::streamsize>(line.size()));
}

void print_pending()
{
    if (the_messages.pending)
        print(the_messages.pending_kind, the_messages.pending_words, the_messages.pending_text,
              the_messages.pending_count);
    the_messages.pending = false;
    the_messages.pending_text.clear();
    the_messages.pending_count = 0;
}

}

void start_messages(const nest::nest *n, std::ostream &out)
{
    the_messages = message_state();
    the_messages.the_nest = n;
    the_messages.out = &out;
}

void element_running(const nest::element *e)
{
    print_pending();
    the_messages.running = e;
    ++the_messages.run_number;
}

void take_message(const char *text)
{
    // Only what is shown counts: a text of any length costs no more.
    const char *t = text ? text : "";
    std::size_t length = strnlen(t, MAX_MESSAGE_TEXT + 1);
    const nest::element *e = the_messages.running;
    if (!e) {
        print_pending();
        print(0, "", std::string(t, length), 1);
        return;
    }
    if (the_messages.pending && the_messages.pending_run == the_messages.run_number &&
        the_messages.pending_text.size() == length && std::memcmp(the_messages.pending_text.data(), t, length) == 0) {
        ++the_messages.pending_count;
        return;
    }
    print_pending();
    // Past its kind's lines a message is only counted: its element's words are
    // never built (a run past max_blocks brings one at every block).
    std::size_t kind = kind_slot(e);
    if (the_messages.printed[kind] >= MAX_MESSAGE_LINES) {
        ++the_messages.left_out[kind];
        return;
    }
    the_messages.pending = true;
    the_messages.pending_run = the_messages.run_number;
    the_messages.pending_words = element_words(*e);
    the_messages.pending_kind = kind;
    the_messages.pending_text.assign(t, length);
    the_messages.pending_count = 1;
}

void finish_messages()
{
    print_pending();
    the_messages.running = nullptr;
    // In the order of the kinds' names, "outside" first.
    std::map<std::string, long> left_out;
    for (std::size_t k = 0; k < KINDS; ++k)
        if (the_messages.left_out[k] > 0)
            left_out[kind_name(k)] = the_messages.left_out[k];
    for (const auto &k : left_out)
        if (the_messages.out)
            *the_messages.out << ("message: " + std::to_string(k.second) + " more " +
                              (k.first.empty() ? std::string("outside the elements")
                                                  : "at " + k.first + " elements") +
                              ", not shown\n");
    for (long &count : the_messages.left_out)
        count = 0;
}

}
