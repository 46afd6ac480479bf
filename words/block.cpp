#include "words/block.h"

#include "host/host_abi.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// The end of the buffer's text: measured where the plug-in cannot know it,
// else as the last append left it. What does not fit is cut at the capacity
// and the buffer stays full (the host sees the cut).
struct block_end {
    std::size_t used;
    bool full;
};

static std::size_t measure_block(void)
{
    std::size_t used = strnlen(c_nc_buff, NC_BUFF_SIZE);
    if (used >= NC_BUFF_SIZE) {
        // No terminator at all: keep the host's buffer bounded.
        c_nc_buff[NC_BUFF_SIZE - 1] = '\0';
        return NC_BUFF_SIZE - 1;
    }
    return used;
}

void begin_block_text(void)
{
    block_text &b = words_state().block;
    b.open = true;
    b.known = false;
}

void end_block_text(void)
{
    block_text &b = words_state().block;
    b.open = false;
    b.known = false;
}

void block_text_replaced(void) { end_block_text(); }

int flush_block_buffer(void)
{
    end_block_text();
    return flush_nc_buffer();
}

static std::size_t measured_length(block_text &b)
{
    b.used = measure_block();
    b.known = b.open;
    return b.used;
}

static inline std::size_t known_length(void)
{
    block_text &b = words_state().block;
    // A kept length must still end the text; where it does not, the host
    // has changed the buffer after all, and it is measured.
    if (b.known && c_nc_buff[b.used] == '\0' && (b.used == 0 || c_nc_buff[b.used - 1] != '\0')) return b.used;
    return measured_length(b);
}

std::size_t block_length(void) { return known_length(); }

static inline block_end find_block_end(void) { return {known_length(), false}; }

char *block_room(std::size_t most)
{
    std::size_t used = known_length();
    return used + most < NC_BUFF_SIZE - 1 ? c_nc_buff + used : nullptr;
}

void word_written(char *place, std::size_t length)
{
    place[length] = '\0';
    words_state().block.used = static_cast<std::size_t>(place - c_nc_buff) + length;
}

// Words are a few characters: copied in two overlapping moves, not through
// a call of the C library.
static void copy_short(char *to, const char *from, std::size_t n)
{
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        unsigned long long a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        unsigned int a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else if (n >= 2) {
        unsigned short a, b;
        std::memcpy(&a, from, 2);
        std::memcpy(&b, from + n - 2, 2);
        std::memcpy(to, &a, 2);
        std::memcpy(to + n - 2, &b, 2);
    } else if (n == 1) {
        to[0] = from[0];
    }
}

static inline void put_text(block_end &end, const char *text, std::size_t length)
{
    if (end.full) return;
    std::size_t room = NC_BUFF_SIZE - 1 - end.used;
    if (length > room) {
        length = room;
        end.full = true;
    }
    copy_short(c_nc_buff + end.used, text, length);
    end.used += length;
    c_nc_buff[end.used] = '\0';
}

// The length that the appends leave, for the next word of the block.
static void keep_block_end(const block_end &end) { words_state().block.used = end.used; }

static void put_string(block_end &end, const char *text)
{
    // A text that ends its own room in the buffer is cut there anyway.
    put_text(end, text, text_length(text, NC_BUFF_SIZE - end.used));
}

static void put_int(block_end &end, int value, bool two_digits)
{
    // Wider than any int's digits, and than the short copy's longest move.
    char digits[32];
    char *start = digits;
    if (two_digits && value >= 0 && value < 10) *start++ = '0';
    char *stop = std::to_chars(start, digits + sizeof digits, value).ptr;
    put_text(end, digits, static_cast<std::size_t>(stop - digits));
}

void append_to_block(const char *text)
{
    block_end end = find_block_end();
    put_string(end, text);
    keep_block_end(end);
}

void append_text(const char *text, std::size_t length)
{
    block_end end = find_block_end();
    put_text(end, text, length);
    keep_block_end(end);
}

void append_text_word(const char *prefix, std::size_t prefix_length, const char *text)
{
    block_end end = find_block_end();
    put_text(end, prefix, prefix_length);
    put_string(end, text);
    keep_block_end(end);
}

void append_integer_word(const char *prefix, std::size_t prefix_length, int value, bool two_digits)
{
    block_end end = find_block_end();
    // With room for any integer behind the prefix: straight into the buffer.
    if (prefix_length < 32 && end.used + prefix_length + 16 < NC_BUFF_SIZE - 1) {
        char *p = c_nc_buff + end.used;
        copy_short(p, prefix, prefix_length);
        p += prefix_length;
        if (two_digits && value >= 0 && value < 10) *p++ = '0';
        p = std::to_chars(p, p + 16, value).ptr;
        *p = '\0';
        words_state().block.used = static_cast<std::size_t>(p - c_nc_buff);
        return;
    }
    put_text(end, prefix, prefix_length);
    put_int(end, value, two_digits);
    keep_block_end(end);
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

// The message made from the host's text (cut to the local text) as it stands.
static void format_afresh(char *out, std::size_t capacity, const char *text, int value)
{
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

// A message made before from the same text and value: the host's text is
// compared where it stands, as far as the local text goes.
static const message_text *kept_message(const char *message, int value)
{
    const words_record &w = words_state();
    for (const message_text &m : w.messages)
        if (m.ready && m.value == value && std::strncmp(m.source, message, WORD_TEXT - 1) == 0) return &m;
    return nullptr;
}

static const message_text *new_message(const char *message, int value)
{
    words_record &w = words_state();
    message_text &m = w.messages[w.next_message];
    w.next_message = (w.next_message + 1) % MESSAGES_KEPT;
    copy_text(m.source, sizeof m.source, message);
    format_afresh(m.text, sizeof m.text, m.source, value);
    m.length = std::strlen(m.text);
    m.value = value;
    m.ready = true;
    return &m;
}

const char *formatted_message(const char *message, int value)
{
    if (!message) message = "";
    const message_text *m = kept_message(message, value);
    if (!m) m = new_message(message, value);
    return m->text;
}

void format_message(char *out, std::size_t capacity, const char *message, int value)
{
    if (capacity == 0) return;
    if (!message) message = "";
    if (capacity > WORD_TEXT) {
        char text[WORD_TEXT];
        copy_text(text, sizeof text, message);
        format_afresh(out, capacity, text, value);
        return;
    }
    // The same message comes once a block past the limit: formatted once.
    // Cut at a smaller capacity it is what snprintf would write there.
    const message_text *m = kept_message(message, value);
    if (!m) m = new_message(message, value);
    std::size_t length = m->length < capacity - 1 ? m->length : capacity - 1;
    std::memcpy(out, m->text, length);
    out[length] = '\0';
}
