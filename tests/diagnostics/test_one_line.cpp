// The one-line rule: what is escaped, what stays, and where a long text is cut.
#include "diagnostics/one_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using vendra::diagnostics::MAX_LINE_BYTES;
using vendra::diagnostics::NO_CUT;
using vendra::diagnostics::one_line;
using vendra::diagnostics::shown_lines;

// Whether `s` is well-formed UTF-8 without a control character.
bool shows_safely(const std::string &s)
{
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f) return false;
        std::size_t n = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
        i += n;
    }
    return true;
}

TEST(OneLine, EscapesWhatCouldActOnATerminal)
{
    struct {
        std::string text, shown;
    } cases[] = {
        {"part 7.json", "part 7.json"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7f", "\\x7f"},
        // Whole characters stay; bytes that make none are escaped one by one.
        {"\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80", "\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"\x80", "\\x80"},
        {"\xc0\xaf", "\\xc0\\xaf"},   // overlong /
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},   // overlong in three bytes
        {"\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},   // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},   // past U+10FFFF
        {"\xe2\x82", "\\xe2\\x82"},   // cut short at the end
        {"\xe2(x", "\\xe2(x"},
        {"a\nb\xff\xc3\xa4.json", "a\\nb\\xff\xc3\xa4.json"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(one_line(c.text), c.shown) << c.shown;
}

TEST(OneLine, ALongTextIsCutAtACharacterOrAnEscape)
{
    const std::string a509(509, 'a');
    struct {
        const char *name;
        std::string text, shown;
    } cases[] = {
        {"fits exactly", std::string(512, 'a'), std::string(512, 'a')},
        {"one byte more", std::string(513, 'a'), a509 + "..."},
        {"much more", std::string(100000, 'a'), a509 + "..."},
        {"a character that ends the line", std::string(510, 'a') + "\xc3\xa4", std::string(510, 'a') + "\xc3\xa4"},
        {"a character across the cut", std::string(508, 'a') + "\xe2\x82\xac" + "tail", std::string(508, 'a') + "..."},
        {"an escape across the cut", a509 + "\x1b" + "bb", a509 + "..."},
        {"escapes that grow past the bound", std::string(300, '\n'),
         [] {
             std::string s;
             for (int i = 0; i < 254; ++i)
                 s += "\\n";
             return s + "...";
         }()},
    };
    for (const auto &c : cases) {
        std::string shown = one_line(c.text);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_LE(shown.size(), MAX_LINE_BYTES) << c.name;
    }
    EXPECT_EQ(one_line("abcdef", 4), "a...");
    EXPECT_EQ(one_line("abc", 3), "abc");
    EXPECT_EQ(one_line("abcd", 3), "...");
    EXPECT_EQ(one_line(std::string(5000, 'x'), NO_CUT), std::string(5000, 'x'));
}

TEST(OneLine, AnyBytesGiveOneSafeLineWithinTheBound)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 700);
    for (int round = 0; round < 3000; ++round) {
        std::string text(static_cast<std::size_t>(length(random)), '\0');
        for (char &c : text)
            c = static_cast<char>(byte(random));
        for (std::size_t bound : {std::size_t(40), MAX_LINE_BYTES}) {
            std::string shown = one_line(text, bound);
            ASSERT_LE(shown.size(), bound);
            ASSERT_TRUE(shows_safely(shown)) << round;
            // Escaped output is a fixed point: printed again, it stays.
            ASSERT_EQ(one_line(shown, bound), shown) << round;
        }
    }
}

TEST(OneLine, EachLineOfATextKeepsItsLineEnd)
{
    EXPECT_EQ(shown_lines("x.nc: 32 blocks \"BR\x1b[2J\xff\", mm\nsheet 600 x 300\n"),
              "x.nc: 32 blocks \"BR\\x1b[2J\\xff\", mm\nsheet 600 x 300\n");
    EXPECT_EQ(shown_lines("a\r\nb"), "a\\r\nb");
    EXPECT_EQ(shown_lines("\n\n"), "\n\n");
    EXPECT_EQ(shown_lines(std::string(600, 'a') + "\nb\n", 512), std::string(509, 'a') + "...\nb\n");
}

}
