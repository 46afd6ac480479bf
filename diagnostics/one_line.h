// The one-line rule of every line the commands print: whatever a text holds
// (a file name, a header text, a message of the plug-in), it shows as one
// line that cannot act on a terminal. Control bytes and bytes that are not
// UTF-8 are shown escaped (\n, \r, \t, \x1b, \xff); whole UTF-8 characters
// stay as they are; a text too long is cut at a character or an escape,
// ending in "...".
#ifndef VENDRA_DIAGNOSTICS_ONE_LINE_H
#define VENDRA_DIAGNOSTICS_ONE_LINE_H

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace vendra::diagnostics {

// The most bytes of one line of standard error, its line end not counted.
constexpr std::size_t MAX_LINE_BYTES = 512;

// No cut: for texts bounded by where they come from.
constexpr std::size_t NO_CUT = std::numeric_limits<std::size_t>::max();

// The bytes of the well-formed UTF-8 character at text[at] (no overlong
// form, surrogate or code point past U+10FFFF): its length, else 0 and in
// `prefix` how many bytes of it are there (at least the first), the part
// that one U+FFFD stands for.
std::size_t utf8_character(std::string_view text, std::size_t at, std::size_t &prefix);

// Appends `text` to `out` by the rule, in at most `max_bytes` bytes ("..."
// included). False when it was cut.
bool append_one_line(std::string &out, std::string_view text, std::size_t max_bytes);

std::string one_line(std::string_view text, std::size_t max_bytes = MAX_LINE_BYTES);

// A text of several lines, each by the rule: its LF line ends stay, every
// other byte is shown as in one_line.
std::string shown_lines(std::string_view text, std::size_t max_line_bytes = MAX_LINE_BYTES);

}

#endif
