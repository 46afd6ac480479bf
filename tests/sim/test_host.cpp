// The simulated host's own behaviour, driven through scripted handlers in the
// slots: block numbering, stops, states, flushing, element framing, refused
// grids, subroutine block numbers, messages and look-ups.
#include "host/host_abi.h"
#include "host/host_core.h"
#include "host/host_variables.h"
#include "machine/limits.h"
#include "sim/host.h"
#include "nest/nest.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <sstream>
#include <string>
#include <vector>

using namespace vendra;

namespace {

// ---- scripted handlers ----

struct script {
    // What the handlers were called with, in order. Only handlers that call log() show up here;
    // the word handlers such as g_word, x_y and eob write into c_nc_buff instead, so tests look
    // for their work in the program text.
    std::vector<std::string> calls;
    std::deque<int> n_answers;   // pp_n results; 0 once empty
    std::deque<int> hit_answers;   // pp_hit results after its flush; 0 once empty
    // Returned by grid() on each call. With -1 the host writes the grid as single hits; with 0 it
    // takes the grid as done.
    int grid_answer = 0;
    bool stop_waits = false;   // pp_sheet_stop shows a message and goes on
};

// Global because the slots hold plain function pointers, which carry no context of their own.
// SetUp puts a fresh one in place before each test of the Host fixture.
script the_script;

// Shortest text that reads back as the same double, so 10.0 gives "10" and 12.5 gives "12.5". The
// tests compare whole call strings, which fixed decimals would make longer and less exact.
std::string num(double v)
{
    char text[64];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

void log(const std::string &call) { the_script.calls.push_back(call); }

// Adds at the end of the text already in c_nc_buff, which must be terminated. Text that does not
// fit is cut so that the terminator still has its byte; the longest content is therefore
// NC_BUFF_SIZE - 1 characters, the length that the host treats as a cut block.
void append(const std::string &text)
{
    std::size_t used = strnlen(c_nc_buff, NC_BUFF_SIZE);
    std::size_t n = std::min(text.size(), NC_BUFF_SIZE - 1 - used);
    std::memcpy(c_nc_buff + used, text.data(), n);
    c_nc_buff[used + n] = '\0';
}

// Takes the answers from the front, and gives 0, which means go on, once they run out. With {0, 1}
// the first call goes on, the second stops and later ones would go on again.
int next(std::deque<int> &answers)
{
    if (answers.empty()) return 0;
    int v = answers.front();
    answers.pop_front();
    return v;
}

// The tool number is the int at byte 28 of an element record. It is copied out with memcpy because
// the record arrives as raw bytes with no type to read it through.
int record_tool(void *record)
{
    int v;
    std::memcpy(&v, static_cast<unsigned char *>(record) + 28, 4);
    return v;
}

// The callers read at offsets such as 60 and 68, which are not multiples of 8, so the double may
// be unaligned and has to be copied rather than read through a pointer.
double record_double(void *record, int offset)
{
    double v;
    std::memcpy(&v, static_cast<unsigned char *>(record) + offset, 8);
    return v;
}

// Writes the current number but does not advance it; that is left to gen_nc_n, and only after an
// answer of 0. A scripted stop writes no word at all.
int n_word()
{
    int r = next(the_script.n_answers);
    if (r == 0) append("N" + std::to_string(c_nc_block));
    return r;
}

void eob() { append("\r\n"); }
void g_word(int code) { append(" G" + std::to_string(code)); }
// The first argument is ignored, so the words come out the same whatever the host passes there.
void x_y(int, double x, double y) { append(" X" + num(x) + " Y" + num(y)); }
void ni_on() { log("pp_ni_on"); }
void ni_off() { log("pp_ni_off"); }
void hit_off() { log("pp_hit_off"); }
void laser_enable() { log("pp_laser_enable"); }
void laser_disable() { log("pp_laser_disable"); }
void feedrate(double r) { log("pp_feedrate(" + num(r) + ")"); }
void nothing() {}
void nothing_record(void *) {}
void nothing_int(int) {}
void nothing_index(int, int, int, double) {}
void nothing_i_j(double, double) {}
void nothing_let(int, const char *, double) {}
// The text goes into the caller's array, which must have room for it, and the same pointer is
// returned.
char *d_o_u(double v, char *text)
{
    std::strcpy(text, num(v).c_str());
    return text;
}

// As the plug-in's movement: words, end of block, and a new block begun.
void movement(double x, double y)
{
    gen_nc_g(1);
    gen_nc_x_y(1, x, y);
    gen_nc_eob();
    // This block is still open when the handler returns. The host drops it and gives its number to
    // the next block, which MoveIsFramedAndTheBlockItBeganIsDropped checks.
    gen_nc_n();
}

// Logged before anything is flushed, so a hit that meets a stopped run is still seen in the calls.
// Tests that expect no such entry thereby prove that the handler was not entered.
int hit(double x, double y, int tool, int index, double angle, int value3, int hit_off_flag)
{
    log("pp_hit(" + num(x) + "," + num(y) + "," + std::to_string(tool) + "," + std::to_string(index) + "," +
        num(angle) + "," + std::to_string(value3) + "," + std::to_string(hit_off_flag) + ")");
    gen_nc_n();
    append(" HIT");
    gen_nc_eob();
    // A stop from the flush returns before an answer is taken, so hit_answers is used up only by
    // hits whose block was flushed.
    if (flush_nc_buffer() > 0) return 1;
    return next(the_script.hit_answers);
}

// Stands for a record in the logged calls. The record's address would differ from run to run,
// while its tool number can be written into an expected string.
std::string rec(void *record) { return "rec:" + std::to_string(record_tool(record)); }

int cut(double x, double y, double x2, double y2, void *r, double a)
{
    log("pp_cut(" + num(x) + "," + num(y) + "," + num(x2) + "," + num(y2) + "," + rec(r) + "," + num(a) + ")");
    return 0;
}

int nibble_l(double x, double y, double x2, double y2, void *r, double a)
{
    log("pp_nibble_l(" + num(x) + "," + num(y) + "," + num(x2) + "," + num(y2) + "," + rec(r) + "," + num(a) + ")");
    return 0;
}

int nibble_c(double x, double y, double cx, double cy, void *r, double a)
{
    log("pp_nibble_c(" + num(x) + "," + num(y) + "," + num(cx) + "," + num(cy) + "," + rec(r) + "," + num(a) + ")");
    return 0;
}

int nibble_a(double x, double y, double x2, double y2, double cx, double cy, void *r, double a)
{
    log("pp_nibble_a(" + num(x) + "," + num(y) + "," + num(x2) + "," + num(y2) + "," + num(cx) + "," + num(cy) + "," +
        rec(r) + "," + num(a) + ")");
    return 0;
}

int grid(double x, double y, double d1, double d2, void *r, double a)
{
    log("pp_grid(" + num(x) + "," + num(y) + "," + num(d1) + "," + num(d2) + "," + rec(r) + "," + num(a) + ")");
    return the_script.grid_answer;
}

int bolt(double x, double y, double x2, double y2, double cx, double cy, void *r, double a)
{
    log("pp_bolt_hole_circle(" + num(x) + "," + num(y) + "," + num(x2) + "," + num(y2) + "," + num(cx) + "," + num(cy) +
        "," + rec(r) + "," + num(a) + ")");
    return 0;
}

int zero() { return 0; }
int sheet_stop()
{
    log("pp_sheet_stop()");
    // The answer of the wait is dropped and 0 returned on purpose: a run that ends here was ended
    // by the host, not by this handler's result.
    if (the_script.stop_waits) pp_wait_for_key(2, "Load the next sheet");
    return 0;
}
int sheet_flip()
{
    log("pp_sheet_flip_sheet()");
    return 0;
}
int sheet_turn()
{
    log("pp_sheet_turn_sheet()");
    return 0;
}
int sheet_trap_door()
{
    log("pp_sheet_trap_door()");
    return 0;
}
int sheet_tab_break()
{
    log("pp_sheet_tab_break()");
    return 0;
}
int sheet_dwell()
{
    log("pp_sheet_dwell()");
    return 0;
}
int sheet_nc(void *r)
{
    // A pass-through element holds its text from byte 60 of the record on, ended by a null byte.
    // The text may be longer than a fixed-size record.
    log("pp_sheet_nc(" + std::string(static_cast<char *>(r) + 60) + ")");
    return 0;
}
int sheet_feedrate(void *r)
{
    log("pp_sheet_feedrate(" + num(record_double(r, 60)) + ")");
    return 0;
}
int sheet_move(double x, double y)
{
    log("pp_sheet_move(" + num(x) + "," + num(y) + ")");
    return 0;
}
int sheet_reposition(void *r)
{
    // Three doubles follow each other from byte 60: x at 60, y at 68 and the distance at 76.
    log("pp_sheet_reposition(" + num(record_double(r, 60)) + "," + num(record_double(r, 68)) + "," +
        num(record_double(r, 76)) + ")");
    return 0;
}
int sub_call(int tool, double x, double y, int a, int b, int c, int id)
{
    log("pp_sub_call(" + std::to_string(tool) + "," + num(x) + "," + num(y) + "," + std::to_string(a) + "," +
        std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(id) + ")");
    return 0;
}
int sub_rep_call(int tool, double x, double y, int a, int b, int c, int id, double px, double py, int runs)
{
    log("pp_sub_rep_call(" + std::to_string(tool) + "," + num(x) + "," + num(y) + "," + std::to_string(a) + "," +
        std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(id) + "," + num(px) + "," + num(py) + "," +
        std::to_string(runs) + ")");
    return 0;
}
int sub_begin()
{
    // Logs the position variables as the host left them, to show that it zeroes them before a
    // subroutine starts.
    log("pp_sub_begin(at " + num(c_nc_x) + "," + num(c_nc_y) + ")");
    return 0;
}
int sub_end()
{
    log("pp_sub_end");
    return 0;
}

// Clears the slots first so that nothing from an earlier test or from the loaded plug-in remains,
// then fills each one. EmptySlotsAreNamed relies on this being complete: a slot added to the host
// needs a line here, or that test reports it as empty.
void install_script()
{
    sim::clear_slots();
    pp_la_parms = nothing_record;
    pp_d_o_u = d_o_u;
    pp_n = n_word;
    pp_eob = eob;
    pp_g = g_word;
    pp_m = nothing_int;
    pp_x_y = x_y;
    pp_tool = nothing_int;
    pp_index = nothing_index;
    pp_i_j = nothing_i_j;
    pp_let = nothing_let;
    pp_feedrate = feedrate;
    pp_hit_on = nothing;
    pp_ni_on = ni_on;
    pp_ni_off = ni_off;
    pp_hit_off = hit_off;
    pp_laser_enable = laser_enable;
    pp_laser_disable = laser_disable;
    pp_laser_on = nothing;
    pp_laser_off = nothing;
    pp_movement = movement;
    pp_hit = hit;
    pp_cut = cut;
    pp_nibble_l = nibble_l;
    pp_nibble_c = nibble_c;
    pp_nibble_a = nibble_a;
    pp_grid = grid;
    pp_bolt_hole_circle = bolt;
    pp_laser_line = zero;
    pp_laser_arc = zero;
    pp_laser_tech_table = zero;
    pp_sheet_stop = sheet_stop;
    pp_sheet_trap_door = sheet_trap_door;
    pp_sheet_tab_break = sheet_tab_break;
    pp_sheet_nc = sheet_nc;
    pp_sheet_feedrate = sheet_feedrate;
    pp_sheet_dwell = sheet_dwell;
    pp_sheet_move = sheet_move;
    pp_sheet_reposition = sheet_reposition;
    pp_sheet_flip_sheet = sheet_flip;
    pp_sheet_turn_sheet = sheet_turn;
    pp_main_questions = zero;
    pp_main = zero;
    pp_sub_call = sub_call;
    pp_sub_rep_call = sub_rep_call;
    pp_sub_begin = sub_begin;
    pp_sub_end = sub_end;
}

// A fragment, not a whole document: it has no braces and ends in a comma, so a further member must
// follow it. Tool 3 sits in two stations, 5 before 6, which lets the look-up test tell the first
// from the last.
const char *const base_tables = R"(
  "tools": [{"tool": 3, "shape": 2, "dims": [10, 20], "g_value": 90, "special_ref": 6},
            {"tool": 9, "laser": true}],
  "stations": [{"tool": 3, "station": 5}, {"tool": 3, "station": 6}, {"tool": 9, "station": 20}],
)";

struct Host : ::testing::Test {
    // The run reads its elements from this object even after it was installed, so a test may
    // change the body without installing again. The name is also that of the namespace; nest::
    // still finds the namespace, since a look-up before :: passes over objects.
    nest::nest nest;
    // Collects messages and trace lines over the whole test. load() does not empty it, so a
    // comparison with the full text sees the output of each nest loaded so far.
    std::ostringstream diagnostics;

