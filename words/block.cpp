#include "words/block.h"

#include "host/host_abi.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// The end of the buffer's text, found once per word; what does not fit is
// cut at the capacity and the buffer stays full (the host sees the cut).
struct block_end {
    std::size_t used;
    bool full;
};

static block_end find_block_end(void)
{
    std::size_t used = strnlen(c_nc_buff, NC_BUFF_SIZE);
    if (used >= NC_BUFF_SIZE) {
        // No terminator at all: keep the host's buffer bounded.
        c_nc_buff[NC_BUFF_SIZE - 1] = '\0';
        return {NC_BUFF_SIZE - 1, true};
    }
    return {used, false};
}

static void put_text(block_end &end, const char *text, std::size_t length)
{
    if (end.full) return;
    std::size_t room = NC_BUFF_SIZE - 1 - end.used;
    if (length > room) {
        length = room;
        end.full = true;
    }
    std::memcpy(c_nc_buff + end.used, text, length);
    end.used += length;
    c_nc_buff[end.used] = '\0';
}

static void put_string(block_end &end, const char *text) { put_text(end, text, strnlen(text, NC_BUFF_SIZE)); }

static void put_int(block_end &end, int value, bool two_digits)
{
    char digits[16];
    char *start = digits;
    if (two_digits && value >= 0 && value < 10) *start++ = '0';
    char *stop = std::to_chars(start, digits + sizeof digits, value).ptr;
    put_text(end, digits, static_cast<std::size_t>(stop - digits));
}

void append_to_block(const char *text)
{
    block_end end = find_block_end();
    put_string(end, text);
}

void append_text_word(const char *prefix, std::size_t prefix_length, const char *text)
{
    block_end end = find_block_end();
    put_text(end, prefix, prefix_length);
    put_string(end, text);
}

void append_integer_word(const char *prefix, std::size_t prefix_length, int value, bool two_digits)
{
    block_end end = find_block_end();
    put_text(end, prefix, prefix_length);
    put_int(end, value, two_digits);
}

void append_format(const char *format, ...)
{
    char word[WORD_TEXT];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(word, sizeof word, format, args);
    va_end(args);
    if (written < 0) word[0] = '\0';
    append_to_block(word);
}

void copy_text(char *out, std::size_t capacity, const char *text)
{
    if (capacity == 0) return;
    std::size_t length = strnlen(text, capacity - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// One integer conversion: flags, a width and a precision of up to three
// digits each (longer ones only make the host's text misbehave), d or i.
static const char *skip_int_conversion(const char *p)
{
    while (*p && std::strchr("-+ #0", *p))
        ++p;
    for (int n = 0; n < 3 && *p >= '0' && *p <= '9'; ++n)
        ++p;
    if (*p >= '0' && *p <= '9') return nullptr;
    if (*p == '.') {
        ++p;
        for (int n = 0; n < 3 && *p >= '0' && *p <= '9'; ++n)
            ++p;
        if (*p >= '0' && *p <= '9') return nullptr;
    }
    if (*p == 'd' || *p == 'i') return p + 1;
    return nullptr;
}

static bool is_int_format(const char *text)
{
    int conversions = 0;
    for (const char *p = text; *p;) {
        if (*p != '%') {
            ++p;
            continue;
        }
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        p = skip_int_conversion(p + 1);
        if (!p) return false;
        ++conversions;
    }
    return conversions == 1;
}

// A text whose one conversion is a bare %d (or %i) and that holds no other
// '%': formatted here, since this message comes once a block past the limit.
// False for every other text, which snprintf formats.
static bool format_bare_int(char *out, std::size_t capacity, const char *text, int value)
{
    const char *conversion = std::strchr(text, '%');
    if (!conversion || (conversion[1] != 'd' && conversion[1] != 'i') || std::strchr(conversion + 2, '%')) return false;
    char digits[16];
    char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::size_t used = 0;
    auto put = [&](const char *from, std::size_t n) {
        std::size_t room = capacity - 1 - used;
        if (n > room) n = room;
        std::memcpy(out + used, from, n);
        used += n;
    };
    put(text, static_cast<std::size_t>(conversion - text));
    put(digits, static_cast<std::size_t>(end - digits));
    put(conversion + 2, std::strlen(conversion + 2));
    out[used] = '\0';
    return true;
}

void format_message(char *out, std::size_t capacity, const char *message, int value)
{
    if (capacity == 0) return;
    char text[WORD_TEXT];
    copy_text(text, sizeof text, message ? message : "");
    if (!is_int_format(text)) {
        copy_text(out, capacity, text);
        return;
    }
    if (format_bare_int(out, capacity, text, value)) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int written = std::snprintf(out, capacity, text, value);
#pragma GCC diagnostic pop
    if (written < 0) out[0] = '\0';
}
