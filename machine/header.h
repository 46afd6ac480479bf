// The header lines of the full header (variants.h): how much of each host
// text its line keeps. The text is cut, never the closing quote, so the lines
// stay within 16, 32 and 16 characters; a CR or LF ends the text as well, so
// that no host text starts a line of the program.
#ifndef VENDRA_MACHINE_HEADER_H
#define VENDRA_MACHINE_HEADER_H

#include <cstddef>

namespace vendra::machine {

constexpr int NAME_LINE_CHARS = 13;   // O"..."
constexpr int LONG_NAME_LINE_CHARS = 28;   // OP"..."
constexpr int MATERIAL_LINE_CHARS = 12;   // OM"..."

// The characters of [text, text + length) that a line keeping `most` takes.
constexpr int header_text_length(const char *text, std::size_t length, int most)
{
    int kept = 0;
    while (kept < most && static_cast<std::size_t>(kept) < length && text[kept] != '\0' && text[kept] != '\r' &&
           text[kept] != '\n')
        ++kept;
    return kept;
}

}

#endif
