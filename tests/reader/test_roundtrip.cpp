// The round trip: nests posted through the plug-in and the simulated host,
// read back, and compared with what their elements ask for.
#include "fuzz/nest_generator.h"
#include "machine/header.h"
#include "machine/limits.h"
#include "machine/variants.h"
#include "nest/checks.h"
#include "nest/nest.h"
#include "reader/reader.h"
#include "readback/roundtrip.h"
#include "tests/reader/posting.h"
#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace vendra;

namespace fs = std::filesystem;

namespace {

using posting::describe;
using posting::options_for;
using posting::post;
using posting::posted;
using readback::faults;
using support::slurp;

// Posts, reads back and compares.
void round_trip(const nest::nest &n, const std::string &name, readback::round_trip &trip,
                std::string *program_text = nullptr)
{
    posted run = post(n);
    EXPECT_TRUE(run.ran) << name;
    if (program_text) *program_text = run.program;
    reader::program p;
    reader::error e;
    EXPECT_TRUE(reader::read_program(run.program, p, e, options_for(n))) << name << ": " << reader::describe(name, e);
    std::string why;
    EXPECT_TRUE(readback::compare(n, p, trip, why)) << name << ": " << why;
}

std::vector<fs::path> nests_in(const fs::path &dir)
{
    std::vector<fs::path> v;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) v.push_back(entry.path());
    std::sort(v.begin(), v.end());
    return v;
}

TEST(RoundTrip, EveryExampleAndTestNestComesBackAsItsJob)
{
    std::vector<fs::path> nests;
    for (const char *dir : {"/examples", "/tests/windows/nests", "/fuzz/corpus/fuzz_nest"})
        for (const fs::path &p : nests_in(fs::path(VENDRA_SOURCE_DIR) / std::string(dir).substr(1)))
            if (std::string(dir) != "/examples" || p.extension() == ".json") nests.push_back(p);
    ASSERT_FALSE(nests.empty());
    for (const fs::path &file : nests) {
        nest::nest n;
        nest::refusal why;
        if (!nest::read_nest(slurp(file), n, why)) continue;   // the refused nests of the corpus have no program
        readback::round_trip trip;
        round_trip(n, file.filename().string(), trip);
        EXPECT_EQ(faults(trip.differences), 0u) << file << "\n" << describe(trip.differences);
        EXPECT_EQ(posting::notes(trip.differences), 0u) << file << "\n" << describe(trip.differences);
    }
}

// The nest target's generator on seeded random bytes: nests of every
// element, variant and unit that keep to the format.
std::string generated_nest(std::mt19937 &random)
{
    std::vector<uint8_t> bytes(64 + random() % 1500);
    for (uint8_t &b : bytes)
        b = static_cast<uint8_t>(random());
    fuzz::input in(bytes.data(), bytes.size());
    return fuzz::generate_nest(in);
}

// A nest that vendra-post posts and the host finishes, within what the
// round trip expands; false for any other.
bool posted_job(const std::string &text, nest::nest &n, posted &run)
{
    nest::refusal why;
    if (!nest::read_nest(text, n, why) || nest::nest_refusals(n, text).total != 0)
        return false;   // vendra-post refuses these
    // Jobs the host cannot finish or the machine cannot run are not the
    // round trip's: stops, calls that never end, grids of millions.
    if (nest::nest_hits(n) > 200000) return false;
    run = post(n);
    return run.ran;
}

// The press made while the program is read (vendra-view's way) is the one
// made of the program kept whole: the same punches in the same order and
// frames, looks, sources, events and tool table.
void expect_made_alike(const nest::nest &n, const std::string &text, const reader::program &p, const std::string &name)
{
    readback::look_table kept_looks, read_looks;
    readback::made kept = readback::made_of(p, kept_looks);
    readback::made_sink sink(read_looks);
    reader::reader r(sink, options_for(n));
    ASSERT_TRUE(r.feed(text) && r.finish()) << name;
    const readback::made &read = sink.result;
    EXPECT_EQ(sink.hits(), p.hits.size()) << name;
    EXPECT_EQ(sink.paths(), p.paths.size()) << name;
    auto same = [](double a, double b) { return a == b || (a != a && b != b); };
    auto same_source = [&](std::uint32_t a, std::uint32_t b) {
        const readback::made_source &x = kept.sources[a], &y = read.sources[b];
        return x.at.line == y.at.line && x.at.block == y.at.block && x.outer == y.outer && x.item == y.item;
    };
    ASSERT_EQ(read.does.punches.size(), kept.does.punches.size()) << name;
    for (std::size_t i = 0; i < kept.does.punches.size(); ++i) {
        const readback::punch &a = kept.does.punches[i], &b = read.does.punches[i];
        bool alike = same(a.x, b.x) && same(a.y, b.y) && a.tolerance == b.tolerance && a.frame == b.frame &&
            kept_looks[a.look] == read_looks[b.look] && same_source(a.source, b.source);
        if (alike && kept_looks[a.look].is_path) {
            const readback::path_shape &x = *kept.shape_of(a), &y = *read.shape_of(b);
            alike = x.kind == y.kind && same(x.x1, y.x1) && same(x.y1, y.y1) && same(x.cx, y.cx) && same(x.cy, y.cy) &&
                same(x.radius, y.radius) && same(x.sweep, y.sweep);
        }
        ASSERT_TRUE(alike) << name << ": punch " << i;
    }
    ASSERT_EQ(read.does.events.size(), kept.does.events.size()) << name;
    for (std::size_t i = 0; i < kept.does.events.size(); ++i) {
        const readback::sheet_event &a = kept.does.events[i], &b = read.does.events[i];
        EXPECT_TRUE(a.kind == b.kind && same(a.value, b.value) && a.tolerance == b.tolerance &&
                    same_source(a.source, b.source))
            << name << ": event " << i;
    }
    EXPECT_EQ(read.inch, kept.inch) << name;
    EXPECT_EQ(read.does.head.tools.size(), kept.does.head.tools.size()) << name;
    EXPECT_EQ(read.does.head.has_sheet, kept.does.head.has_sheet) << name;
}

