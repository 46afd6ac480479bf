// Any bytes through the reader of the dialect, whole and in pieces: it must
// refuse or read without a crash or a sanitizer report, and the pieces must
// read exactly as the whole. What it reads is then told as vendra-view tells
// it, its summary, its JSON and its picture: each one whole, the JSON JSON
// and the SVG well-formed XML, whatever numbers and bytes the program held.
#include "picture/plot.h"
#include "picture/plot_program.h"
#include "readback/summary.h"
#include "reader/checks.h"
#include "reader/reader.h"

#include <expat.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vendra;

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

struct counts : reader::sink {
    std::size_t hits = 0, paths = 0, moves = 0, events = 0;
    double sum = 0;
    void on_hit(const reader::hit &h) override
    {
        ++hits;
        sum += h.x + h.y;
    }
    void on_path(const reader::path &p) override
    {
        ++paths;
        sum += p.x1 + p.y1;
    }
    void on_move(const reader::move &) override { ++moves; }
    void on_event(const reader::event &) override { ++events; }
};

bool well_formed_xml(const std::string &text)
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

// The program as vendra-view tells it.
void tell(std::string_view text, const reader::options &opt)
{
    reader::program p;
    reader::error why;
    if (!reader::read_program(text, p, why, opt)) fail("a text read once is refused the next time");
    readback::summary s = readback::summarize(p);
    readback::summary_text("program.nc", p, s);
    if (!nlohmann::json::accept(readback::summary_json("program.nc", p, s, {}, nullptr)))
        fail("the summary's JSON is no JSON");
    picture::PlotScene scene = picture::scene_from_program(p, text, {});
    if (!well_formed_xml(picture::render_svg(scene))) fail("the SVG is not well-formed XML");
    std::string html = picture::render_html(scene);
    const std::string open = "type=\"application/json\">";
    std::size_t from = html.find(open), to = html.find("</script>", from);
    if (from == std::string::npos || to == std::string::npos ||
        !nlohmann::json::accept(html.substr(from + open.size(), to - from - open.size())))
        fail("the page's scene is no JSON");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    reader::options opt;
    opt.unit = reader::guess_units(text);
    // Small bounds, so that a few words cannot ask for hours of hits.
    opt.max_items = 100000;
    opt.max_called_blocks = 100000;
    opt.expect_end = size % 2 == 1;

    counts whole;
    reader::checker checks;
    reader::tee both(whole, checks);
    reader::reader r(both, opt);
    bool ok = r.feed(text) && r.finish();
    if (!ok && r.failure().what.empty()) fail("a refusal without a reason");

    // The same text in pieces of a size the input picks.
    std::size_t piece = size ? 1 + data[0] % 13 : 1;
    counts pieces;
    reader::reader again(pieces, opt);
    bool ok2 = true;
    for (std::size_t i = 0; i < size && ok2; i += piece)
        ok2 = again.feed(text.substr(i, piece));
    ok2 = ok2 && again.finish();
    if (ok != ok2) fail("pieces and the whole text are read differently");
    if (!ok && (r.failure().line != again.failure().line || r.failure().what != again.failure().what))
        fail("pieces and the whole text are refused differently");
    if (ok &&
        (whole.hits != pieces.hits || whole.paths != pieces.paths || whole.moves != pieces.moves ||
         whole.events != pieces.events))
        fail("pieces and the whole text give other hits");
    if (ok) tell(text, opt);
    return 0;
}