    // The script is reset before anything is installed, and the empty nest then gives the host a
    // known start: a test that needs no elements can call the generators straight away.
    void SetUp() override
    {
        the_script = script();
        install_script();
        load(std::string("{") + base_tables + "\"body\": []}");
    }

    // May be called again within a test to start over with another nest. A failed ASSERT leaves
    // only this function, not the test that called it.
    void load(const std::string &text, bool stop_on_message = false)
    {
        nest::refusal why;
        ASSERT_TRUE(nest::read_nest(text, nest, why)) << nest::describe("nest", why);
        sim::host_options options;
        options.diagnostics = &diagnostics;
        options.stop_on_message = stop_on_message;
        sim::install_nest(nest, options);
    }

    // The text in more goes between the tables and the body, so it has to be complete members with
    // a comma at the end.
    void load_body(const std::string &elements, const std::string &more = "")
    {
        load(std::string("{") + base_tables + more + "\"body\": [" + elements + "]}");
    }

    const std::string &program() { return sim::state().program; }
};

// The first number is the step itself, not 1. Each call writes the current number and then adds
// the step: 5 is written and becomes 10, 10 is written and becomes 15.
TEST_F(Host, BlockNumbersAdvanceByTheStep)
{
    load("{\"machine\": {\"block_step\": 5}, \"body\": []}");
    EXPECT_EQ(c_nc_block, 5);
    EXPECT_EQ(gen_nc_n(), 0);
    EXPECT_EQ(gen_nc_n(), 0);
    EXPECT_STREQ(c_nc_buff, "N5N10");
    EXPECT_EQ(c_nc_block, 15);
}

TEST_F(Host, StopRequestFromTheBlockNumberIsNeverTakenBack)
{
    // The first answer writes N1 and moves the number to 2. The second is handed back as it is and
    // leaves the number at 2. The third is good again, yet the flush after it still reports the
    // stop.
    the_script.n_answers = {0, 2, 0};
    EXPECT_EQ(gen_nc_n(), 0);
    EXPECT_EQ(c_nc_block, 2);
    EXPECT_EQ(gen_nc_n(), 2);
    EXPECT_EQ(c_nc_block, 2) << "a stop request advances nothing";
    EXPECT_EQ(flush_nc_buffer(), 1);
    EXPECT_EQ(gen_nc_n(), 0);
    EXPECT_EQ(flush_nc_buffer(), 1) << "still stopped after a good block";
}

// Of nine calls four reach a handler. The first calls of each kind ask for the state that already
// holds, off, and the repeated ones change nothing.
TEST_F(Host, NibblingAndLaserSwitchOnlyOnAChange)
{
    gen_nc_ni_off();
    gen_nc_ni_on(1);
    gen_nc_ni_on(1);
    gen_nc_ni_off();
    gen_nc_ni_off();
    gen_nc_laser_disable();
    gen_nc_laser_enable();
    gen_nc_laser_enable();
    gen_nc_laser_disable();
    EXPECT_EQ(the_script.calls,
              (std::vector<std::string>{"pp_ni_on", "pp_ni_off", "pp_laser_enable", "pp_laser_disable"}));
}

TEST_F(Host, EachPassStartsWithNibblingAndLaserOff)
{
    gen_nc_ni_on(1);
    gen_nc_laser_enable();
    // Resets the host's idea of both states. The two off calls below are then silent, while both
    // on calls reach their handlers again, although the same states were on before the reset.
    init_pp_variables();
    the_script.calls.clear();
    gen_nc_ni_off();
    gen_nc_laser_disable();
    gen_nc_ni_on(1);
    gen_nc_laser_enable();
    EXPECT_EQ(the_script.calls, (std::vector<std::string>{"pp_ni_on", "pp_laser_enable"}));
}

// Unlike nibbling, hit-off is passed on each time, with no state kept. A feed rate is stored in
// c_nc_feedrate in both cases, but here only the call with 1 as its first argument reaches the
// handler.
TEST_F(Host, HitOffAndFeedRates)
{
    gen_nc_hit_off();
    gen_nc_hit_off();
    gen_nc_feedrate(2, 7.5);
    EXPECT_EQ(c_nc_feedrate, 7.5);
    gen_nc_feedrate(1, 12.5);
    EXPECT_EQ(c_nc_feedrate, 12.5);
    EXPECT_EQ(the_script.calls, (std::vector<std::string>{"pp_hit_off", "pp_hit_off", "pp_feedrate(12.5)"}));
}

TEST_F(Host, FlushWritesCompleteLinesAndKeepsTheOpenBlock)
{
    // Two complete lines and an open block. The flush writes up to the last line end and moves the
    // rest to the front of the buffer.
    std::strcpy(c_nc_buff, "N1 G00\r\nN2 G01\r\nN3 G0");
    EXPECT_EQ(flush_nc_buffer(), 0);
    EXPECT_EQ(program(), "N1 G00\r\nN2 G01\r\n");
    EXPECT_STREQ(c_nc_buff, "N3 G0");
    // "N3 G0" ends at index 5, so index 6 lies behind the terminator. It held the first line's
    // carriage return before the flush, and a host that only moved the open block forward would
    // leave it there.
    EXPECT_EQ(c_nc_buff[6], '\0') << "the rest of the buffer is cleared";
    EXPECT_EQ(flush_nc_buffer(), 0);
    EXPECT_EQ(program(), "N1 G00\r\nN2 G01\r\n") << "an open block is not a line";
    append("2\r\n");
    EXPECT_EQ(flush_nc_buffer(), 0);
    EXPECT_EQ(program(), "N1 G00\r\nN2 G01\r\nN3 G02\r\n");
    EXPECT_STREQ(c_nc_buff, "");
}

TEST_F(Host, DummyPassLinesAreCountedAndDropped)
{
    c_nc_dummy_post_pass = 1;
    std::strcpy(c_nc_buff, "N1\r\nN2\r\nN3");
    EXPECT_EQ(flush_nc_buffer(), 0);
    EXPECT_EQ(program(), "");
    // Two line ends were found; the open N3 is not counted and stays in the buffer, just as in a
    // real pass.
    EXPECT_EQ(sim::state().dummy_lines, 2);
    EXPECT_STREQ(c_nc_buff, "N3");
}

TEST_F(Host, ProgramPastTheSizeCapStopsAlreadyInTheDummyPass)
{
    // Lines that the dummy pass only counts are held to the cap as well, so
    // that a program too large never gets to the real pass.
    c_nc_dummy_post_pass = 1;
    // With its line end this is NC_BUFF_SIZE - 2 characters, the longest content that is not taken
    // for a cut block. Longer text would stop the run for another reason than the cap.
    std::string line(NC_BUFF_SIZE - 4, 'X');
    line += "\r\n";
    std::size_t flushed = 0;
    int answer = 0;
    // The second condition ends the loop even if the host never stops, so that a failure shows in
    // the checks below rather than as an endless test.
    while (answer == 0 && flushed <= machine::MAX_PROGRAM_BYTES) {
        // One more byte than the line's length, to bring the terminator along.
        std::memcpy(c_nc_buff, line.c_str(), line.size() + 1);
        answer = flush_nc_buffer();
        flushed += line.size();
    }
    EXPECT_EQ(answer, 1);
    EXPECT_GT(flushed, machine::MAX_PROGRAM_BYTES);
    // Without the last line the total was still within the cap, so the stop came neither a line
    // early nor a line late.
    EXPECT_LE(flushed - line.size(), machine::MAX_PROGRAM_BYTES) << "the first line past the cap stops";
    EXPECT_EQ(sim::stop_reason(), "error: the program grows past 256 MiB");
    EXPECT_EQ(program(), "");
    c_nc_dummy_post_pass = 0;
    std::strcpy(c_nc_buff, "N1\r\n");
    EXPECT_EQ(flush_nc_buffer(), 1) << "the real pass finds the run stopped";
}

TEST_F(Host, LongPassThroughTextReachesTheHandlerWhole)
{
    // Longer than a 512-byte record holds: the host gives it a record of its
    // own length.
    load_body(R"({"op": "nc", "text": "M08"})");
    // Installs a valid short element first; its text is then replaced in the nest that is already
    // installed, and the handler must receive all 5000 characters.
    const std::string text(5000, 'T');
    nest::element e = nest.body[0];
    e.text = text;
    nest.body = nest::element_list();
    nest.body.push_back(e);
    EXPECT_EQ(gen_nc_short_sims(&sl), 0);
    EXPECT_EQ(the_script.calls, std::vector<std::string>{"pp_sheet_nc(" + text + ")"});
}

TEST_F(Host, TraceShowsControlBytesOfABlockEscapedWhileTheProgramHoldsThemAsWritten)
{
    // The nest reader lets no control byte into a pass-through text; a
    // plug-in may still write one.
    sim::host_options options;
    options.diagnostics = &diagnostics;
    options.trace = true;
    sim::install_nest(nest, options);
    // The hex escape ends at the bracket, which is no hex digit, so this is the single byte 0x1b
    // followed by "[2J".
    std::strcpy(c_nc_buff, "N1 M08\x1b[2J\r\n");
    EXPECT_EQ(flush_nc_buffer(), 0);
    EXPECT_EQ(program(), "N1 M08\x1b[2J\r\n");
    // The doubled backslash makes the expected text four visible characters, \x1b, and the trace
    // line ends in a plain newline. The check after it makes sure that the raw byte appears
    // nowhere in the output.
    EXPECT_NE(diagnostics.str().find("trace:   N1 M08\\x1b[2J\n"), std::string::npos) << diagnostics.str();
    EXPECT_EQ(diagnostics.str().find('\x1b'), std::string::npos);
}

TEST_F(Host, FullBufferMeansACutBlockAndStops)
{
    // gen_nc_n writes N41 and moves the number on to 42. The stop reason must name 41, the block
    // that was cut, and not the variable's current value.
    c_nc_block = 41;
    gen_nc_n();
    // Fills what is left to exactly NC_BUFF_SIZE - 1 characters. A buffer that full cannot be told
    // from one in which text was lost, so the host treats it as cut.
    std::string full(NC_BUFF_SIZE - 1 - std::strlen(c_nc_buff), 'X');
    // Puts a complete line at the front of the full buffer. Without it the empty program below
    // would prove nothing, as an open block is not written anyway.
    full.replace(10, 2, "\r\n");
    append(full);
    ASSERT_EQ(std::strlen(c_nc_buff), std::size_t(NC_BUFF_SIZE - 1));
    EXPECT_EQ(flush_nc_buffer(), 1);
    EXPECT_EQ(program(), "") << "nothing of a buffer holding a cut block";
    EXPECT_TRUE(sim::stop_requested());
    EXPECT_EQ(sim::stop_reason(), "error: block 41 does not fit in the block buffer");
    std::strcpy(c_nc_buff, "N42\r\n");
    EXPECT_EQ(flush_nc_buffer(), 1);
}

TEST_F(Host, BufferOneShortOfFullIsWritten)
{
    // The other side of the limit in the test above: one character fewer, and the same kind of
    // buffer is written whole.
    std::string lines(NC_BUFF_SIZE - 4, 'X');
    lines += "\r\n";
    append(lines);
    ASSERT_EQ(std::strlen(c_nc_buff), std::size_t(NC_BUFF_SIZE - 2));
    EXPECT_EQ(flush_nc_buffer(), 0);
    EXPECT_EQ(program(), lines);
}

TEST_F(Host, MoveIsFramedAndTheBlockItBeganIsDropped)
{
    load_body(R"({"op": "move", "x": 10, "y": 20}, {"op": "hit", "x": 1, "y": 2, "tool": 3})",
              "\"machine\": {\"block_step\": 10},");
    // Set after loading, because installing a nest puts the number back to the block step, here
    // 10.
    c_nc_block = 30;
    EXPECT_EQ(gen_nc_short_sims(&sl), 0);
    // movement() begins with its G word, so N30 comes from the host. The handler's last step then
    // begins N40, which is dropped and its number restored; the hit writes N40 and leaves 50.
    EXPECT_EQ(program(), "N30 G1 X10 Y20\r\nN40 HIT\r\n")
        << "the hit after the move takes the number that the move's begun block had";
    EXPECT_EQ(c_nc_block, 50);
    EXPECT_STREQ(c_nc_buff, "");
}

TEST_F(Host, MoveStopsTheRunWhenItsFlushSaysStop)
{
    load_body(R"({"op": "move", "x": 10, "y": 20}, {"op": "hit", "x": 1, "y": 2, "tool": 3})");
    // Stopped before the run starts, so the first flush, the one that belongs to the move, already
    // reports it. movement() logs nothing, so a single entry in the calls could only come from the
    // hit.
    sim::request_stop("stopped: test");
    EXPECT_EQ(gen_nc_short_sims(&sl), 1);
    EXPECT_EQ(the_script.calls, std::vector<std::string>{}) << "the hit is never run";
}

TEST_F(Host, ElementThatStopsEndsTheRunAtOnce)
{
    load_body(R"({"op": "hit", "x": 1, "y": 0, "tool": 3}, {"op": "hit", "x": 2, "y": 0, "tool": 3},
                 {"op": "hit", "x": 3, "y": 0, "tool": 3})");
    // The second of three hits stops. A run that went on would log a third call and end with 0.
    the_script.hit_answers = {0, 1};
    EXPECT_EQ(gen_nc_short_sims(&ol1), 1);
    EXPECT_EQ(the_script.calls.size(), 2u);
}

TEST_F(Host, StopAtAMessageEndsTheRunWhateverTheHandlerReturns)
{
    // Calls load() itself, since load_body() has no way to pass the stop-on-message option.
    load(std::string("{") + base_tables + R"("body": [{"op": "stop"}, {"op": "hit", "x": 1, "y": 0, "tool": 3}]})",
         true);
    the_script.stop_waits = true;
    EXPECT_EQ(gen_nc_short_sims(&sl), 1);
    EXPECT_EQ(the_script.calls, std::vector<std::string>{"pp_sheet_stop()"});
    // A message shown while an element runs is prefixed with the element's place in the body and
    // its op; one shown outside a run has no such prefix.
    EXPECT_EQ(diagnostics.str(), "message: body[0] stop: Load the next sheet\n");
    EXPECT_EQ(sim::stop_reason(), "stopped: a message was answered with stop (--stop-on-message)");
}

TEST_F(Host, RefusedGridIsWrittenAsItsSingleHitsRowByRow)
{
    // First row along +Y, second along -X: 3 by 2 hits.
    load_body(R"({"op": "grid", "x": 10, "y": 20, "dir1": 90, "dir2": 180, "count1": 3, "pitch1": 5,
                  "count2": 2, "pitch2": 4, "tool": 3, "index": 1, "angle": 90})");
    // Refuses the grid, so the host calls pp_hit for each position: the inner step follows dir1,
    // the outer one dir2. The fourth hit is 10 + 4 * cos(180) = 6 and 20, and the sixth is 6 and
    // 20 + 2 * 5 = 30.
    the_script.grid_answer = -1;
    EXPECT_EQ(gen_nc_short_sims(&sl), 0);
    ASSERT_EQ(the_script.calls.size(), 7u);
    const double expected[6][2] = {{10, 20}, {10, 25}, {10, 30}, {6, 20}, {6, 25}, {6, 30}};
    // The end of each call: tool 3, index 1, the angle in radians, then 0 for value3 and 0 for the
    // hit-off flag. Compared as text, so the angle must come from the same multiplication as the
    // host's.
    std::string tail = "," + std::string("3,1,") + num(90 * 0.017453292519943295) + ",0,0)";
    for (int k = 0; k < 6; ++k) {
        // Entry 0 is the refused grid call itself, so the hits start at 1.
        const std::string &call = the_script.calls[static_cast<std::size_t>(k) + 1];
        double x, y;
        ASSERT_EQ(std::sscanf(call.c_str(), "pp_hit(%lf,%lf,", &x, &y), 2) << call;
        // The positions go through sine and cosine, and the cosine of 90 degrees is not exactly 0
        // in floating point; hence a tolerance here and not in the comparison of the tail.
        EXPECT_NEAR(x, expected[k][0], 1e-12) << call;
        EXPECT_NEAR(y, expected[k][1], 1e-12) << call;
        EXPECT_EQ(call.substr(call.size() - tail.size()), tail) << call;
    }
    EXPECT_EQ(program(), "N1 HIT\r\nN2 HIT\r\nN3 HIT\r\nN4 HIT\r\nN5 HIT\r\nN6 HIT\r\n");
}