TEST(RoundTrip, GeneratedNestsComeBackAsTheirJobs)
{
    std::mt19937 random(20261218);
    int compared = 0;
    for (int i = 0; i < 400; ++i) {
        std::string text = generated_nest(random);
        nest::nest n;
        posted run;
        if (!posted_job(text, n, run)) continue;
        reader::program p;
        reader::error e;
        if (!reader::read_program(run.program, p, e, options_for(n))) {
            EXPECT_NE(readback::explain_refusal(n, run.program, e, readback::dialect_explanations(n)), nullptr)
                << "nest " << i << ": " << reader::describe("program", e) << "\n"
                << text;
            continue;
        }
        readback::round_trip trip;
        std::string why;
        ASSERT_TRUE(readback::compare(n, p, trip, why)) << why;
        expect_made_alike(n, run.program, p, "nest " + std::to_string(i));
        EXPECT_EQ(faults(trip.differences), 0u) << "nest " << i << "\n" << describe(trip.differences) << text;
        EXPECT_EQ(posting::notes(trip.differences), 0u) << "nest " << i << "\n" << describe(trip.differences);
        ++compared;
    }
    EXPECT_GT(compared, 100) << "too few generated nests ran through";
}

// The job checks' subroutine-functions warnings of a nest, and the job's
// own, each as its element's path in the order they are found.
std::vector<std::string> checked_functions(const nest::nest &n)
{
    std::vector<std::string> paths;
    for (const nest::warning &w : nest::nest_warnings(n))
        if (w.kind == nest::warning_kind::subroutine_functions) paths.push_back(w.path + ": " + w.what);
    return paths;
}

std::vector<std::string> predicted_functions(const nest::nest &n)
{
    readback::look_table looks;
    readback::job j;
    std::string why;
    EXPECT_TRUE(readback::expect_job(n, looks, j, why)) << why;
    std::vector<std::string> paths;
    for (const readback::explanation &x : j.explanations)
        if (x.kind == readback::SUBROUTINE_FUNCTIONS) paths.push_back(x.path + ": " + x.what);
    return paths;
}

TEST(RoundTrip, TheJobChecksWarnOfOtherFunctionsExactlyWhereThePressPunchesWithThem)
{
    // What the plug-in writes, read back, is the job (the round trip finds
    // no fault), so the job's subroutine-functions are what the press does:
    // vendra-post warns of exactly those, before it posts.
    std::vector<std::pair<std::string, std::string>> nests;
    for (const fs::path &p : nests_in(fs::path(VENDRA_SOURCE_DIR) / "fuzz/corpus/fuzz_nest"))
        nests.emplace_back(p.filename().string(), slurp(p));
    std::mt19937 random(20261218);
    for (int i = 0; i < 400; ++i)
        nests.emplace_back("generated nest " + std::to_string(i), generated_nest(random));
    int warned = 0, compared = 0;
    bool every_op = false;
    for (const auto &named : nests) {
        nest::nest n;
        posted run;
        if (!posted_job(named.second, n, run)) continue;
        reader::program p;
        reader::error e;
        if (!reader::read_program(run.program, p, e, options_for(n)))
            continue;   // the dialect's refusals: another test's
        std::vector<std::string> checked = checked_functions(n);
        EXPECT_EQ(checked, predicted_functions(n)) << named.first << "\n" << named.second;
        readback::round_trip trip;
        std::string why;
        ASSERT_TRUE(readback::compare(n, p, trip, why)) << why;
        EXPECT_EQ(faults(trip.differences), 0u) << named.first << "\n" << describe(trip.differences);
        for (const readback::difference &d : trip.differences) {
            if (!d.explained_by || d.explained_by->kind != readback::SUBROUTINE_FUNCTIONS) continue;
            std::string told = d.explained_by->path + ": " + d.explained_by->what;
            EXPECT_NE(std::find(checked.begin(), checked.end(), told), checked.end()) << named.first << ": " << told;
        }
        warned += !checked.empty();
        ++compared;
        if (named.first == "every-op.json") {
            every_op = true;
            ASSERT_FALSE(checked.empty());
            EXPECT_NE(checked.front().find("punched with the special functions F, R and A on, Q/U off"),
                      std::string::npos)
                << checked.front();
        }
    }
    EXPECT_TRUE(every_op);
    EXPECT_GT(compared, 100);
    EXPECT_GE(warned, 3) << "too few nests whose functions differ";
}

// The same nest with its body moved into a subroutine that the body calls
// once: every element is then run by a call, as the limits of the calls count.
std::string body_as_call(const std::string &text)
{
    nlohmann::json j = nlohmann::json::parse(text);
    if (j["tools"].empty()) return text;
    nlohmann::json call = {{"op", "sub_call"}, {"tool", j["tools"][0]["tool"]}, {"x", 0}, {"y", 0}, {"sub", 99}};
    j["subroutines"].push_back({{"id", 99}, {"body", j["body"]}});
    j["body"] = nlohmann::json::array({call});
    return j.dump();
}

