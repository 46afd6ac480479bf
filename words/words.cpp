// The word dialect: block numbers, G and M codes, named words, feed rates.
#include "host/host_abi.h"
#include "machine/units.h"
#include "words/block.h"
#include "words/handlers.h"

#include <cstring>

namespace machine = vendra::machine;

// A prefix without digits, points and signs: trimming the word is trimming
// its number, which the number text does as it writes it.
static bool plain_prefix(const char *prefix, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if ((prefix[i] >= '0' && prefix[i] <= '9') || prefix[i] == '.' || prefix[i] == '-') return false;
    return true;
}

// "%s%1.Nlf" of prefix and value, then trimmed as one word.
static void append_plain_word(const char *prefix, double value, int decimals)
{
    char word[WORD_TEXT];
    std::size_t length = text_length(prefix, sizeof word - 1);
    // Where the whole local text would fit, it is written in place: nothing
    // can be cut then, so the word is the same.
    char *place = block_room(sizeof word);
    if (place && plain_prefix(prefix, length)) {
        std::memcpy(place, prefix, length);
        length += machine::number_text(place + length, sizeof word - length, value, decimals);
        word_written(place, length);
        return;
    }
    std::memcpy(word, prefix, length);
    if (plain_prefix(prefix, length)) {
        length += machine::number_text(word + length, sizeof word - length, value, decimals);
    } else {
        machine::format_fixed(word + length, sizeof word - length, value, decimals);
        machine::trim_zeros(word);
        machine::trim_point(word);
        length = std::strlen(word);
    }
    append_text(word, length);
}

extern "C" {

char *handle_d_o_u(double length, char *text)
{
    if (c_mch_units == machine::UNITS_INCH)
        machine::number_text(text, SHORT_TEXT, length * machine::MM_TO_INCH, machine::INCH_DECIMALS);
    else machine::number_text(text, SHORT_TEXT, length, machine::MM_DECIMALS);
    return text;
}

int handle_n(void)
{
    if (c_nc_block > c_nc_max_lines) {
        // Once a block past the limit: the text kept, not copied.
        int answer = pp_wait_for_key(2, formatted_message(cmsg(836), c_nc_max_lines));
        if (answer > 0) return answer;
    }
    begin_block_text();
    append_int_word("N", c_nc_block);
    return 0;
}

void handle_eob(void)
{
    append_text("\r\n", 2);
    end_block_text();
}

void handle_g(int code)
{
    c_nc_g = code;
    append_code_word(" G", code);
}

void handle_m(int code)
{
    c_nc_m = code;
    append_code_word(" M", code);
}

void handle_index(int, int, int index_flag, double degrees)
{
    if (index_flag == 1) gen_nc_let(1, " C", degrees);
}

void handle_i_j(double i, double j)
{
    char text[SHORT_TEXT];
    append_word(" I", gen_nc_d_o_u(i, text));
    append_word(" J", gen_nc_d_o_u(j, text));
}

void handle_let(int flag, const char *prefix, double value)
{
    if (flag == 0) {
        char text[SHORT_TEXT];
        append_word(prefix, gen_nc_d_o_u(value, text));
    } else {
        append_plain_word(prefix, value, machine::PLAIN_DECIMALS);
    }
}

void handle_feedrate(double rate)
{
    if (c_mch_units == machine::UNITS_INCH)
        append_plain_word(" F", (rate * machine::MM_PER_M) * machine::MM_TO_INCH, machine::INCH_DECIMALS);
    else append_plain_word(" F", rate, machine::MM_DECIMALS);
}
}