TEST_F(Host, SingleHitThatStopsEndsARefusedGrid)
{
    load_body(R"({"op": "grid", "x": 0, "y": 0, "dir1": 0, "dir2": 90, "count1": 3, "pitch1": 5,
                  "count2": 3, "pitch2": 5, "tool": 3}, {"op": "stop"})");
    the_script.grid_answer = -1;
    // The grid has nine positions and a stop element after it, but the second hit ends it all,
    // both the expansion and the run.
    the_script.hit_answers = {0, 1};
    EXPECT_EQ(gen_nc_short_sims(&sl), 1);
    EXPECT_EQ(the_script.calls.size(), 3u) << "grid, two hits, nothing after";
}

TEST_F(Host, AcceptedGridIsNotExpanded)
{
    load_body(R"({"op": "grid", "x": 0, "y": 0, "count1": 3, "count2": 3, "tool": 3})");
    the_script.grid_answer = 0;
    EXPECT_EQ(gen_nc_short_sims(&sl), 0);
    EXPECT_EQ(the_script.calls.size(), 1u);
}

TEST_F(Host, EveryElementReachesItsSlotWithItsArguments)
{
    // Nests give angles in degrees and handlers receive radians. The factor is multiplied in the
    // same way as in the host, so that the texts agree to the last digit.
    const std::string rad90 = num(90 * 0.017453292519943295);
    const std::string rad180 = num(180 * 0.017453292519943295);
    // One element and the call expected from it. The arguments differ from each other within a
    // row, so two that were swapped would show. Members left out of the element arrive as 0.
    struct row {
        const char *element;
        std::string call;
    };
    const row rows[] = {
        {R"({"op": "hit", "x": 1, "y": 2, "tool": 3, "index": 1, "angle": 90, "value3": 5, "hit_off": true})",
         "pp_hit(1,2,3,1," + rad90 + ",5,1)"},
        {R"({"op": "cut", "x": 1, "y": 2, "x2": 3, "y2": 4, "tool": 3, "angle": 180})",
         "pp_cut(1,2,3,4,rec:3," + rad180 + ")"},
        {R"({"op": "nibble_line", "x": 1, "y": 2, "x2": 3, "y2": 4, "tool": 3})", "pp_nibble_l(1,2,3,4,rec:3,0)"},
        {R"({"op": "nibble_circle", "x": 1, "y": 2, "cx": 5, "cy": 6, "tool": 3})", "pp_nibble_c(1,2,5,6,rec:3,0)"},
        {R"({"op": "nibble_arc", "x": 1, "y": 2, "x2": 3, "y2": 4, "cx": 5, "cy": 6, "tool": 3, "angle": 90})",
         "pp_nibble_a(1,2,3,4,5,6,rec:3," + rad90 + ")"},
        {R"({"op": "grid", "x": 1, "y": 2, "dir1": 90, "dir2": 180, "tool": 3})",
         "pp_grid(1,2," + rad90 + "," + rad180 + ",rec:3,0)"},
        {R"({"op": "bolt_circle", "x": 1, "y": 2, "x2": 3, "y2": 4, "cx": 5, "cy": 6, "tool": 3})",
         "pp_bolt_hole_circle(1,2,3,4,5,6,rec:3,0)"},
        {R"({"op": "stop"})", "pp_sheet_stop()"},
        {R"({"op": "flip"})", "pp_sheet_flip_sheet()"},
        {R"({"op": "turn"})", "pp_sheet_turn_sheet()"},
        {R"({"op": "trap_door"})", "pp_sheet_trap_door()"},
        {R"({"op": "tab_break"})", "pp_sheet_tab_break()"},
        {R"({"op": "dwell"})", "pp_sheet_dwell()"},
        {R"({"op": "nc", "text": "M08"})", "pp_sheet_nc(M08)"},
        {R"({"op": "feedrate", "rate": 25})", "pp_sheet_feedrate(25)"},
        {R"({"op": "sheet_move", "x": 1, "y": 2})", "pp_sheet_move(1,2)"},
        {R"({"op": "reposition", "x": 1, "y": 2, "distance": 300})", "pp_sheet_reposition(1,2,300)"},
        {R"({"op": "sub_call", "tool": 9, "x": 1, "y": 2, "sub": 7})", "pp_sub_call(9,1,2,0,0,0,7)"},
        {R"({"op": "sub_repeat", "tool": 3, "x": 1, "y": 2, "sub": 7, "pitch_x": 10, "pitch_y": 20, "runs": 4})",
         "pp_sub_rep_call(3,1,2,0,0,0,7,10,20,4)"},
    };
    for (const row &r : rows) {
        the_script.calls.clear();
        // Each row gets its own nest. Subroutine 7 is given to all of them, though only the two
        // subroutine rows refer to it.
        load_body(r.element, R"("subroutines": [{"id": 7, "body": []}],)");
        EXPECT_EQ(gen_nc_short_sims(&sl), 0) << r.element;
        ASSERT_FALSE(the_script.calls.empty()) << r.element;
        EXPECT_EQ(the_script.calls[0], r.call) << r.element;
    }
}