TEST(RoundTrip, APostedNestReadsBackWithinWhatItsChecksCounted)
{
    // What the reader counts against its limits never passes what the job
    // checks counted for the nest against the same limits: a nest that
    // passes its checks reads back (machine::MAX_NEST_HITS,
    // machine::MAX_CALLED_BLOCKS with machine::MAX_BLOCKS_PER_ELEMENT).
    std::mt19937 random(20270104);
    int read = 0, with_calls = 0;
    for (int i = 0; i < 300; ++i) {
        std::string generated = generated_nest(random);
        for (const std::string &text : {generated, body_as_call(generated)}) {
            nest::nest n;
            posted run;
            if (!posted_job(text, n, run)) continue;
            reader::program p;
            reader::error e;
            if (!reader::read_program(run.program, p, e, options_for(n)))
                continue;   // not for a limit: the round trip above explains each
            EXPECT_LE(p.hits.size() + p.paths.size(), nest::nest_hits(n)) << "nest " << i << "\n" << text;
            EXPECT_LE(static_cast<unsigned long long>(p.called_blocks), nest::nest_called_blocks(n))
                << "nest " << i << "\n"
                << text;
            ++read;
            with_calls += p.called_blocks > 0;
        }
    }
    EXPECT_GT(read, 200) << "too few generated nests ran through";
    EXPECT_GT(with_calls, 100) << "too few generated nests ran their calls";
}

TEST(RoundTrip, AnElementWritesAtMostItsLimitOfBlocks)
{
    // Two tools whose every special function differs, hit in turn in a
    // subroutine: each hit after the first switches all of them (G131, F off
    // and on in its other form, R, A, B, G130), the most that one element
    // writes. Each more hit costs the calls exactly that many blocks.
    auto nest_of = [](int hits) {
        std::string elements;
        for (int i = 0; i < hits; ++i)
            elements += std::string(i ? "," : "") + R"({"op": "hit", "x": )" + std::to_string(10 * i) +
                R"(, "y": 0, "tool": )" + std::to_string(1 + i % 2) + "}";
        return R"({"tools": [{"tool": 1}, {"tool": 2}],
 "stations": [{"tool": 1, "station": 1, "descriptor": "F H1 K2 R2 I3 A4 B5 Q1,2,3,4,5,6"},
              {"tool": 2, "station": 2, "descriptor": "FL H0 K1 R1 I2 A2 B2 U1,1,1,1,1,1"}],
 "body": [{"op": "sub_call", "tool": 1, "x": 0, "y": 0, "sub": 1}],
 "subroutines": [{"id": 1, "body": [)" +
            elements + "]}]}";
    };
    long long before = 0;
    for (int hits = 1; hits <= 4; ++hits) {
        std::string text = nest_of(hits);
        nest::nest n;
        nest::refusal why;
        ASSERT_TRUE(nest::read_nest(text, n, why)) << nest::describe("nest", why);
        posted run = post(n);
        ASSERT_TRUE(run.ran);
        reader::program p;
        reader::error e;
        ASSERT_TRUE(reader::read_program(run.program, p, e, options_for(n))) << reader::describe("program", e);
        EXPECT_LE(static_cast<unsigned long long>(p.called_blocks), nest::nest_called_blocks(n));
        if (hits > 1) {
            EXPECT_EQ(p.called_blocks - before, machine::MAX_BLOCKS_PER_ELEMENT) << hits << " hits\n" << run.program;
        }
        before = p.called_blocks;
    }
}

// Posts a nest's text and reads its program back; false on any failure.
bool post_and_read(const std::string &text, nest::nest &n, reader::program &p, const std::string &name)
{
    nest::refusal why;
    EXPECT_TRUE(nest::read_nest(text, n, why)) << name << ": " << nest::describe("nest", why);
    posted run = post(n);
    EXPECT_TRUE(run.ran) << name;
    reader::error e;
    EXPECT_TRUE(reader::read_program(run.program, p, e, options_for(n)))
        << name << ": " << reader::describe("program", e);
    return !::testing::Test::HasFailure();
}

TEST(RoundTrip, TheChecksKnowWhichGridsThePlugInRefuses)
{
    // The host punches a refused grid hit by hit; the checks' warnings and
    // limits count on knowing which, on every variant and at the edges of
    // the tolerance of the right angle and of the axes.
    const int variants[] = {machine::VARIANT_SPECIAL_FUNCTIONS, machine::VARIANT_AXIS_GRIDS, machine::VARIANT_PLAIN};
    const double directions[][2] = {
        {0, 90},
        {90, 0},
        {0, 270},
        {-90, 0},
        {30, 120},
        {45, -45},
        {0, 89.9},
        {0, 90.0000005},
        {0, 90.000002},
        {0.0000005, 90.0000005},
        {0.000002, 90.000002},
        {180, 90},
        {360, 450},
        {-720, -630},
    };
    int refused = 0, written = 0;
    for (int variant : variants)
        for (const auto &d : directions) {
            std::string name = std::to_string(variant) + ": " + std::to_string(d[0]) + ", " + std::to_string(d[1]);
            std::string text = R"({"machine": {"variant": )" + std::to_string(variant) +
                R"(}, "tools": [{"tool": 1}], "stations": [{"tool": 1, "station": 1}],
 "body": [{"op": "grid", "x": 10, "y": 10, "dir1": )" +
                nest::value_text(d[0]) + R"(, "dir2": )" + nest::value_text(d[1]) +
                R"(, "count1": 3, "pitch1": 5, "count2": 2, "pitch2": 7, "tool": 1}]})";
            nest::nest n;
            reader::program p;
            if (!post_and_read(text, n, p, name)) return;
            bool as_cycle = !p.hits.empty() && p.hits[0].kind != reader::hit_kind::single;
            EXPECT_EQ(nest::grid_refused(n, n.body[0]), !as_cycle) << name;
            EXPECT_EQ(p.hits.size(), 6u) << name;
            (as_cycle ? written : refused) += 1;
        }
    EXPECT_GT(refused, 5);
    EXPECT_GT(written, 5);
}

TEST(RoundTrip, TheChecksKnowHowMuchOfEachTextTheHeaderKeeps)
{
    // The header keeps machine::NAME_LINE_CHARS of the name, LONG_NAME_LINE_CHARS
    // in the long name line, MATERIAL_LINE_CHARS of the material; the checks
    // warn of a text exactly when its line cuts it.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (std::size_t name_length : {1u, 12u, 13u, 14u, 27u, 28u, 29u, 36u})
        for (std::size_t material_length : {0u, 11u, 12u, 13u}) {
            std::string name = letters.substr(0, name_length), material = letters.substr(0, material_length);
            std::string text = R"({"machine": {"program_number": 7}, "sheet": {"name": ")" + name +
                R"(", "material": ")" + material + R"(", "thickness": 1},
 "tools": [{"tool": 1}], "stations": [{"tool": 1, "station": 1}], "turret": [{"station": 1}],
 "body": [{"op": "hit", "x": 1, "y": 1, "tool": 1}]})";
            std::string at = "name " + std::to_string(name_length) + ", material " + std::to_string(material_length);
            nest::nest n;
            reader::program p;
            if (!post_and_read(text, n, p, at)) return;
            EXPECT_EQ(p.head.name, name.substr(0, machine::NAME_LINE_CHARS)) << at;
            EXPECT_EQ(p.head.long_name, name.substr(0, machine::LONG_NAME_LINE_CHARS)) << at;
            EXPECT_EQ(p.head.material, material.substr(0, machine::MATERIAL_LINE_CHARS)) << at;
            bool name_warned = false, material_warned = false;
            for (const nest::warning &w : nest::nest_warnings(n))
                if (w.kind == nest::warning_kind::header_text) {
                    name_warned = name_warned || w.path == "sheet.name";
                    material_warned = material_warned || w.path == "sheet.material";
                }
            EXPECT_EQ(name_warned, p.head.name != name) << at;
            EXPECT_EQ(material_warned, p.head.material != material) << at;
        }
}

