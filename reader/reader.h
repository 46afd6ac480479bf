// The reader of the press's dialect. Text goes in by pieces of any size (a
// chunk of a file, a line, the blocks a post-processor has just written);
// what the machine does comes out to a sink as soon as it is known. The
// main program's hits, paths and moves are handed on block by block; the
// runs of subroutine calls follow once the subroutines after the main
// program have been read, at finish(). Only the subroutines' blocks and the
// calls are kept (see options::expect_end), so a long program needs no
// memory of its own.
#ifndef VENDRA_READER_READER_H
#define VENDRA_READER_READER_H

#include "machine/limits.h"
#include "reader/program.h"

#include <memory>
#include <string>
#include <string_view>

namespace vendra::reader {

// Receives what the machine does, in the machine's order (hits, paths and
// moves carry `order`). The default of each is to ignore it.
class sink {
public:
    virtual ~sink() = default;
    virtual void on_header(const header &) {}
    virtual void on_tool(const tool_entry &) {}
    virtual void on_hit(const hit &) {}
    virtual void on_path(const path &) {}
    virtual void on_move(const move &) {}
    virtual void on_event(const event &) {}
    virtual void on_special(const special_span &) {}   // when the span has ended (or at the end)
    // A set of special functions not seen before, before the first hit or
    // path made with it: number 1, 2, ... (hit::functions; 0 is all off).
    virtual void on_functions(const function_state &) {}
    virtual void on_call(const sub_call &) {}
    virtual void on_subroutine(const subroutine &) {}
    // A line edited by hand, read as the control reads it.
    virtual void on_hand_edit(const hand_edit &) {}
    // The end of the text: counts, units and whether the program ended well.
    virtual void on_finish(const program &summary) { (void)summary; }
};

// A sink that keeps everything: the whole program.
class collector : public sink {
public:
    program result;
    void on_header(const header &h) override;
    void on_tool(const tool_entry &t) override;
    void on_hit(const hit &h) override;
    void on_path(const path &p) override;
    void on_move(const move &m) override;
    void on_event(const event &e) override;
    void on_special(const special_span &s) override;
    void on_functions(const function_state &f) override;
    void on_call(const sub_call &c) override;
    void on_subroutine(const subroutine &s) override;
    void on_finish(const program &summary) override;
};

struct options {
    // The text does not say its units; mm writes two decimals, inch three.
    // See guess_units for a program whose units are not known.
    units unit = units::mm;
    // The main program ends with G03 or G99 (machine::ends_main_program):
    // only the blocks after it are kept for the calls. Without it every
    // block is kept until an end comes, since a program without one runs
    // its subroutines' blocks in order too.
    bool expect_end = false;
    // The main program begins with the load block (G05, then G00), as every
    // variant but the one with special functions writes it: a G05 as the
    // first block is that, not the load block of a flip or turn.
    bool load_block_first = true;
    // The text calls no subroutine (its job has none): no block is kept at
    // all, and a G83 is refused as naming no subroutine.
    bool no_calls = false;
    // How deep subroutine calls may nest (a call inside a subroutine that
    // calls ...); deeper, or a subroutine that calls itself, is refused.
    int max_call_depth = vendra::machine::MAX_CALL_DEPTH;
    // The most hits and paths that the whole program may make (every run of
    // every call counted), and so the most that one cycle block may ask for;
    // the most blocks that its subroutine calls may run, and so the most
    // runs of one call. Past either the program is refused rather than
    // expanded.
    long long max_items = static_cast<long long>(vendra::machine::MAX_NEST_HITS);
    long long max_called_blocks = vendra::machine::MAX_CALLED_BLOCKS;
};

class reader {
public:
    reader(sink &out, const options &opt = {});
    ~reader();
    reader(const reader &) = delete;
    reader &operator=(const reader &) = delete;

    // Any piece of text; lines may be split anywhere, CR LF or LF ends them.
    // false once the text has been refused (see failure()).
    bool feed(std::string_view text);
    // The end of the text: a program must end with "%". Runs the subroutine
    // calls and hands the summary to the sink. false when refused.
    bool finish();

    bool failed() const;
    const error &failure() const;

private:
    struct state;
    std::unique_ptr<state> s_;
};

// The whole text at once into a program. false with `why` when refused.
bool read_program(std::string_view text, program &out, error &why, const options &opt = {});

// The units of a program as its text tells them. The dialect writes
// lengths and feed rates with three decimals in inches and two in mm, so a
// word with three decimals says inch. Else the numbers that can only be one
// of them tell: the sheet line's size, the tool table's punches, the X and
// Y words and the feed words (machine/units.h says what each can be); when
// none of them can, or they disagree, the text does not tell and reads as mm.
struct units_reading {
    units unit = units::mm;
    bool told = false;
    // What told them ("X19.685 on line 3 has three decimals"), or why the
    // text does not ("every word reads as mm and as inch alike").
    std::string because;
};
units_reading read_units(std::string_view text);

// read_units of a text that comes in pieces of whole lines (a piece ends
// at a line end, or the text does).
class units_reader {
public:
    units_reader();
    ~units_reader();
    units_reader(const units_reader &) = delete;
    units_reader &operator=(const units_reader &) = delete;
    // false once the rest of the text can tell nothing more.
    bool feed(std::string_view lines);
    units_reading finish();

private:
    struct state;
    std::unique_ptr<state> s_;
};

// read_units(text).unit.
units guess_units(std::string_view text);

}

#endif
