#include "readback/json_text.h"

#include "diagnostics/one_line.h"
#include "reader/program.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vendra::readback {

namespace {

const char REPLACEMENT[] = "\xEF\xBF\xBD";

}

std::string valid_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t prefix = 0, length = diagnostics::utf8_character(bytes, i, prefix);
        if (length > 0) {
            out.append(bytes.data() + i, length);
            i += length;
        } else {
            out += REPLACEMENT;
            i += prefix;
        }
    }
    return out;
}

void json_text::raw(std::string_view text) { out_.append(text.data(), text.size()); }

void json_text::before_value()
{
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (empty_.empty()) return;
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    if (indent_ >= 0) {
        out_ += '\n';
        out_.append(empty_.size() * static_cast<std::size_t>(indent_), ' ');
    }
}

void json_text::close(char bracket)
{
    bool was_empty = empty_.back();
    empty_.pop_back();
    if (indent_ >= 0 && !was_empty) {
        out_ += '\n';
        out_.append(empty_.size() * static_cast<std::size_t>(indent_), ' ');
    }
    out_ += bracket;
}

json_text &json_text::begin_object()
{
    before_value();
    out_ += '{';
    empty_.push_back(true);
    return *this;
}

json_text &json_text::end_object()
{
    close('}');
    return *this;
}

json_text &json_text::begin_array()
{
    before_value();
    out_ += '[';
    empty_.push_back(true);
    return *this;
}

json_text &json_text::end_array()
{
    close(']');
    return *this;
}

json_text &json_text::key(std::string_view name)
{
    string(name);
    raw(indent_ >= 0 ? ": " : ":");
    after_key_ = true;
    return *this;
}

json_text &json_text::string(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    before_value();
    out_ += '"';
    // Plain ASCII needs no escape: a run of it goes over as one copy.
    auto plain = [this](unsigned char c) {
        return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && !(c == '<' && for_script_);
    };
    for (std::size_t i = 0; i < text.size();) {
        std::size_t run = i;
        while (run < text.size() && plain(static_cast<unsigned char>(text[run])))
            ++run;
        out_.append(text.data() + i, run - i);
        i = run;
        if (i == text.size()) break;
        std::size_t prefix = 0, length = diagnostics::utf8_character(text, i, prefix);
        if (length == 0) {
            out_ += REPLACEMENT;
            i += prefix;
            continue;
        }
        char c = text[i];
        if (length > 1) {
            out_.append(text.data() + i, length);
        } else if (c == '"' || c == '\\') {
            out_ += '\\';
            out_ += c;
        } else if (c == '\n') {
            out_ += "\\n";
        } else if (c == '\r') {
            out_ += "\\r";
        } else if (c == '\t') {
            out_ += "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20 || (c == '<' && for_script_)) {
            out_ += "\\u00";
            out_ += hex[static_cast<unsigned char>(c) >> 4];
            out_ += hex[static_cast<unsigned char>(c) & 15];
        } else {
            out_ += c;
        }
        i += length;
    }
    out_ += '"';
    return *this;
}

json_text &json_text::number(double v, int decimals)
{
    if (!std::isfinite(v)) return null();
    before_value();
    raw(reader::number_text(v, decimals));
    return *this;
}

json_text &json_text::integer(long long v)
{
    before_value();
    char buf[24];
    raw(std::string_view(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf)));
    return *this;
}

json_text &json_text::boolean(bool v)
{
    before_value();
    raw(v ? "true" : "false");
    return *this;
}

json_text &json_text::null()
{
    before_value();
    raw("null");
    return *this;
}

}