// The program edited by hand: one text replaced gives one difference that
// names what differs, with the element's path and the block.
struct edit_case {
    const char *name;
    const char *from, *to;   // one text of the program replaced
    const char *where;   // the difference's path in the nest
    int line;   // its line in the program
    std::vector<const char *> names;   // what its text names
};

void expect_one_difference(const nest::nest &n, const std::string &program, const edit_case &c)
{
    std::string text = program;
    std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.name;
    text.replace(at, std::strlen(c.from), c.to);
    reader::program p;
    reader::error e;
    ASSERT_TRUE(reader::read_program(text, p, e, options_for(n))) << c.name << ": " << e.what;
    readback::round_trip trip;
    std::string why;
    ASSERT_TRUE(readback::compare(n, p, trip, why));
    expect_made_alike(n, text, p, c.name);
    const std::vector<readback::difference> &d = trip.differences;
    ASSERT_EQ(d.size(), 1u) << c.name << "\n" << describe(d);
    EXPECT_EQ(faults(d), 1u) << c.name;
    EXPECT_EQ(d[0].where, c.where) << c.name << ": " << d[0].what;
    EXPECT_EQ(d[0].at.line, c.line) << c.name << ": " << d[0].what;
    for (const char *name : c.names)
        EXPECT_NE(d[0].what.find(name), std::string::npos) << c.name << ": " << d[0].what << " should name " << name;
}

TEST(RoundTrip, EachHandEditOfAProgramIsOneDifferenceThatNamesIt)
{
    nest::nest n;
    nest::refusal why;
    ASSERT_TRUE(nest::read_nest(slurp(fs::path(VENDRA_SOURCE_DIR) / "examples/bracket.json"), n, why));
    std::string program;
    readback::round_trip clean;
    round_trip(n, "bracket", clean, &program);
    ASSERT_EQ(clean.differences.size(), 0u) << describe(clean.differences);
    const edit_case cases[] = {
        // The header and the tool table.
        {"a tool's size", "T004 S2 K1 F23 A5 H30", "T004 S2 K1 F23 A8.5 H30", "stations[3]", 9, {"D8.5", "D5"}},
        {"a square tool became round",
         "T003 S2 K1 F3 A8 B8 H32.5",
         "T003 S2 K1 F1 A8 H32.5",
         "stations[2]",
         8,
         {"round D8", "square 8 x 8"}},
        {"the turret's K", "T002 S1 K2", "T002 S1 K1", "stations[1]", 7, {"K1", "K2"}},
        {"the program number", "O1201\r\nO\"", "O1202\r\nO\"", "machine.program_number", 1, {"O1202", "1201"}},
        {"the sheet size", "X600 Y300 T1.5", "X600 Y301 T1.5", "sheet.size", 5, {"600 x 301", "600 x 300"}},
        {"the thickness", "Y300 T1.5 A150", "Y300 T2 A150", "sheet.thickness", 5, {"T2", "1.5"}},
        {"a clamp", "A150 B450", "A150 B451", "sheet.clamps[1]", 5, {"451", "450"}},
        {"the material", "OM\"DC01 1.5\"", "OM\"DC04 1.5\"", "sheet.material", 0, {"DC04"}},
        // Hits and paths.
        {"a hit moved", "N5 G02 X575 Y25", "N5 G02 X575.1 Y25", "body[1]", 15, {"X575.1 Y25", "X575 Y25"}},
        {"another tool", "N6 G02 X575 Y275 T1", "N6 G02 X575 Y275 T2", "body[2]", 16, {"T2", "station is 1"}},
        {"a row one hit short", "I18 A0 H6", "I18 A0 H5", "body[4]", 20, {"lacks", "X190 Y150"}},
        {"an index angle lost", "T2 F60 C90", "T2 F60", "body[5]", 21, {"index angle", "C90"}},
        {"an arc the other way round", "R50 A0 B180", "R-50 A0 B180", "body[10]", 33, {"sweeping -180"}},
        {"a line too long", "P0 L100 A0", "P0 L101 A0", "body[8]", 31, {"X351 Y200", "X350 Y200"}},
        {"one added hit",
         "N16 G01",
         "N15 G02 X500 Y480 T4 F60\r\nN16 G01",
         "",
         26,
         {"hit at X500 Y480 with T4: the job has no hit here"}},
        {"one deleted G72", "N15 G72 X420 Y150 R40 A0 B60 H6 T3 F60\r\n", "", "body[6]", 21, {"lacks", "6 hits"}},
        {"a hit punched twice",
         "N5 G02 X575 Y25 T1 F60\r\n",
         "N5 G02 X575 Y25 T1 F60\r\nN5 G02 X575 Y25 T1 F60\r\n",
         "",
         16,
         {"X575 Y25", "only once"}},
        // The machine's state.
        {"a deleted G30 H0 K0", "N3 G30 H0 K0\r\n", "", "body[0]", 13, {"without the F function (G30 H0 K0)"}},
        {"a deleted G31", "N8 G31 H0 K0\r\n", "", "body[4]", 19, {"with the F function on"}},
        {"R's I value", "N9 G33 I1.5", "N9 G33 I1", "body[4]", 20, {"G33 I1", "G33 I1.5"}},
        {"a nibbling K", "M0 K3\r\nN22", "M0 K2\r\nN22", "body[8]", 31, {"K2", "K3"}},
        {"the G132 deleted", "N20 G132 I2.5\r\n", "", "body[8]", 30, {"G132 I2.5"}},
    };
    for (const edit_case &c : cases)
        expect_one_difference(n, program, c);
}

