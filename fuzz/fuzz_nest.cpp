// Nest files through the simulated host's nest reader, and every nest it
// accepts through a whole program run with the plug-in linked in. An input
// that begins like JSON is the nest file itself; any other input drives a
// generator of nests that keep to the format, so that most of them run.
#include "fuzz/fuzz_input.h"
#include "fuzz/nest_generator.h"
#include "host/host_abi.h"
#include "diagnostics/report.h"
#include "nest/checks.h"
#include "sim/host.h"
#include "nest/nest.h"
#include "tooling/modes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

using namespace vendra;

namespace {

// Messages and traces go nowhere: the run's result is what is checked.
struct null_buffer : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
};
null_buffer discard;
std::ostream quiet(&discard);

// The lines of one nest's warnings, in a text that the next nest reuses.
struct text_buffer : std::streambuf {
    std::string text;
    int overflow(int c) override
    {
        if (c != traits_type::eof()) text += static_cast<char>(c);
        return c;
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
};
text_buffer warned;
std::ostream warnings_out(&warned);

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

// Every warning is one line of printable text: its lines are no more
// than the warnings and one count line for each kind.
void check_warning_lines(const std::vector<nest::warning> &found)
{
    unsigned long long kinds = 0;
    for (const nest::warning &w : found) {
        auto k = static_cast<unsigned>(w.kind);
        if (k >= 64) fail("a warning kind past those the check tells apart");
        kinds |= 1ull << k;
    }
    std::size_t lines = 0;
    for (char c : warned.text)
        if (c == '\n') ++lines;
        else if (static_cast<unsigned char>(c) < 0x20) fail("a warning with a control byte");
    if (!warned.text.empty() && warned.text.back() != '\n') ++lines;
    if (lines > found.size() + static_cast<std::size_t>(__builtin_popcountll(kinds)))
        fail("a warning of more than one line");
}

// A refused grid goes out as count1 x count2 single hits per pass; the nest
// limits allow 10^8 of them, more than a fuzzing run can wait for.
long long refused_grid_hits(const nest::element_list &body)
{
    long long hits = 0;
    for (const nest::element &e : body)
        if (e.kind == nest::op::grid) hits += static_cast<long long>(e.count1) * e.count2;
    return hits;
}

// Each input stays short: a run of thousands of single hits says no more of
// the plug-in than one of a few hundred, and takes a hundred times longer.
bool too_long_to_run(const nest::nest &n)
{
    long long hits = refused_grid_hits(n.body);
    for (const nest::subroutine &s : n.subroutines)
        hits += refused_grid_hits(s.body);
    return hits > 400;
}

size_t count_lines_starting_with(const std::string &text, char c)
{
    size_t count = 0, start = 0;
    while (start < text.size()) {
        if (text[start] == c) ++count;
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return count;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A nest file is read where libFuzzer holds it, in a buffer of its exact
    // length: a read past its end is a finding of the sanitizer.
    // A generated nest's text and its pieces keep their memory for the next.
    static std::string generated;
    static fuzz::nest_generator::parts parts;
    bool is_generated = !(size > 0 && (data[0] == '{' || data[0] == '[' || data[0] == ' ' || data[0] == '\n'));
    std::string_view text;
    if (!is_generated) {
        text = std::string_view(reinterpret_cast<const char *>(data), size);
    } else {
        fuzz::input in(data, size);
        fuzz::generate_nest(in, generated, parts);
        text = generated;
    }
    nest::nest nest;
    nest::refusal why;
    static const bool show = std::getenv("FUZZ_SHOW") != nullptr;
    if (show) std::fprintf(stderr, "---- nest\n%.*s\n", static_cast<int>(text.size()), text.data());
    if (!nest::read_nest(text, nest, why)) {
        if (show) std::fprintf(stderr, "---- refused: %s\n", nest::describe("nest", why).c_str());
        if (why.what.empty()) fail("a nest refused without a reason");
        return 0;
    }
    // The checks of the whole nest, as vendra-post makes them before a run:
    // a refusal says where, and every warning is one line.
    nest::refusals refused = nest::nest_refusals(nest, text);
    for (const nest::refusal &r : refused.first)
        if (r.path.empty() || r.what.empty()) fail("a nest refused by its checks without a place or a reason");
    if (refused.total > 0) return 0;
    std::vector<nest::warning> found = nest::nest_warnings(nest);
    // Their lines, placed as vendra-post places them, from what the reader
    // noted of the text: for every nest file, and for one generated nest in
    // four, which are many and alike. A nest file's are placed once more by
    // a walk of the whole text, which must place each alike.
    if (!is_generated || size % 4 == 0) {
        // A nest file's places are looked up from the noted ones however
        // short it is, so that the walk below checks them.
        if (!is_generated) nest.places.walk_below = 0;
        warned.text.clear();
        {
            diagnostics::report warnings(warnings_out);
            nest::say_warnings(warnings, "nest", text, found, {}, &nest.places);
        }
        check_warning_lines(found);
        if (!is_generated) {
            static std::string noted;
            noted.swap(warned.text);
            warned.text.clear();
            {
                diagnostics::report warnings(warnings_out);
                nest::say_warnings(warnings, "nest", text, found);
            }
            if (warned.text != noted) fail("the places the reader noted and a walk of the text place a warning apart");
        }
    }
    if (too_long_to_run(nest)) return 0;

    // A freshly loaded plug-in for every nest, as vendra-post has; and
    // nothing of the run kept for the next input, which libFuzzer would take
    // for a leak and run once more to look.
    struct released {
        ~released() { sim::release(); }
    } at_end;
    special_state = special_record();
    sim::clear_slots();
    post_dll_set_pp_vars();
    sim::host_options options;
    options.diagnostics = &quiet;
    options.stop_on_message = size % 7 == 3;
    sim::install_nest(nest, options);
    sim::run_result result = sim::run_program();
    if (show)
        std::fprintf(stderr, "---- %s\n%s", result.stopped ? result.reason.c_str() : "program",
                     sim::state().program.c_str());

    if (std::memchr(c_nc_buff, '\0', NC_BUFF_SIZE) == nullptr) fail("c_nc_buff has no NUL within NC_BUFF_SIZE");
    if (result.stopped) {
        if (result.reason.empty()) fail("a stopped run without a reason");
        return 0;
    }
    const sim::host_state &h = sim::state();
    const std::string &program = h.program;
    if (program.size() < 3 || program.compare(program.size() - 3, 3, "%\r\n") != 0)
        fail("a finished program does not end with its trailer");
    // Both passes number the same blocks; the real pass adds unnumbered header
    // lines only (a name with a line end in it would add lines of its own).
    bool plain = nest.name.find_first_of("\r\n") == std::string::npos &&
        nest.material.find_first_of("\r\n") == std::string::npos;
    if (plain && count_lines_starting_with(program, 'N') != static_cast<size_t>(h.dummy_lines))
        fail("the dummy pass wrote another number of blocks than the real pass");
    return 0;
}