TEST_F(Host, SubroutineBlockNumbersAreNotedForTheCalls)
{
    load_body("", R"("subroutines": [
        {"id": 4, "body": [{"op": "hit", "x": 1, "y": 1, "tool": 3}, {"op": "move", "x": 5, "y": 5}]},
        {"id": 8, "body": [{"op": "hit", "x": 2, "y": 2, "tool": 3}]}],)");
    // Before the subroutines are written there are no numbers, and 0 says so. An id that does not
    // exist gives the same answer, as the check with 99 shows.
    EXPECT_EQ(gen_nc_sub_call_start_n(4), 0) << "nothing noted before any pass";
    EXPECT_EQ(gen_nc_sub_call_end_n(4), 0);
    c_nc_block = 10;
    // Values other than 0, so that the logged "at 0,0" can only mean that the host reset the
    // position for the subroutine.
    c_nc_x = 300;
    c_nc_y = 400;
    // Subroutine 4 writes N10 for its hit and N11 for its move. The N12 that the move begins is
    // dropped, so subroutine 8 starts and ends at 12.
    EXPECT_EQ(gen_nc_output_all_subs(&sl), 0);
    EXPECT_EQ(program(), "N10 HIT\r\nN11 G1 X5 Y5\r\nN12 HIT\r\n");
    EXPECT_EQ(gen_nc_sub_call_start_n(4), 10);
    EXPECT_EQ(gen_nc_sub_call_end_n(4), 11) << "the block that the move began and dropped does not count";
    EXPECT_EQ(gen_nc_sub_call_start_n(8), 12);
    EXPECT_EQ(gen_nc_sub_call_end_n(8), 12);
    EXPECT_EQ(gen_nc_sub_call_start_n(99), 0);
    EXPECT_EQ(the_script.calls[0], "pp_sub_begin(at 0,0)") << "subroutine positions are relative";

    // A later pass that starts elsewhere notes the new numbers.
    c_nc_block = 100;
    EXPECT_EQ(gen_nc_output_all_subs(&sl), 0);
    EXPECT_EQ(gen_nc_sub_call_start_n(4), 100);
    // The same three blocks from 100 on are 100, 101 and 102, so the numbers of the first pass
    // have been replaced.
    EXPECT_EQ(gen_nc_sub_call_end_n(8), 102);
}