TEST(RoundTrip, AChangeOfOrderAloneIsANote)
{
    nest::nest n;
    nest::refusal why;
    ASSERT_TRUE(nest::read_nest(slurp(fs::path(VENDRA_SOURCE_DIR) / "examples/bracket.json"), n, why));
    std::string program;
    readback::round_trip clean;
    round_trip(n, "bracket", clean, &program);
    const char *two = "N4 G02 X25 Y25 T1 F60\r\nN5 G02 X575 Y25 T1 F60\r\n";
    std::size_t at = program.find(two);
    ASSERT_NE(at, std::string::npos);
    program.replace(at, std::strlen(two), "N5 G02 X575 Y25 T1 F60\r\nN4 G02 X25 Y25 T1 F60\r\n");
    reader::program p;
    reader::error e;
    ASSERT_TRUE(reader::read_program(program, p, e, options_for(n)));
    expect_made_alike(n, program, p, "two hits swapped");
    readback::round_trip trip;
    std::string not_used;
    ASSERT_TRUE(readback::compare(n, p, trip, not_used));
    ASSERT_EQ(trip.differences.size(), 1u) << describe(trip.differences);
    EXPECT_TRUE(trip.differences[0].note);
    EXPECT_EQ(faults(trip.differences), 0u);
    EXPECT_NE(trip.differences[0].what.find("order"), std::string::npos) << trip.differences[0].what;
}

TEST(RoundTrip, WhatTheHostPlacesIsWhatIsExpected)
{
    // A one-hit cut and a one-hole bolt circle hand value1 on as the
    // hit-off flag; a hit with its hit off is a move; a refused grid is
    // its single hits; a repeated call repeats its subroutine.
    nest::nest n;
    nest::refusal why;
    ASSERT_TRUE(nest::read_nest(R"({
      "machine": {"variant": 14020, "rewind": true},
      "tools": [{"tool": 1, "shape": 0, "dims": [5, 0]}],
      "stations": [{"tool": 1, "station": 3}],
      "body": [
        {"op": "cut", "x": 1, "y": 1, "x2": 5, "y2": 1, "tool": 1, "hits": 1, "value1": 1},
        {"op": "bolt_circle", "x": 9, "y": 0, "x2": 9, "y2": 0, "cx": 0, "cy": 0, "radius": 9,
         "holes": 1, "tool": 1},
        {"op": "hit", "x": 2, "y": 2, "tool": 1, "hit_off": true},
        {"op": "grid", "x": 0, "y": 0, "dir1": 30, "dir2": 120, "count1": 2, "pitch1": 10,
         "count2": 2, "pitch2": 10, "tool": 1},
        {"op": "sub_repeat", "tool": 1, "x": 100, "y": 0, "sub": 1, "pitch_x": 50, "runs": 2}
      ],
      "subroutines": [{"id": 1, "body": [{"op": "hit", "x": 1, "y": 2, "tool": 1}]}]
    })",
                                n, why))
        << why.what;
    readback::look_table looks;
    readback::job expected;
    std::string not_used;
    ASSERT_TRUE(readback::expect_job(n, looks, expected, not_used));
    std::vector<std::pair<double, double>> at;
    for (const readback::punch &p : expected.does.punches)
        at.emplace_back(p.x, p.y);
    const double c30 = std::cos(30 * 0.017453292519943295) * 10, s30 = std::sin(30 * 0.017453292519943295) * 10;
    std::vector<std::pair<double, double>> want = {{9, 0},   {0, 0},  {c30, s30}, {-s30, c30}, {c30 - s30, s30 + c30},
                                                   {101, 2}, {151, 2}};
    ASSERT_EQ(at.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(at[i].first, want[i].first, 1e-9) << i;
        EXPECT_NEAR(at[i].second, want[i].second, 1e-9) << i;
    }
    EXPECT_EQ(expected.where(expected.sources[expected.does.punches.back().source]),
              "subroutines[0].body[0] in body[4] (run 2)");
    readback::round_trip trip;
    round_trip(n, "placement", trip);
    EXPECT_EQ(faults(trip.differences), 0u) << describe(trip.differences);
}

