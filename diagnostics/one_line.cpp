#include "diagnostics/one_line.h"

namespace vendra::diagnostics {

std::size_t utf8_character(std::string_view s, std::size_t at, std::size_t &prefix)
{
    unsigned char c = static_cast<unsigned char>(s[at]);
    prefix = 1;
    if (c < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;   // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;   // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= s.size()) return 0;
        unsigned char b = static_cast<unsigned char>(s[at + k]);
        if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return 0;
        prefix = k + 1;
    }
    return length;
}

namespace {

// How text[i] shows: appended to `out`; the input bytes it took.
std::size_t append_unit(std::string &out, std::string_view text, std::size_t i)
{
    static const char hex[] = "0123456789abcdef";
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t prefix = 0, length = utf8_character(text, i, prefix);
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
        if (out.size() - start <= room) fits = out.size();
        else if (out.size() - start > max_bytes) break;
    }
    if (out.size() - start <= max_bytes && i >= text.size()) return true;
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
        if (end == std::string_view::npos) break;
        out += '\n';
        from = end + 1;
    }
    return out;
}

}
