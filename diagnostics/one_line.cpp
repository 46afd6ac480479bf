#include "diagnostics/one_line.h"

namespace vendra::diagnostics {

namespace {

// The bytes of the well-formed UTF-8 character at text[i] (overlong forms,
// surrogates and code points past U+10FFFF are not), else 0.
std::size_t utf8_length(std::string_view text, std::size_t i)
{
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
    if (length == 0 || c == 0xc0 || c == 0xc1 || c > 0xf4 || i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
            return 0;
    unsigned char c1 = length > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
    if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0) || (c == 0xf0 && c1 < 0x90) ||
        (c == 0xf4 && c1 >= 0x90))
        return 0;
    return length;
}

// How text[i] shows: appended to `out`; the input bytes it took.
std::size_t append_unit(std::string &out, std::string_view text, std::size_t i)
{
    static const char hex[] = "0123456789abcdef";
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = utf8_length(text, i);
    if (length == 1 && c >= 0x20 && c != 0x7f) {
        out += static_cast<char>(c);
    } else if (length > 1) {
        out.append(text.data() + i, length);
    } else if (c == '\n') {
        out += "\\n";
    } else if (c == '\r') {
        out += "\\r";
    } else if (c == '\t') {
        out += "\\t";
    } else {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
        length = 1;
    }
    return length;
}

}

bool append_one_line(std::string &out, std::string_view text, std::size_t max_bytes)
{
    const std::size_t start = out.size();
    const std::size_t room = max_bytes >= 3 ? max_bytes - 3 : 0;
    std::size_t fits = start;   // where the text is cut if it must be
    std::size_t i = 0;
    while (i < text.size()) {
        i += append_unit(out, text, i);
        if (out.size() - start <= room)
            fits = out.size();
        else if (out.size() - start > max_bytes)
            break;
    }
    if (out.size() - start <= max_bytes && i >= text.size())
        return true;
    out.resize(fits);
    out.append("...", max_bytes < 3 ? max_bytes : 3);
    return false;
}

std::string one_line(std::string_view text, std::size_t max_bytes)
{
    std::string out;
    append_one_line(out, text, max_bytes);
    return out;
}

std::string shown_lines(std::string_view text, std::size_t max_line_bytes)
{
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        append_one_line(out, text.substr(from, end == std::string_view::npos ? end : end - from), max_line_bytes);
        if (end == std::string_view::npos)
            break;
        out += '\n';
        from = end + 1;
    }
    return out;
}

}