TEST(RoundTrip, AnAxisGridCountedAlongItsSecondDirectionFirstComesBackWhole)
{
    // On 14020 a grid whose first row runs along Y is written with H along X:
    // the machine counts its hits transposed, and in inches the X pitch's
    // rounding adds up along the 10000 hits.
    nest::nest n;
    nest::refusal why;
    ASSERT_TRUE(nest::read_nest(R"({
      "machine": {"variant": 14020, "units": "inch", "rewind": true},
      "tools": [{"tool": 1, "shape": 0, "dims": [5, 0]}],
      "stations": [{"tool": 1, "station": 7}],
      "body": [{"op": "grid", "x": 192.5625, "y": -188.328125, "dir1": 90, "dir2": 0, "count1": 3,
                "pitch1": -53, "count2": 10000, "pitch2": 406.1875, "tool": 1, "index": 1, "angle": 188.01}]
    })",
                                n, why))
        << why.what;
    readback::round_trip trip;
    round_trip(n, "axis grid", trip);
    EXPECT_EQ(trip.differences.size(), 0u) << describe(trip.differences);
}

struct dialect_case {
    const char *name;
    const char *machine;
    const char *station;
    const char *body;
    // Matched exactly: a difference explained by some other warning fails the case.
    const char *kind;   // the warning that explains the difference
    // A default, so that cases in which the subroutine plays no part can leave it out. It is the
    // last member because an initializer list can only omit from the end.
    const char *subroutines = R"([{"id": 1, "body": [{"op": "hit", "x": 1, "y": 1, "tool": 1}]}])";
};

const char *const CALL = R"([{"op": "sub_call", "tool": 1, "x": 100, "y": 100, "sub": 1}])";

const dialect_case DIALECT_CASES[] = {
    {"a circle of direction 0", R"({"variant": 14030})", "2",
     R"([{"op": "nibble_circle", "x": 20, "y": 10, "cx": 10, "cy": 10, "radius": 10, "direction": 0, "tool": 1}])",
     "direction"},
    {"an arc of direction 2", R"({"variant": 14030})", "2",
     R"([{"op": "nibble_arc", "x": 20, "y": 10, "x2": 10, "y2": 20, "cx": 10, "cy": 10, "radius": 10,
          "direction": 2, "tool": 1}])",
     "direction"},
    {"runs along X and Y at once", R"({"variant": 14030})", "2",
     R"([{"op": "sub_repeat", "tool": 1, "x": 100, "y": 100, "sub": 1, "pitch_x": 50, "pitch_y": 20, "runs": 3}])",
     "repeat-pitch"},
    {"station 0 writes T1", R"({"variant": 14030})", "0", R"([{"op": "hit", "x": 10, "y": 10, "tool": 1}])",
     "station-number"},
    {"subroutines after a main program with no end", R"({"variant": 14020})", "2", CALL, "subroutines-in-main"},
    {"an arc too short for its A and B words", R"({"variant": 14030})", "2",
     R"([{"op": "nibble_arc", "x": 110, "y": 10, "x2": 109.99999, "y2": 10.005, "cx": 10, "cy": 10,
          "radius": 100, "direction": 1, "tool": 1},
         {"op": "nibble_arc", "x": 109.99999, "y": 10.0025, "x2": 109.99999, "y2": 9.9975, "cx": 10, "cy": 10,
          "radius": 100, "direction": -1, "tool": 1}])",
     "arc-sweep"},
    // The call's V and W name blocks that now read N<V><text>.
    {"a text that runs on the first block number of a subroutine", R"({"variant": 14030})", "2", CALL,
     "pass-through-number",
     R"([{"id": 1, "body": [{"op": "nc", "text": "5 M08"}, {"op": "hit", "x": 1, "y": 1, "tool": 1}]}])"},
    {"a text that runs on the last block number of a subroutine", R"({"variant": 14020, "rewind": true})", "2", CALL,
     "pass-through-number",
     R"([{"id": 1, "body": [{"op": "hit", "x": 1, "y": 1, "tool": 1}, {"op": "nc", "text": "0"}]}])"},
};

nest::nest dialect_nest(const dialect_case &c)
{
    std::string text = std::string(R"({"machine": )") + c.machine +
        R"(, "tools": [{"tool": 1, "shape": 0, "dims": [5, 0]}], "stations": [{"tool": 1, "station": )" + c.station +
        R"(}], "body": )" + c.body + R"(, "subroutines": )" + c.subroutines + "}";
    nest::nest n;
    nest::refusal why;
    EXPECT_TRUE(nest::read_nest(text, n, why)) << c.name << ": " << why.path << ": " << why.what;
    return n;
}

