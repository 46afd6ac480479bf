// vendra-view's summary of a file read through a small window, piece by
// piece, against the same file held whole: every byte of the summary and
// of the findings the same.
#include "platform/platform.h"
#include "review/review.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct seen {
    int status;
    std::string out, err;
};

seen summary_of(const std::string &program, std::size_t window, const std::string &units = "")
{
    vendra::review::options a;
    a.program = program;
    a.units = units;
    a.window = window;
    std::ostringstream out, err;
    std::streambuf *was = std::cout.rdbuf(out.rdbuf());
    int status;
    {
        vendra::diagnostics::report r(err, {vendra::diagnostics::command::view, false, ""});
        status = vendra::review::review_program(a, r);
    }
    std::cout.rdbuf(was);
    return {status, out.str(), err.str()};
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

std::string scratch(const std::string &name)
{
    fs::path dir = fs::temp_directory_path() /
        ("vendra-windows-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    return (dir / name).string();
}

// Windows far shorter than the programs, so that most lines cross an edge;
// one shorter than some lines (read whole then); one longer than the file.
const std::size_t windows[] = {16, 61, 128, 1000, 1 << 20};

TEST(SummaryInPieces, EveryExampleAsReadWhole)
{
    for (const fs::directory_entry &e : fs::directory_iterator(VENDRA_SOURCE_DIR "/examples")) {
        if (e.path().extension() != ".nc") continue;
        std::string program = e.path().string();
        // As LF and as CR LF, whose CR may end one piece and its LF begin the next.
        std::string text = slurp(program), crlf;
        for (std::size_t i = 0; i < text.size(); ++i)
            crlf += text[i] == '\n' && (i == 0 || text[i - 1] != '\r') ? std::string("\r\n") : text.substr(i, 1);
        std::string crlf_program = scratch(e.path().stem().string() + "-crlf.nc");
        spit(crlf_program, crlf);
        for (const std::string &p : {program, crlf_program}) {
            for (const std::string &units : {std::string(), std::string("inch")}) {
                seen whole = summary_of(p, 0, units);
                EXPECT_NE(whole.out, "") << p << whole.err;
                for (std::size_t w : windows) {
                    seen pieces = summary_of(p, w, units);
                    EXPECT_EQ(pieces.status, whole.status) << p << " window " << w;
                    EXPECT_EQ(pieces.out, whole.out) << p << " window " << w;
                    EXPECT_EQ(pieces.err, whole.err) << p << " window " << w;
                }
            }
        }
    }
}

// Text that tells late or not at all: the units from the last lines, a
// call after many windows, a nest, a refusal far down, no closing %.
TEST(SummaryInPieces, WhatTheTextTellsLateAsReadWhole)
{
    std::string bracket = slurp(VENDRA_SOURCE_DIR "/examples/bracket.nc");
    std::string body = bracket.substr(0, bracket.rfind('%'));
    struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"late-inch", body + "N9999G01X1.000Y1.000\n%\n"},
        {"refused-late", body + "N9999Q7\n%\n"},
        {"unclosed", body},
        {"nest", "\xEF\xBB\xBF  \n\n" + std::string(300, ' ') + "{\"format\": 1}\n"},
        {"empty", ""},
        {"blank", std::string(500, '\n')},
    };
    for (const auto &c : cases) {
        std::string p = scratch(std::string(c.name) + ".nc");
        spit(p, c.text);
        seen whole = summary_of(p, 0);
        for (std::size_t w : windows) {
            seen pieces = summary_of(p, w);
            EXPECT_EQ(pieces.status, whole.status) << c.name << " window " << w;
            EXPECT_EQ(pieces.out, whole.out) << c.name << " window " << w;
            EXPECT_EQ(pieces.err, whole.err) << c.name << " window " << w;
        }
    }
}

TEST(ReadInPieces, WholeLinesWithinTheBound)
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "N" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'X') + "\n";
    text += std::string(90, 'Y');   // longer than the window, and no LF at the end
    std::string p = scratch("pieces.txt");
    spit(p, text);
    std::string joined, why;
    std::vector<std::string> pieces;
    ASSERT_TRUE(vendra::platform::read_in_pieces(
        p, text.size(), 64,
        [&](std::string_view piece) {
            pieces.emplace_back(piece);
            joined.append(piece.data(), piece.size());
            return true;
        },
        why))
        << why;
    EXPECT_EQ(joined, text);
    for (std::size_t i = 0; i + 2 < pieces.size(); ++i) {
        EXPECT_LE(pieces[i].size(), 64u);
        EXPECT_EQ(pieces[i].back(), '\n') << i;
    }
    // A byte past the bound is refused before any piece.
    int calls = 0;
    EXPECT_FALSE(vendra::platform::read_in_pieces(
        p, text.size() - 1, 64, [&](std::string_view) { return ++calls > 0; }, why));
    EXPECT_EQ(calls, 0);
    EXPECT_NE(why.find("larger than"), std::string::npos) << why;
    // A missing file says why.
    EXPECT_FALSE(vendra::platform::read_in_pieces(
        p + ".missing", 100, 64, [](std::string_view) { return true; }, why));
    EXPECT_NE(why, "");
}

}