TEST_F(Host, SubroutineElementThatStopsEndsAllSubroutines)
{
    load_body("", R"("subroutines": [
        {"id": 4, "body": [{"op": "hit", "x": 1, "y": 1, "tool": 3}, {"op": "hit", "x": 1, "y": 1, "tool": 3}]},
        {"id": 8, "body": [{"op": "hit", "x": 2, "y": 2, "tool": 3}]}],)");
    the_script.hit_answers = {1};
    // The first hit's stop skips the second hit, and subroutine 8 with its begin call as well.
    EXPECT_EQ(gen_nc_output_all_subs(&sl), 1);
    EXPECT_EQ(the_script.calls.size(), 2u) << "sub begin and one hit";
}

TEST_F(Host, MessagesComeFromTheNestOrTheDefaults)
{
    EXPECT_STREQ(cmsg(836), "Block number exceeds %d.");
    EXPECT_STREQ(cmsg(837), "Tool number %d is negative.");
    EXPECT_STREQ(cmsg(1338), "Bad Q or U parameter group in a tool station descriptor.");
    // A number with neither a default nor a text in the nest gives an empty string, not a null
    // pointer.
    EXPECT_STREQ(cmsg(5), "");
    load(R"({"messages": {"837": "Werkzeug %d negativ"}, "body": []})");
    EXPECT_STREQ(cmsg(837), "Werkzeug %d negativ");
    // The nest replaces only the numbers it lists; the other defaults stay.
    EXPECT_STREQ(cmsg(836), "Block number exceeds %d.");
}