TEST(RoundTrip, WhatTheDialectCannotCarryIsItsWarningWhereTheProgramReadsSo)
{
    for (const dialect_case &c : DIALECT_CASES) {
        nest::nest n = dialect_nest(c);
        std::vector<readback::explanation> explanations = readback::dialect_explanations(n);
        posted run = post(n);
        ASSERT_TRUE(run.ran) << c.name;
        reader::program p;
        reader::error e;
        if (!reader::read_program(run.program, p, e, options_for(n))) {
            // The program does not read back: the warning says why.
            const readback::explanation *x = readback::explain_refusal(n, run.program, e, explanations);
            ASSERT_NE(x, nullptr) << c.name << ": " << reader::describe("program", e);
            EXPECT_EQ(x->kind, c.kind) << c.name;
            continue;
        }
        EXPECT_NE(std::string(c.kind), "pass-through-number") << c.name << ": the program should not read back";
        readback::round_trip trip;
        std::string too_many;
        ASSERT_TRUE(readback::compare(n, p, trip, too_many)) << c.name;
        EXPECT_EQ(faults(trip.differences), 0u) << c.name << "\n" << describe(trip.differences);
        bool told = false;
        for (const readback::difference &d : trip.differences)
            told = told || (d.explained_by && d.explained_by->kind == c.kind);
        EXPECT_TRUE(told) << c.name << ": the warning should be said where the program reads so";
    }
}

TEST(RoundTrip, ASubroutineRunsWithTheFunctionsOfItsCall)
{
    // The subroutine's text switches its tool's functions from where the
    // text before it left them (all off), while it runs with those of its
    // call's tool: its hit is punched with F on. The job holds what the
    // press does and says why, once.
    nest::nest n;
    nest::refusal why;
    ASSERT_TRUE(nest::read_nest(R"({
      "machine": {"variant": 14030},
      "tools": [{"tool": 1, "shape": 0, "dims": [5, 0]}, {"tool": 2, "shape": 0, "dims": [8, 0]}],
      "stations": [{"tool": 1, "station": 1, "descriptor": "F H1"}, {"tool": 2, "station": 2}],
      "body": [{"op": "sub_call", "tool": 1, "x": 100, "y": 100, "sub": 1},
               {"op": "hit", "x": 10, "y": 10, "tool": 2}],
      "subroutines": [{"id": 1, "body": [{"op": "hit", "x": 1, "y": 1, "tool": 2}]}]
    })",
                                n, why))
        << why.what;
    readback::round_trip trip;
    std::string program;
    round_trip(n, "subroutine functions", trip, &program);
    EXPECT_EQ(faults(trip.differences), 0u) << describe(trip.differences) << program;
    std::vector<std::string> told;
    for (const readback::difference &d : trip.differences)
        if (d.explained_by && d.explained_by->kind == readback::SUBROUTINE_FUNCTIONS)
            told.push_back(d.explained_by->path);
    EXPECT_EQ(told, std::vector<std::string>{"subroutines[0].body[0]"}) << program;
    // The call's G30 deleted: the subroutine's hit is punched without F,
    // which the job's press has on: a difference, not the warning.
    reader::program p;
    reader::error e;
    std::string edited = program;
    std::size_t at = edited.find("G30 H1 K0\r\n");
    ASSERT_NE(at, std::string::npos) << program;
    std::size_t start = edited.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    edited.erase(start, edited.find("\r\n", at) + 2 - start);
    ASSERT_TRUE(reader::read_program(edited, p, e, options_for(n))) << e.what << "\n" << edited;
    readback::round_trip again;
    ASSERT_TRUE(readback::compare(n, p, again, why.what));
    EXPECT_EQ(faults(again.differences), 1u) << describe(again.differences) << edited;
}

TEST(RoundTrip, AWarningExplainsOnlyTheDifferenceItPredicts)
{
    // The same programs changed once more on the warned element: that
    // change is a difference all the same.
    struct more {
        const char *name;
        const char *from, *to;
    };
    const more changes[] = {
        {"a circle of direction 0", " R-10 ", " R-11 "},
        {"runs along X and Y at once", " K3 ", " K2 "},
        {"station 0 writes T1", " X10 Y10 T1", " X15 Y10 T1"},
        {"subroutines after a main program with no end", "G83 X100 Y100", "G83 X105 Y100"},
    };
    for (const more &m : changes) {
        const dialect_case *c = nullptr;
        for (const dialect_case &d : DIALECT_CASES)
            if (std::string(d.name) == m.name) c = &d;
        ASSERT_NE(c, nullptr) << m.name;
        nest::nest n = dialect_nest(*c);
        posted run = post(n);
        std::size_t at = run.program.find(m.from);
        ASSERT_NE(at, std::string::npos) << m.name << "\n" << run.program;
        run.program.replace(at, std::strlen(m.from), m.to);
        reader::program p;
        reader::error e;
        ASSERT_TRUE(reader::read_program(run.program, p, e, options_for(n))) << m.name << ": " << e.what;
        readback::round_trip trip;
        std::string not_used;
        ASSERT_TRUE(readback::compare(n, p, trip, not_used));
        EXPECT_GE(faults(trip.differences), 1u) << m.name << "\n" << run.program;
    }
}

}

