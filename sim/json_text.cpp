#include "sim/json_text.h"

namespace sim {

std::string member_path(const std::string &parent, const std::string &key)
{
    return parent.empty() ? key : parent + "." + key;
}

std::string item_path(const std::string &parent, std::size_t index)
{
    return parent + "[" + std::to_string(index) + "]";
}

void line_column(const std::string &text, std::size_t offset, int &line, int &column)
{
    if (offset > text.size())
        offset = text.size();
    line = 1;
    column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

namespace {

// A structural walk only: the grammar is checked by the parser, this just has
// to keep its place and never read past the end.
struct walker {
    const std::string &s;
    text_map &m;
    std::size_t i = 0;
    int depth = 0;

    bool at_end() const { return i >= s.size(); }
    char peek() const { return at_end() ? '\0' : s[i]; }

    void skip_space()
    {
        while (!at_end() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            ++i;
    }

    static void put_utf8(std::string &out, unsigned long cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xc0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xe0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        }
    }

    bool hex4(unsigned long &v)
    {
        if (i + 4 > s.size())
            return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s[i++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned long>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned long>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned long>(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    // Decoded the way the parser decodes keys, so that paths agree.
    bool string(std::string &out)
    {
        if (peek() != '"')
            return false;
        ++i;
        while (!at_end()) {
            char c = s[i++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_end())
                return false;
            char e = s[i++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned long cp;
                if (!hex4(cp))
                    return false;
                if (cp >= 0xd800 && cp <= 0xdbff && i + 6 <= s.size() && s[i] == '\\' &&
                    s[i + 1] == 'u') {
                    i += 2;
                    unsigned long low;
                    if (!hex4(low))
                        return false;
                    cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                }
                put_utf8(out, cp);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    bool scalar()
    {
        std::size_t start = i;
        while (!at_end()) {
            char c = s[i];
            if (c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\n' ||
                c == '\r')
                break;
            ++i;
        }
        if (i == start)
            return false;
        if (!m.find_number.empty() && !m.number_found &&
            s.compare(start, i - start, m.find_number) == 0) {
            m.number_found = true;
            m.number_at = start;
        }
        return true;
    }

    bool value(const std::string &path)
    {
        skip_space();
        if (at_end())
            return false;
        m.value_at.emplace(path, i);
        char c = s[i];
        if (c == '"') {
            std::string ignored;
            return string(ignored);
        }
        if (c == '{' || c == '[') {
            // Deeper than the parser allows would be refused by it anyway.
            if (++depth > 200)
                return false;
            bool ok = c == '{' ? object(path) : array(path);
            --depth;
            return ok;
        }
        return scalar();
    }

    bool object(const std::string &path)
    {
        ++i;
        skip_space();
        if (peek() == '}') {
            ++i;
            return true;
        }
        for (;;) {
            skip_space();
            std::size_t key_start = i;
            std::string key;
            if (!string(key))
                return false;
            std::string child = member_path(path, key);
            if (!m.key_at.emplace(child, key_start).second && !m.has_duplicate) {
                m.has_duplicate = true;
                m.duplicate_path = child;
                m.duplicate_at = key_start;
            }
            skip_space();
            if (peek() != ':')
                return false;
            ++i;
            if (!value(child))
                return false;
            skip_space();
            if (peek() == ',') {
                ++i;
                continue;
            }
            if (peek() == '}') {
                ++i;
                return true;
            }
            return false;
        }
    }

    bool array(const std::string &path)
    {
        ++i;
        skip_space();
        if (peek() == ']') {
            ++i;
            return true;
        }
        for (std::size_t n = 0;; ++n) {
            if (!value(item_path(path, n)))
                return false;
            skip_space();
            if (peek() == ',') {
                ++i;
                continue;
            }
            if (peek() == ']') {
                ++i;
                return true;
            }
            return false;
        }
    }
};

}

bool map_text(const std::string &text, text_map &out)
{
    walker w{text, out};
    // A byte order mark is no part of the value.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        w.i = 3;
    if (!w.value(""))
        return false;
    w.skip_space();
    return w.at_end();
}

}