TEST_F(Host, WaitForKeyShowsTheMessageAndGoesOn)
{
    // Without stop_on_message the wait returns 0 at once, and the flush below shows that no stop
    // was noted either.
    EXPECT_EQ(pp_wait_for_key(2, "Block number exceeds 99999."), 0);
    EXPECT_EQ(diagnostics.str(), "message: Block number exceeds 99999.\n");
    EXPECT_EQ(flush_nc_buffer(), 0);
}

TEST_F(Host, InitPpVariables)
{
    load(R"({"machine": {"table_size": [2500, 1250]}, "body": []})");
    // Wrong values first, so that each check below shows a reset and not a value that happened to
    // be there since loading.
    c_nc_tool = 7;
    c_nc_tool_a = 1.5;
    c_nc_absolute = 0;
    c_nc_x = c_nc_y = 3;
    init_pp_variables();
    EXPECT_EQ(c_nc_tool, 0);
    EXPECT_EQ(c_nc_tool_a, 0.0);
    EXPECT_EQ(c_nc_absolute, 1);
    // The position starts at the far corner of the table, as given by table_size, and not at 0.
    EXPECT_EQ(c_nc_x, 2500.0);
    EXPECT_EQ(c_nc_y, 1250.0);
}

TEST_F(Host, ToolLookUps)
{
    load(std::string("{") + base_tables + R"("sheet": {"clamps": [200, 800]}, "body": []})");
    EXPECT_EQ(tool_to_turret_station(3), 5) << "the first station that holds the tool";
    EXPECT_EQ(tool_to_turret_station(9), 20);
    EXPECT_EQ(tool_to_turret_station(4), 0);
    EXPECT_EQ(check_laser_tool(9), 1);
    EXPECT_EQ(check_laser_tool(3), 0);
    EXPECT_EQ(check_laser_tool(4), 0) << "not in the library: not a laser tool";
    EXPECT_EQ(special_tool_ref_num(3), 6);
    EXPECT_EQ(special_tool_ref_num(4), 0);
    EXPECT_EQ(find_tool_p(4, &mt1), nullptr);
    // The result points to a raw record, not a typed object. The offsets used below are the layout
    // that a plug-in reads: shape at 4, the G flag at 12, the G value at 16, and the first two
    // dimensions at 24 and 32.
    unsigned char *t = static_cast<unsigned char *>(find_tool_p(3, &mt1));
    ASSERT_NE(t, nullptr);
    int shape, g_flag;
    double g, first, second;
    std::memcpy(&shape, t + 4, 4);
    std::memcpy(&g_flag, t + 12, 4);
    std::memcpy(&g, t + 16, 8);
    std::memcpy(&first, t + 24, 8);
    std::memcpy(&second, t + 32, 8);
    EXPECT_EQ(shape, 2);
    EXPECT_EQ(g_flag, 0);
    EXPECT_EQ(g, 90.0);
    EXPECT_EQ(first, 10.0);
    EXPECT_EQ(second, 20.0);
    // Clamps count from 0, so index 1 is the second, 800. An index past the end or below 0 gives 0
    // rather than an error.
    EXPECT_EQ(get_clamp_pos(1), 800.0);
    EXPECT_EQ(get_clamp_pos(2), 0.0);
    EXPECT_EQ(get_clamp_pos(-1), 0.0);
}