TEST(RoundTrip, EachPlacedItemIsNamedByItsElementAndTheRunsAroundIt)
{
    // Calls within calls, repeated, and a main program without an end that
    // runs the subroutines' text as its own: every hit's name as the job
    // keeps it (element, call run, the run around that).
    nest::nest n;
    nest::refusal why;
    ASSERT_TRUE(nest::read_nest(R"({
      "machine": {"variant": 14020, "rewind": false},
      "tools": [{"tool": 1, "shape": 0, "dims": [5, 0]}],
      "stations": [{"tool": 1, "station": 3}],
      "body": [
        {"op": "hit", "x": 1, "y": 1, "tool": 1},
        {"op": "sub_repeat", "tool": 1, "x": 100, "y": 0, "sub": 1, "pitch_x": 50, "runs": 2}
      ],
      "subroutines": [
        {"id": 1, "body": [{"op": "hit", "x": 1, "y": 2, "tool": 1},
                           {"op": "sub_call", "tool": 1, "x": 10, "y": 10, "sub": 2}]},
        {"id": 2, "body": [{"op": "hit", "x": 3, "y": 4, "tool": 1}]}
      ]
    })",
                                n, why))
        << why.what;
    readback::look_table looks;
    readback::job expected;
    std::string not_used;
    ASSERT_TRUE(readback::expect_job(n, looks, expected, not_used)) << not_used;
    std::vector<std::string> names;
    for (const readback::punch &p : expected.does.punches)
        names.push_back(expected.where(expected.sources[p.source]));
    const std::vector<std::string> want = {
        "body[0]",
        "subroutines[0].body[0] in body[1] (run 1)",
        "subroutines[1].body[0] in subroutines[0].body[1] (run 1), body[1] (run 1)",
        "subroutines[0].body[0] in body[1] (run 2)",
        "subroutines[1].body[0] in subroutines[0].body[1] (run 1), body[1] (run 2)",
        "subroutines[0].body[0] (run as part of the main program)",
        "subroutines[1].body[0] in subroutines[0].body[1] (run as part of the main program) (run 1)",
        "subroutines[1].body[0] (run as part of the main program)",
    };
    EXPECT_EQ(names, want);
    // What the main program runs of the subroutines is what their warning
    // predicts; the main body's own is not.
    ASSERT_NE(expected.subroutines_in_main, nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const readback::job_source &s = expected.sources[expected.does.punches[i].source];
        EXPECT_EQ(expected.explained_by(s) == expected.subroutines_in_main, i >= 5) << names[i];
    }
}

TEST(RoundTrip, AFindingIsNamedByTheJobsItemOfItsStationWhereItStands)
{
    // Places as the program writes them (two decimals) against the job's:
    // across a cell's edge on one axis and on both, another station at the
    // same place, a path where a hit is asked for, one just out of reach.
    nest::nest n;
    nest::refusal why;
    ASSERT_TRUE(nest::read_nest(R"({
      "machine": {"variant": 14020, "rewind": true},
      "tools": [{"tool": 1, "shape": 0, "dims": [5, 0]}, {"tool": 2, "shape": 0, "dims": [6, 0]}],
      "stations": [{"tool": 1, "station": 1}, {"tool": 2, "station": 2}],
      "body": [
        {"op": "hit", "x": 10.996, "y": 5, "tool": 1},
        {"op": "hit", "x": 10.996, "y": 5, "tool": 2},
        {"op": "hit", "x": 10.996, "y": 5, "tool": 1},
        {"op": "nibble_line", "x": 30, "y": 30, "x2": 60, "y2": 30, "tool": 1},
        {"op": "hit", "x": 0.02, "y": 0.01, "tool": 1},
        {"op": "hit", "x": 40.5, "y": 40.5, "tool": 1},
        {"op": "hit", "x": 50, "y": 50, "tool": 1},
        {"op": "hit", "x": 50, "y": 50, "tool": 1},
        {"op": "hit", "x": 50, "y": 50, "tool": 1},
        {"op": "hit", "x": 50.5, "y": 50.5, "tool": 1}
      ]
    })",
                                n, why))
        << why.what;
    readback::round_trip placed;
    std::string not_used;
    ASSERT_TRUE(readback::expect_job(n, placed.looks, placed.expected, not_used)) << not_used;
    struct named {
        const char *name;
        reader::finding_kind kind;
        bool is_path;
        int station;
        double x, y;
        std::string element, what;
    };
    using k = reader::finding_kind;
    const std::vector<named> cases = {
        {"the same place twice: the second named, the first told", k::punched_twice, false, 1, 11, 5, "body[2]",
         " (first by body[0])"},
        {"another station at that place", k::outside_sheet, false, 2, 11, 5, "body[1]", ""},
        {"across both cells' edges", k::outside_sheet, false, 1, -0.01, -0.02, "body[4]", ""},
        {"a path's start", k::outside_sheet, true, 1, 30, 30, "body[3]", ""},
        {"a hit where only a path starts", k::outside_sheet, false, 1, 30, 30, "", ""},
        {"just past the reach", k::outside_sheet, false, 1, 40.56, 40.5, "", ""},
        {"no station of the job", k::outside_sheet, false, 7, 40.5, 40.5, "", ""},
        // A place punched three times: each finding there keeps its names
        // once the others have theirs.
        {"the second time of three", k::punched_twice, false, 1, 50, 50, "body[7]", " (first by body[6])"},
        {"the third time of three", k::punched_twice, false, 1, 50, 50, "body[7]", " (first by body[6])"},
        {"another kind at that place", k::outside_sheet, false, 1, 50, 50, "body[6]", ""},
        {"after it, the same place again", k::punched_twice, false, 1, 50, 50, "body[7]", " (first by body[6])"},
        {"later in the same cell", k::outside_sheet, false, 1, 50.5, 50.5, "body[9]", ""},
    };
    std::vector<reader::finding> findings;
    for (const named &c : cases) {
        reader::finding f;
        f.kind = c.kind;
        f.of_item = true;
        f.is_path = c.is_path;
        f.station = c.station;
        f.frame_x = c.x;
        f.frame_y = c.y;
        findings.push_back(f);
    }
    reader::finding not_of_an_item;
    findings.push_back(not_of_an_item);
    std::vector<reader::finding> shown = findings;
    readback::name_findings(placed, findings);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(findings[i].element, cases[i].element) << cases[i].name;
        EXPECT_EQ(findings[i].what, cases[i].what) << cases[i].name;
    }
    EXPECT_EQ(findings.back().element, "");
    // Where only the first of each kind is shown, only it is named.
    readback::name_findings(placed, shown, 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        bool first = i == 0 || i == 1;   // the first punched-twice, the first outside-sheet
        EXPECT_EQ(shown[i].element, first ? cases[i].element : "") << cases[i].name;
    }
}
