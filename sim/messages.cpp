#include "sim/messages.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>

namespace vendra::sim {

namespace {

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
    std::string pending_words, pending_kind, pending_text;
    long pending_count = 0;
    // Lines printed and messages left out, by kind of element ("" outside).
    std::map<std::string, std::size_t> printed;
    std::map<std::string, long> left_out;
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

void print(const std::string &kind, const std::string &words, const std::string &text, long count)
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
    std::string t = text ? std::string(text, strnlen(text, MAX_MESSAGE_TEXT + 1)) : std::string();
    const nest::element *e = the_messages.running;
    if (!e) {
        print_pending();
        print("", "", t, 1);
        return;
    }
    if (the_messages.pending && the_messages.pending_run == the_messages.run_number &&
        the_messages.pending_text == t) {
        ++the_messages.pending_count;
        return;
    }
    print_pending();
    the_messages.pending = true;
    the_messages.pending_run = the_messages.run_number;
    the_messages.pending_words = element_words(*e);
    the_messages.pending_kind = nest::op_name(e->kind);
    the_messages.pending_text = t;
    the_messages.pending_count = 1;
}

void finish_messages()
{
    print_pending();
    the_messages.running = nullptr;
    for (const auto &k : the_messages.left_out)
        if (the_messages.out)
            *the_messages.out << ("message: " + std::to_string(k.second) + " more " +
                              (k.first.empty() ? std::string("outside the elements")
                                                  : "at " + k.first + " elements") +
                              ", not shown\n");
    the_messages.left_out.clear();
}

}