TEST_F(Host, NestFillsTheHostVariables)
{
    load(std::string("{") + base_tables + R"(
      "machine": {"variant": 14020, "units": "inch", "block_step": 5, "max_blocks": 900,
                  "program_number": 77, "clamp_check": true, "rewind": true,
                  "table_size": [2500, 1250], "load_position_y": -20, "initial_feedrate": 40,
                  "sim_draw_type": 1},
      "sheet": {"name": "PANEL", "material": "AL", "size": [1000, 500], "thickness": 1.5,
                "clamps": [200, 800]},
      "turret": [{"station": 5, "s": 2, "k2": true}],
      "body": []})");
    EXPECT_EQ(c_post_processor, 14020);
    EXPECT_EQ(c_mch_units, 1);
    EXPECT_EQ(c_line_number_inc, 5);
    EXPECT_EQ(c_nc_block, 5);
    EXPECT_EQ(c_nc_max_lines, 900);
    EXPECT_EQ(c_program_number, 77);
    EXPECT_EQ(c_nc_use_program_number, 1);
    EXPECT_EQ(c_nissh_clamp_check, 1);
    EXPECT_EQ(c_nc_rewind_flag, 1);
    // The number of clamps in the sheet's list, not a position.
    EXPECT_EQ(c_clamps, 2);
    EXPECT_EQ(c_sim_draw_type, 1);
    EXPECT_EQ(c_table_size_x, 2500.0);
    EXPECT_EQ(c_table_size_y, 1250.0);
    EXPECT_EQ(c_load_pos_y, -20.0);
    EXPECT_EQ(c_initial_feedrate, 40.0);
    EXPECT_EQ(c_sheet_x, 1000.0);
    EXPECT_EQ(c_sheet_y, 500.0);
    EXPECT_EQ(c_thickness, 1.5);
    EXPECT_STREQ(c_nes_name, "PANEL");
    EXPECT_STREQ(c_material, "AL");
    EXPECT_EQ(c_nc_dummy_post_pass, 0);
    int stations, turret, station;
    std::memcpy(&stations, c_tool_stations, 4);
    std::memcpy(&turret, c_turret, 4);
    // The station table is a 4-byte count followed by records of 664 bytes. This skips the count
    // and the first record and reads the station at byte 12 of the second, byte 680 in all, which
    // is 6 for the nest's second entry.
    std::memcpy(&station, c_tool_stations + 4 + 664 + 12, 4);
    EXPECT_EQ(stations, 3);
    EXPECT_EQ(turret, 1);
    EXPECT_EQ(station, 6);
}

// The tables are cleared only as far as they were filled: a nest installed
// after another, or after the tables were written by other means, leaves
// them byte for byte as installed alone.
TEST_F(Host, TablesHoldOnlyTheLastNestWhateverCameBefore)
{
    // Copies both tables to their full size, not only as far as their counts reach, so that a
    // leftover byte behind the last record shows up.
    auto tables = [] {
        std::vector<unsigned char> t(c_tool_stations, c_tool_stations + host_sizes::STATION_TABLE_BYTES);
        t.insert(t.end(), c_turret, c_turret + host_sizes::TURRET_TABLE_BYTES);
        return t;
    };
    std::string many = "{\"stations\": [";
    // Forty records in each table, against three stations and one turret entry in the smaller
    // nest, with fields set that the smaller one leaves out. Whatever is not cleared stays
    // visible.
    for (int i = 0; i < 40; ++i)
        many += std::string(i ? "," : "") + "{\"tool\": 3, \"station\": " + std::to_string(i + 1) +
            ", \"descriptor\": \"QSX0.5Y1\", \"h_length\": 2}";
    many += "], \"turret\": [";
    for (int i = 0; i < 40; ++i)
        many += std::string(i ? "," : "") + "{\"station\": " + std::to_string(i + 1) + ", \"s\": 2, \"k2\": true}";
    many += "], \"body\": []}";
    const std::string few = std::string("{") + base_tables + R"("turret": [{"station": 5, "s": 1}], "body": []})";

    // SetUp has already installed a nest, so everything is cleared before the reference copy is
    // taken.
    host_core::clear_variables();
    load(few);
    const std::vector<unsigned char> alone = tables();

    struct before {
        const char *name;
        // A plain function pointer, so the lambdas below cannot capture; the fixture and the
        // larger nest's text are passed in instead.
        void (*fill)(Host &, const std::string &);
    };
    const before cases[] = {
        {"a nest of more records", [](Host &h, const std::string &m) { h.load(m); }},
        {"records written past the host's own, their counts with them",
         [](Host &, const std::string &) {
             // Overwrites the count and 200 records with a filler byte, then sets the count to 200
             // to match. The clearing has to go by what the table says now, not by how much the
             // host itself once wrote.
             std::memset(c_tool_stations, 0x5a, 4 + STATION_RECORD * 200);
             std::memset(c_turret, 0x5a, host_sizes::TURRET_TABLE_BYTES);
             int count = 200;
             std::memcpy(c_tool_stations, &count, 4);
             // A negative count says nothing about how far the turret table was filled, yet all of
             // it must still be cleared.
             count = -1;
             std::memcpy(c_turret, &count, 4);
         }},
    };
    for (const before &b : cases) {
        // Starts each case from the same tables, so that one case's leftovers cannot affect the
        // next.
        load(few);
        b.fill(*this, many);
        load(few);
        // Compared as one truth value, so a failure prints the name of the case and not the
        // tables' bytes.
        EXPECT_TRUE(tables() == alone) << b.name;
    }
}

