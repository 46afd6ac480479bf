// The one way text reaches the host's block buffer (number texts: machine/units.h).
#ifndef VENDRA_WORDS_BLOCK_H
#define VENDRA_WORDS_BLOCK_H

#include <cstddef>
#include <cstring>

// Local texts: block numbers, G/M words and numbers; all other words.
enum { SHORT_TEXT = 256, WORD_TEXT = 512 };

// What the plug-in knows of c_nc_buff between its words. From the N word
// that begins a block to the end of that block the host leaves the buffer
// alone, so the length found at the N word serves every word of the block;
// outside such a block every append measures the buffer afresh.
struct block_text {
    bool open;   // begun by the N word and not yet ended
    bool known;   // used is the buffer's length
    std::size_t used;
};

// A host message as last formatted: the host's text (cut to the local text)
// and the value it was formatted with, and the result.
struct message_text {
    bool ready;
    int value;
    char source[WORD_TEXT];
    char text[WORD_TEXT];
    std::size_t length;
};

enum { MESSAGES_KEPT = 4 };

struct words_record {
    block_text block;
    message_text messages[MESSAGES_KEPT];
    int next_message;   // the one that the next new message replaces
};

// Part of the plug-in's one state record (tooling/modes.h), which holds it.
extern words_record *const the_words;
inline words_record &words_state(void) { return *the_words; }

// The N word's block begins: the buffer is measured once for it.
void begin_block_text(void);
// The block has ended (CR LF) or the buffer went to the host: nothing known.
void end_block_text(void);
// The driver wrote the buffer from its start.
void block_text_replaced(void);

// flush_nc_buffer, after which the plug-in knows nothing of the buffer.
int flush_block_buffer(void);

// The buffer's length as the next append sees it.
std::size_t block_length(void);
// A word of up to `most` characters written straight at the buffer's end,
// where it is sure to fit: its place, or null when the room is short (the
// caller then appends as usual). word_written tells its length.
char *block_room(std::size_t most);
void word_written(char *place, std::size_t length);

// Appends at the end of c_nc_buff. Text that does not fit is cut at the
// buffer's capacity, which leaves it full for the host to see.
void append_to_block(const char *text);
// The same for a text of known length (no NUL needed).
void append_text(const char *text, std::size_t length);

// A word of a prefix and a text ("X" and "12.5"), or of a prefix and an
// integer ("N" 12, " T" 4), appended from one scan of the buffer's length,
// formatted straight into the buffer.
// Inline, so that a literal prefix's length is known where it is written.
void append_text_word(const char *prefix, std::size_t prefix_length, const char *text);
void append_integer_word(const char *prefix, std::size_t prefix_length, int value, bool two_digits);
inline void append_word(const char *prefix, const char *text) { append_text_word(prefix, std::strlen(prefix), text); }
inline void append_int_word(const char *prefix, int value)
{
    append_integer_word(prefix, std::strlen(prefix), value, false);
}
// " G%02d" / " M%02d": at least two digits.
inline void append_code_word(const char *prefix, int code)
{
    append_integer_word(prefix, std::strlen(prefix), code, true);
}

// printf-style append through a WORD_TEXT local; for the plug-in's own
// literal formats with integer and text arguments only.
void append_format(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A host message with one integer. The host's text serves as the format only
// when its one conversion is an integer one (plus any %%); else it is shown
// as it stands.
void format_message(char *out, std::size_t capacity, const char *message, int value);
// The same message as the plug-in keeps it (up to WORD_TEXT - 1 characters),
// valid until the next message is formatted.
const char *formatted_message(const char *message, int value);

// Ends the open block and writes out what waits: 1 when the host asks to stop.
int end_block_and_flush(void);

// The load block's words after its N word: G05, Y of the load position, T,
// F of the initial feed rate, M0 C0. Ended and flushed: 1 on a stop.
int load_block_words(int tool);

// Bounded copy; out always ends with a NUL.
void copy_text(char *out, std::size_t capacity, const char *text);

// Characters of text before its NUL, at most most.
inline std::size_t text_length(const char *text, std::size_t most)
{
    std::size_t n = 0;
    while (n < most && text[n] != '\0')
        ++n;
    return n;
}

#endif