TEST_F(Host, RunReportsWhyItStopped)
{
    // A lambda without captures converts to the plain function pointer that the slot holds. Its
    // result of 1 appears in the reason.
    pp_main = []() { return 1; };
    sim::run_result r = sim::run_program();
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.reason, "stopped: the plug-in ended the run early (pp_main returned 1)");

    // The first reason is the one given, even if the handler says all is well.
    load("{\"body\": []}");
    pp_main = []() {
        std::memset(c_nc_buff, 'X', NC_BUFF_SIZE - 1);
        c_nc_buff[NC_BUFF_SIZE - 1] = '\0';
        // The result of the flush is dropped and the handler returns 0, so the reason that the
        // flush noted is the only trace of the stop.
        flush_nc_buffer();
        return 0;
    };
    r = sim::run_program();
    EXPECT_TRUE(r.stopped);
    // Block 0 because the buffer was filled without gen_nc_n, so no block had been begun that
    // could be named.
    EXPECT_EQ(r.reason, "error: block 0 does not fit in the block buffer");
}

TEST_F(Host, EmptySlotsAreNamed)
{
    // install_script has filled every slot, so exactly the two emptied here are reported, by the
    // names of their variables.
    pp_grid = nullptr;
    pp_sub_end = nullptr;
    EXPECT_EQ(sim::empty_slots(), (std::vector<std::string>{"pp_grid", "pp_sub_end"}));
}

// after_point is the text after both steps, remove_zeros and then remove_trailing_point, not after
// the second step alone.
struct trim_case {
    const char *before;
    const char *after_zeros;
    const char *after_point;
};

TEST(HostUtilities, TrimmingNumberTexts)
{
    // "3.00" loses its zeros to give "3." and then its point to give "3", while "100" has no point
    // and keeps its zeros. The second step also takes the sign off a zero: "-0." becomes "0", and
    // " C-0" becomes " C0" though it has no point at all. "-0.25" keeps its sign.
    const trim_case cases[] = {
        {"12.50", "12.5", "12.5"},  {"3.00", "3.", "3"},         {"100", "100", "100"},
        {"-0.00", "-0.", "0"},      {"0.50", "0.5", "0.5"},      {" C-0", " C-0", " C0"},
        {" X-0.0", " X-0.", " X0"}, {"-0.25", "-0.25", "-0.25"}, {" F39.370", " F39.37", " F39.37"},
    };
    for (const trim_case &c : cases) {
        char text[32];
        // Both functions change the text in place, so each case needs a writable copy, and the
        // second call works on what the first one left.
        std::strcpy(text, c.before);
        remove_zeros(text);
        EXPECT_STREQ(text, c.after_zeros) << c.before;
        remove_trailing_point(text);
        EXPECT_STREQ(text, c.after_point) << c.before;
    }
}

TEST(HostUtilities, FmodAndArcAngles)
{
    EXPECT_EQ(cad_fmod(-90.0, 360.0), 270.0);
    EXPECT_EQ(cad_fmod(720.0, 360.0), 0.0);
    // Adding 360 to -1e-20 rounds to 360 exactly, which would lie outside the range from 0 up to
    // but not including the modulus.
    EXPECT_EQ(cad_fmod(-1e-20, 360.0), 0.0) << "a remainder that rounds up to the modulus is 0";
    double s, e, d;
    const double pi = std::acos(-1.0);
    // Start point, end point, centre and then the direction, where 1.0 is counter-clockwise. From
    // (10, 0) to (0, 10) about the origin that is a quarter turn.
    calc_sra_era_da(10, 0, 0, 10, 0, 0, 1.0, &s, &e, &d);
    EXPECT_DOUBLE_EQ(s, 0.0);
    EXPECT_DOUBLE_EQ(e, pi / 2);
    EXPECT_DOUBLE_EQ(d, pi / 2);
    calc_sra_era_da(10, 0, 0, 10, 0, 0, -1.0, &s, &e, &d);
    // The same two points the other way round the circle: a full turn less the quarter, 2 pi - pi
    // / 2.
    EXPECT_DOUBLE_EQ(d, 3 * pi / 2) << "clockwise, still positive";
    calc_sra_era_da(10, 0, 10, 0, 0, 0, 1.0, &s, &e, &d);
    EXPECT_DOUBLE_EQ(d, 2 * pi) << "start and end together: a full turn";
}

TEST(HostWithThePlugIn, TheBuiltLibraryLoadsAndFillsEverySlot)
{
    // Emptied first, so that a slot found filled afterwards was filled by the library and not by
    // an earlier test's script.
    sim::clear_slots();
    // RTLD_NOW resolves all undefined functions at once, so a host function that the library needs
    // and does not find fails here, with a message from dlerror, and not at its first call. The
    // library is left open, because the slots will point into its code.
    void *library = dlopen(VENDRA_LIBRARY, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    void *entry = dlsym(library, "post_dll_set_pp_vars");
    ASSERT_NE(entry, nullptr);
    void (*set_pp_vars)(void);
    // dlsym gives an object pointer, and C++ does not promise a cast from that to a function
    // pointer on every platform; copying the bytes relies only on both having the same size.
    std::memcpy(&set_pp_vars, &entry, sizeof set_pp_vars);
    set_pp_vars();
    EXPECT_EQ(sim::empty_slots(), std::vector<std::string>{});

    // Its block number word through the host's generator.
    nest::nest n;
    nest::refusal why;
    ASSERT_TRUE(nest::read_nest(R"({"machine": {"block_step": 5}, "body": []})", n, why));
    std::ostringstream quiet;
    sim::host_options options;
    // Takes the host's diagnostics so that they do not mix with the test's own output.
    options.diagnostics = &quiet;
    sim::install_nest(n, options);
    // Runs the real block number handler in place of n_word: the step of 5 gives N5, the end of
    // block completes the line, and the number moves on to 10.
    EXPECT_EQ(gen_nc_n(), 0);
    gen_nc_eob();
    EXPECT_EQ(flush_nc_buffer(), 0);
    EXPECT_EQ(sim::state().program, "N5\r\n");
    EXPECT_EQ(c_nc_block, 10);
}

}
