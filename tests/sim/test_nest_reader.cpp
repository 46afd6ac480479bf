// The nest reader: what a good nest becomes, and how a bad one is refused:
// with the JSON path of the offending value and its line and column.
#include "nest/nest.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace vendra;

namespace {

// A nest text with one '@' marking where the refusal must point; the mark is
// taken out before reading. Returns the mark's line and column.
struct marked {
    // The nest text with the mark taken out; this is what goes to the reader.
    std::string text;
    // Both count from 1 once a mark is found, so 0 means the text had none.
    int line = 0, column = 0;
};

// Columns count bytes, not characters, so a two-byte character ahead of the mark would move the
// column by two. Only the first '@' is taken as the mark; a second one would stay in the text.
marked unmark(const std::string &with_mark)
{
    marked m;
    std::size_t at = with_mark.find('@');
    m.text = with_mark;
    // Without a mark the text goes back unchanged, with line and column left at 0.
    if (at == std::string::npos) return m;
    // Taking the mark out shifts nothing that stands before it, so the place counted below is that
    // of the character right behind the mark.
    m.text.erase(at, 1);
    m.line = 1;
    m.column = 1;
    for (std::size_t i = 0; i < at; ++i) {
        if (with_mark[i] == '\n') {
            ++m.line;
            m.column = 1;
        } else {
            ++m.column;
        }
    }
    return m;
}

// Tools and stations that the element cases below can name.
const std::string library = R"(
  "tools": [{"tool": 3, "shape": 0, "dims": [10, 0]},
            {"tool": 4, "shape": 1, "dims": [8, 8]},
            {"tool": 9, "laser": true}],
  "stations": [{"tool": 3, "station": 5}, {"tool": 9, "station": 20}],
  "subroutines": [{"id": 7, "body": []}],
)";

// One nest that is sound JSON but must be refused, with the refusal it has to give.
struct refused_case {
    const char *name;
    // A std::string rather than a pointer, because many cases are put together at run time by
    // with_body or from repeated characters.
    std::string text;   // '@' marks the place
    // Compared whole. For a missing key it names the key that is not there, while the mark stands
    // at the opening brace of the object that lacks it.
    const char *path;
    const char *what;   // a part of the message
};

// Wraps elements into a nest whose tables come first. In those tables tool 3 is a punch in a
// station, tool 4 is listed but in no station, tool 9 is a laser tool, tool 12 does not exist, and
// 7 is the one subroutine id. The reference cases below rest on exactly these facts, so a change
// to the library can turn a refusal into another one.
std::string with_body(const std::string &elements)
{
    return "{" + library + "\n  \"body\": [\n" + elements + "\n  ]\n}";
}

// Gives an empty string when n is zero or less.
std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// "a" and twenty two-byte characters: the message's 24-byte cut of the text
// falls inside a character, and must not break it.
const std::string two_byte_text = "a" + repeat("\xc3\xa4", 20);
// The text is 1 + 20 * 2 = 41 bytes. A cut at 24 bytes would leave the "a", eleven whole
// characters (23 bytes) and the first byte of the twelfth, so the message is expected to stop
// after eleven and add the dots.
const std::string two_byte_found = "found the string \"a" + repeat("\xc3\xa4", 11) + "...\"";

const refused_case refused_cases[] = {
    {"TypoInAKey", "{\"machine\": {\"variant\": 14030,\n  @\"blok_step\": 5}, \"body\": []}", "machine.blok_step",
     "unknown key (did you mean \"block_step\"?)"},
    {"TypoInATimingKey", "{\"machine\": {\"timing\": {\"stroke\": 0.2, @\"strok\": 1}}, \"body\": []}",
     "machine.timing.strok", "unknown key (did you mean \"stroke\"?)"},
    {"TimingInMillimetresPerMinute", "{\"machine\": {\"timing\": {\"x_speed\": @100000}}, \"body\": []}",
     "machine.timing.x_speed", "100000 is out of range (1 to 1000)"},
    {"TimingWithoutAStroke", "{\"machine\": {\"timing\": {\"stroke\": @-0.1}}, \"body\": []}", "machine.timing.stroke",
     "-0.1 is out of range (0 to 60)"},
    {"TurretOfHalfAStation", "{\"machine\": {\"timing\": {\"turret_stations\": @20.5}}, \"body\": []}",
     "machine.timing.turret_stations", "expected an integer, found the real number 20.5"},
    {"TimingAsAList", "{\"machine\": {\"timing\": @[0.1]}, \"body\": []}", "machine.timing",
     "expected an object, found a list"},
    {"StringWhereANumberBelongs", with_body(R"(    {"op": "hit", "x": @"10", "y": 0, "tool": 3})"), "body[0].x",
     "expected a number, found the string \"10\""},
    {"LongStringCutWithinACharacter",
     with_body("    {\"op\": \"hit\", \"x\": @\"" + two_byte_text + "\", \"y\": 0, \"tool\": 3}"), "body[0].x",
     two_byte_found.c_str()},
    {"ToolThatNoStationHolds", with_body(R"(    {"op": "hit", "x": 1, "y": 2, "tool": @4})"), "body[0].tool",
     "no station holds tool 4"},
    {"ToolNotInTheLibrary",
     with_body(
         "    {\"op\": \"move\", \"x\": 1, \"y\": 2},\n    {\"op\": \"cut\", \"x\": 0, \"y\": 0, \"x2\": 1, \"y2\": 0, \"tool\": @12}"),
     "body[1].tool", "tool 12 is not in tools"},
    {"LaserToolPunched", with_body(R"(    {"op": "grid", "x": 1, "y": 2, "tool": @9})"), "body[0].tool",
     "tool 9 is a laser tool"},
    {"UnknownSubroutine", with_body(R"(    {"op": "sub_call", "x": 1, "y": 2, "tool": 9, "sub": @8})"), "body[0].sub",
     "no subroutine with id 8"},
    {"RealWhereAnIntegerBelongs", with_body(R"(    {"op": "hit", "x": 1, "y": 2, "tool": @3.0})"), "body[0].tool",
     "expected an integer, found the real number 3.0"},
    {"PositionOutOfRange", with_body(R"(    {"op": "sheet_move", "x": 1, "y": @-100000.5})"), "body[0].y",
     "-100000.5 is out of range (-100000 to 100000)"},
    {"CountOutOfRange", with_body(R"(    {"op": "cut", "x": 0, "y": 0, "x2": 1, "y2": 0, "tool": 3, "hits": @10001})"),
     "body[0].hits", "10001 is out of range (0 to 10000)"},
    {"Value3OutOfRange", with_body(R"(    {"op": "hit", "x": 0, "y": 0, "tool": 3, "value3": @8})"), "body[0].value3",
     "out of range (0 to 7)"},
    {"Value1OutOfRange",
     with_body(
         R"(    {"op": "bolt_circle", "x": 0, "y": 0, "x2": 0, "y2": 0, "cx": 1, "cy": 1, "tool": 3, "value1": @2})"),
     "body[0].value1", "out of range (0 to 1)"},
    {"HugeInteger", with_body(R"(    {"op": "hit", "x": 0, "y": 0, "tool": @99999999999999999999})"), "body[0].tool",
     "expected an integer"},
    {"BoolAsNumber", "{\"machine\": {\"rewind\": @1}, \"body\": []}", "machine.rewind",
     "expected true or false, found the integer 1"},
    {"MissingOp", with_body(R"(    @{"x": 1, "y": 2})"), "body[0].op", "missing"},
    {"MissingPoint", with_body(R"(    @{"op": "nibble_arc", "x": 1, "y": 2, "x2": 3, "y2": 4, "cx": 5, "tool": 3})"),
     "body[0].cy", "missing (required for op \"nibble_arc\")"},
    {"MissingText", with_body(R"(    @{"op": "nc"})"), "body[0].text", "missing"},
    {"MissingBody", "@{\"machine\": {}}", "body", "missing"},
    {"UnknownOp", with_body(R"(    {"op": @"hti", "x": 1, "y": 2, "tool": 3})"), "body[0].op",
     "unknown op \"hti\" (did you mean \"hit\"?)"},
    {"KeyOfAnotherOp", with_body(R"(    {"op": "hit", "x": 1, "y": 2, "tool": 3, @"x2": 4})"), "body[0].x2",
     "unknown key"},
    {"ElementNotAnObject", with_body("    @[1, 2]"), "body[0]", "expected an element object, found a list"},
    {"PairOfThree", "{\"machine\": {\"table_size\": @[1, 2, 3]}, \"body\": []}", "machine.table_size",
     "expected exactly two numbers, found 3 values"},
    {"PairWithAString", "{\"sheet\": {\"size\": [1, @\"2\"]}, \"body\": []}", "sheet.size[1]", "expected a number"},
    {"TooManyClamps",
     "{\"sheet\": {\"clamps\": @[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27]}, \"body\": []}",
     "sheet.clamps", "27 clamps, at most 26"},
    {"UnknownUnits", "{\"machine\": {\"units\": @\"cm\"}, \"body\": []}", "machine.units",
     "expected \"mm\" or \"inch\""},
    {"BlockStepZero", "{\"machine\": {\"block_step\": @0}, \"body\": []}", "machine.block_step", "out of range"},
    {"LongPassThroughText", with_body("    {\"op\": \"nc\", \"text\": @\"" + std::string(452, 'M') + "\"}"),
     "body[0].text", "text of 452 bytes, at most 451"},
    {"LineBreakInPassThroughText", with_body(R"(    {"op": "nc", "text": @"M08\r\nM09"})"), "body[0].text",
     "line break"},
    {"CarriageReturnEndingAPassThroughText", with_body(R"(    {"op": "nc", "text": @"M08\r"})"), "body[0].text",
     "text holds a line break (CR or LF)"},
    {"EscapeSequenceInPassThroughText", with_body(R"(    {"op": "nc", "text": @"M08\u001b[2J"})"), "body[0].text",
     "text holds a control character (\\x1b)"},
    {"TabInPassThroughText", with_body(R"(    {"op": "nc", "text": @"M08\tM09"})"), "body[0].text",
     "text holds a control character (\\x09)"},
    {"DeleteInPassThroughText", with_body(R"(    {"op": "nc", "text": @"M08\u007f"})"), "body[0].text",
     "text holds a control character (\\x7f)"},
    {"NulInAName", "{\"sheet\": {\"name\": @\"a\\u0000b\"}, \"body\": []}", "sheet.name", "NUL"},
    {"LongDescriptor",
     "{\"stations\": [{\"tool\": 1, \"descriptor\": @\"" + std::string(619, 'F') + "\"}], \"body\": []}",
     "stations[0].descriptor", "text of 619 bytes, at most 618"},
    {"ToolListedTwice", "{\"tools\": [{\"tool\": 3},\n  {\"tool\": @3}], \"body\": []}", "tools[1].tool",
     "tool 3 is listed twice (first at tools[0])"},
    {"SubroutineListedTwice", "{\"subroutines\": [{\"id\": 2, \"body\": []}, {\"id\": @2}], \"body\": []}",
     "subroutines[1].id", "subroutine id 2 is listed twice"},
    {"KeyGivenTwice", "{\"machine\": {\"variant\": 1, @\"variant\": 2}, \"body\": []}", "machine.variant",
     "key given twice"},
    {"UnknownMessage", "{\"messages\": {\"836\": \"a\", @\"999\": \"b\"}, \"body\": []}", "messages.999",
     "unknown key"},
    {"TopLevelList", "@[]", "", "expected an object, found a list"},
    {"TypoInASubroutineElement",
     "{\"tools\": [{\"tool\": 3}], \"stations\": [{\"tool\": 3, \"station\": 1}],\n"
     " \"subroutines\": [{\"id\": 1, \"body\": [\n  {\"op\": \"hit\", \"x\": 1, \"y\": 1, \"tool\": 3, @\"angel\": 5}]}],\n"
     " \"body\": []}",
     "subroutines[0].body[0].angel", "unknown key (did you mean \"angle\"?)"},
};

// GoogleTest finds this overload by the argument's type and shows the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const refused_case &c, std::ostream *os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<refused_case> {};

// Takes the mark out of the case's text, reads the rest, and compares path, message and place with
// the row.
TEST_P(Refused, NamesThePathAndThePlace)
{
    const refused_case &c = GetParam();
    marked m = unmark(c.text);
    nest::nest n;
    nest::refusal why;
    // A fatal check, because after a successful read there is no refusal to compare.
    ASSERT_FALSE(nest::read_nest(m.text, n, why));
    // The whole path must match, including the empty one of TopLevelList, where the offending
    // value is the nest itself.
    EXPECT_EQ(why.path, c.path);
    // Only a part has to occur, so a row can leave out the rest of the message, as HugeInteger
    // does with its digits.
    EXPECT_NE(why.what.find(c.what), std::string::npos) << why.what;
    EXPECT_EQ(why.line, m.line) << why.what;
    EXPECT_EQ(why.column, m.column) << why.what;
}

// The case name becomes the end of the test's name, so it must be unique in the table and made of
// letters and digits, as GoogleTest demands of such names.
INSTANTIATE_TEST_SUITE_P(Nests, Refused, ::testing::ValuesIn(refused_cases),
                         [](const ::testing::TestParamInfo<refused_case> &i) { return i.param.name; });

// A text that fails as JSON. It has no path to compare, since the parser stops before there is a
// value to name.
struct broken_case {
    const char *name;
    const char *text;   // '@' marks the place
    const char *what;
};

const broken_case broken_cases[] = {
    {"EmptyFile", "@", "unexpected end of input"},
    {"TrailingComma", "{\"body\": [],\n   @}", "expected string literal"},
    {"BadLiteral", "{\n  \"machine\": {\"rewind\": tru@}, \"body\": []}", "invalid literal"},
    {"MissingClosingQuote", "{\"body\": [], \"sheet\": {\"name\": \"abc@", "missing closing quote"},
    {"TextAfterTheObject", "{\"body\": []}\n@x", "expected end of input"},
    {"NumberTooLarge", "{\"body\": [],\n \"machine\": {\"initial_feedrate\": @1e400}}", "1e400"},
};

void PrintTo(const broken_case &c, std::ostream *os) { *os << c.name; }

class Broken : public ::testing::TestWithParam<broken_case> {};

// The same comparison as for Refused without the path, and with two rules on the wording of the
// message.
TEST_P(Broken, GivesLineAndColumn)
{
    const broken_case &c = GetParam();
    marked m = unmark(c.text);
    nest::nest n;
    nest::refusal why;
    ASSERT_FALSE(nest::read_nest(m.text, n, why));
    // Searching backwards from position 0 can match at the very start alone, so this asks for a
    // prefix.
    EXPECT_EQ(why.what.rfind("broken JSON: ", 0), 0u) << why.what;
    EXPECT_NE(why.what.find(c.what), std::string::npos) << why.what;
    EXPECT_EQ(why.line, m.line) << why.what;
    EXPECT_EQ(why.column, m.column) << why.what;
    // The JSON library opens its exception texts with this tag; the reader has to strip it before
    // the message reaches a user.
    EXPECT_EQ(why.what.find("[json.exception"), std::string::npos) << "no library jargon";
}

INSTANTIATE_TEST_SUITE_P(Texts, Broken, ::testing::ValuesIn(broken_cases),
                         [](const ::testing::TestParamInfo<broken_case> &i) { return i.param.name; });

// A text that ends right before a page that cannot be read, its NUL behind
// it as a std::string of its length holds it: any read past that ends the
// test with SIGSEGV, in every build.
class guarded_text {
public:
    // Lays the text out so that its terminating NUL is the last readable byte. If no memory can be
    // mapped, the object stays empty and ok() returns false, so callers ask ok() before they use
    // the view.
    explicit guarded_text(const std::string &text)
    {
        std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        // One page is the guard; the other size / page + 1 pages always have room for the text and
        // its NUL. With pages of 4096 bytes, 4095 bytes of text and the NUL fill one page exactly,
        // while 4096 bytes of text take two.
        size_ = (text.size() / page + 2) * page;
        void *at = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure with MAP_FAILED, which is not null. Turning it into null lets ok()
        // and the destructor make one simple comparison.
        base_ = at == MAP_FAILED ? nullptr : static_cast<char *>(at);
        if (!base_) return;
        // The last page of the mapping. It starts on a page boundary, as mprotect requires,
        // because mmap returns an aligned address and size_ is a whole number of pages.
        char *guard = base_ + size_ - page;
        mprotect(guard, page, PROT_NONE);
        // The text ends one byte short of the guard, to leave room for the NUL. Five bytes of text
        // go to guard - 6 up to guard - 2, and the NUL to guard - 1.
        std::memcpy(guard - text.size() - 1, text.data(), text.size());
        guard[-1] = '\0';
        // The NUL is not counted in the view. The view points into the mapping and is valid only
        // as long as this object lives.
        view_ = std::string_view(guard - text.size() - 1, text.size());
    }
    ~guarded_text()
    {
        // Gives back the whole mapping, guard page included; after a failed mmap there is nothing
        // to release.
        if (base_) munmap(base_, size_);
    }
    // A copy would share the mapping, and the second destructor would unmap it again while the
    // other object's view still pointed there.
    guarded_text(const guarded_text &) = delete;
    guarded_text &operator=(const guarded_text &) = delete;
    bool ok() const { return base_ != nullptr; }
    std::string_view view() const { return view_; }

private:
    // Start of the mapping owned by this object, not of the text; null when mmap failed.
    char *base_ = nullptr;
    // Length of the whole mapping with its guard page, as munmap needs it.
    std::size_t size_ = 0;
    std::string_view view_;
};

TEST(NestReader, ATextIsReadWithinItsBytesWhereverItEnds)
{
    // Cut inside a string on the first bytes of a UTF-8 character, as
    // rapidjson's check of the character's encoding once read past them,
    // and cut in every other kind of token.
    const std::string open_string = "{\"body\": [], \"sheet\": {\"name\": \"PLATE ";
    // 0xc3, 0xe2 and 0xf0 open characters of two, three and four bytes, so a decoder that trusts
    // the first byte would go on past the end. 0xed opens a three-byte character with a narrower
    // range for its second byte, and 0xff occurs nowhere in UTF-8. The runs of blanks are 15, 16,
    // 47 and 41 bytes long, so steps of sixteen end both exactly at and short of the end of the
    // text.
    const std::vector<std::string> cuts = {
        open_string + "\xc3",
        open_string + "\xe2",
        open_string + "\xe2\x82",
        open_string + "\xf0",
        open_string + "\xf0\x9f",
        open_string + "\xf0\x9f\x98",
        open_string + "\xed",
        open_string + "\xff",
        open_string + "\\",
        open_string + "\\u00",
        "{\"body\": [], \"sh\xf0",
        "{\"body\": [1.5e",
        "{\"body\": [], \"machine\": {\"rewind\": tr",
        "\xef\xbb\xbf{\"body\": [",
        // Cut in a run of blanks, which the parser passes sixteen bytes at a time.
        "{\"body\": [" + std::string(15, ' '),
        "{\"body\": [" + std::string(16, ' '),
        "{\"body\": [ \t" + std::string(45, ' '),
        "{\"body\": [],\t" + std::string(40, '\t'),
    };
    // Each cut gets a mapping of its own, so that the unreadable page follows its own last byte.
    for (const std::string &cut : cuts) {
        guarded_text text(cut);
        ASSERT_TRUE(text.ok());
        nest::nest n;
        nest::refusal why;
        EXPECT_FALSE(nest::read_nest(text.view(), n, why)) << cut;
        EXPECT_EQ(why.what.rfind("broken JSON: ", 0), 0u) << why.what;
        EXPECT_EQ(why.line, 1) << cut;
        EXPECT_GT(why.column, 1) << cut;
    }
    // A whole nest, and blanks to the end of its text.
    for (std::size_t blanks : {1, 15, 16, 17, 31, 47}) {
        // The two bytes of the line ending lengthen the run of blanks: 15 blanks make 17 bytes and
        // 47 make 49. This time the read must succeed, so blanks behind the object are no error
        // however the run divides by sixteen.
        guarded_text text("{\"body\": [ ]}" + std::string(blanks, ' ') + "\r\n");
        ASSERT_TRUE(text.ok());
        nest::nest n;
        nest::refusal why;
        EXPECT_TRUE(nest::read_nest(text.view(), n, why)) << blanks << ": " << why.what;
    }
}

// The form is file, line, column, path and message, parted by colons, which editors can jump to.
TEST(NestReader, DescribeReadsLikeACompilerMessage)
{
    nest::refusal why;
    why.path = "body[12].x";
    why.line = 40;
    why.column = 9;
    why.what = "expected a number";
    EXPECT_EQ(nest::describe("a.json", why), "a.json:40:9: body[12].x: expected a number");
    why.line = 0;
    EXPECT_EQ(nest::describe("a.json", why), "a.json: body[12].x: expected a number");
}

// Besides filling the fields, this nest holds two references that must be accepted: the sub_repeat
// calls subroutine 4, which stands after the body, and names laser tool 9, which no station holds.
TEST(NestReader, FullNestIsReadIntoEveryField)
{
    const std::string text = R"json({
      "machine": {"variant": 14020, "units": "inch", "block_step": 5, "max_blocks": 900,
                  "program_number": 1234, "clamp_check": true, "rewind": true,
                  "table_size": [2500, 1250.5], "load_position_y": -20, "initial_feedrate": 40,
                  "sim_draw_type": 1, "timing": {"stroke": 0.25, "turret_stations": 32, "x_accel": 12.5}},
      "sheet": {"name": "BRACKET", "material": "DC01", "size": [1000, 500], "thickness": 1.5,
                "clamps": [200, 800.25]},
      "tools": [{"tool": 3, "shape": 15, "dims": [10, 20], "ref": 77, "g_value": 90,
                 "special_ref": 5}, {"tool": 9, "laser": true}],
      "stations": [{"tool": 3, "station": 5, "h_length": 30.5, "descriptor": "FQ1,2,3,4,5,6"}],
      "turret": [{"station": 5, "s": 2, "k2": true}],
      "messages": {"837": "negative %d"},
      "body": [
        {"op": "nibble_circle", "x": 1, "y": 2, "cx": 3, "cy": 4, "radius": 5, "direction": -1,
         "tool": 3, "s_value": 1.25, "index": 1, "angle": 90},
        {"op": "sub_repeat", "tool": 9, "x": 1, "y": 2, "sub": 4, "pitch_x": 10, "pitch_y": 0,
         "runs": 3},
        {"op": "nc", "text": "M08 (coolant)"}
      ],
      "subroutines": [{"id": 4, "body": [{"op": "hit", "x": 1, "y": 1, "tool": 3, "hit_off": true}]}]
    })json";
    nest::nest n;
    nest::refusal why;
    ASSERT_TRUE(nest::read_nest(text, n, why)) << nest::describe("nest", why);
    EXPECT_EQ(n.variant, 14020);
    // "inch" is stored as 1; a nest that gives no units has 0, as DefaultsOfAnEmptyNest shows.
    EXPECT_EQ(n.units, 1);
    EXPECT_EQ(n.block_step, 5);
    EXPECT_EQ(n.max_blocks, 900);
    EXPECT_EQ(n.program_number, 1234);
    EXPECT_TRUE(n.write_program_number) << "on by default when a program number is given";
    EXPECT_TRUE(n.clamp_check);
    EXPECT_TRUE(n.rewind);
    // The fractions compared here, such as 1250.5, 0.25 and 12.5, have exact binary forms, so
    // plain equality is enough.
    EXPECT_EQ(n.table_size[1], 1250.5);
    EXPECT_EQ(n.load_position_y, -20);
    EXPECT_EQ(n.initial_feedrate, 40);
    EXPECT_EQ(n.sim_draw_type, 1);
    EXPECT_TRUE(n.has_timing);
    EXPECT_EQ(n.timing.stroke, 0.25);
    EXPECT_EQ(n.timing.turret_stations, 32);
    EXPECT_EQ(n.timing.x_accel, 12.5);
    EXPECT_EQ(n.timing.y_accel, 8) << "a key left out keeps its default";
    EXPECT_EQ(n.name, "BRACKET");
    EXPECT_EQ(n.material, "DC01");
    EXPECT_EQ(n.thickness, 1.5);
    // The size is asserted before an entry is used, so a short list ends the test instead of being
    // read past its end.
    ASSERT_EQ(n.clamps.size(), 2u);
    EXPECT_EQ(n.clamps[1], 800.25);
    ASSERT_EQ(n.tools.size(), 2u);
    EXPECT_EQ(n.tools[0].ref, 77);
    // A flag of its own tells a g_value that was given from one left out; tool 9 gives none, so
    // its flag must be off.
    EXPECT_TRUE(n.tools[0].has_g_value);
    EXPECT_FALSE(n.tools[1].has_g_value);
    EXPECT_TRUE(n.tools[1].laser);
    EXPECT_EQ(n.stations[0].descriptor, "FQ1,2,3,4,5,6");
    EXPECT_TRUE(n.turret[0].k2);
    // The key is a string in the JSON but a number in the map. The %d must come through untouched.
    EXPECT_EQ(n.messages.at(837), "negative %d");
    ASSERT_EQ(n.body.size(), 3u);
    EXPECT_EQ(n.body[0].kind, nest::op::nibble_circle);
    EXPECT_EQ(n.body[0].direction, -1);
    EXPECT_EQ(n.body[0].angle, 90) << "kept in degrees until a handler is called";
    EXPECT_EQ(n.body[0].path(), "body[0]");
    EXPECT_EQ(n.body[1].runs, 3);
    EXPECT_EQ(n.body[2].text, "M08 (coolant)");
    ASSERT_EQ(n.subroutines.size(), 1u);
    EXPECT_TRUE(n.subroutines[0].body[0].hit_off);
    // The first index is the subroutine's place in the list, not its id: this one has id 4 and is
    // still subroutines[0].
    EXPECT_EQ(n.subroutines[0].body[0].path(), "subroutines[0].body[0]");
}

// A profile file for vendra-view --timing: the keys of machine.timing alone,
// checked and placed as a nest's.
TEST(NestReader, TimingProfileFileIsMachineTimingAlone)
{
    machine::timing_profile p;
    // Collects several refusals from one read, where nest::refusal holds a single one.
    nest::refusals why;
    ASSERT_TRUE(nest::read_timing_profile("{\"index_speed\": 90, \"reposition\": 4}", p, why));
    EXPECT_EQ(p.index_speed, 90);
    EXPECT_EQ(p.reposition, 4);
    // Not given in the text, so it keeps its default.
    EXPECT_EQ(p.stroke, 0.1);

    // Two mistakes in one text. On the second line the misspelt key starts at column 2 and the 0
    // stands at column 30. The paths carry no "machine.timing." in front, because the file's top
    // level is the profile itself.
    const char *text = "{\"stroke\": 0.2,\n \"index_sped\": 3, \"y_speed\": 0}";
    ASSERT_FALSE(nest::read_timing_profile(text, p, why));
    ASSERT_EQ(why.first.size(), 2u);
    EXPECT_EQ(nest::describe("shop.json", why.first[0]),
              "shop.json:2:2: index_sped: unknown key (did you mean \"index_speed\"?)");
    EXPECT_EQ(nest::describe("shop.json", why.first[1]), "shop.json:2:30: y_speed: 0 is out of range (1 to 1000)");
    // The same object is passed again after a read that left two refusals. That the first entry is
    // now "body" shows that a read drops what an earlier one collected.
    ASSERT_FALSE(nest::read_timing_profile("{\"body\": []}", p, why));
    EXPECT_EQ(why.first[0].path, "body");
    ASSERT_FALSE(nest::read_timing_profile("[1]", p, why));
    EXPECT_EQ(why.first[0].what, "expected an object, found a list");
}

TEST(NestReader, DefaultsOfAnEmptyNest)
{
    nest::nest n;
    nest::refusal why;
    // The text begins with a UTF-8 byte order mark, which must be skipped and not taken for a JSON
    // error. A body, even an empty one, is all a nest has to give; MissingBody covers its absence.
    ASSERT_TRUE(nest::read_nest("\xEF\xBB\xBF{\"body\": []}", n, why)) << why.what;
    EXPECT_EQ(n.variant, 14030);
    EXPECT_EQ(n.units, 0);
    EXPECT_EQ(n.block_step, 1);
    EXPECT_EQ(n.max_blocks, 99999);
    // Off because there is no program number; FullNestIsReadIntoEveryField gives one and expects
    // it on.
    EXPECT_FALSE(n.write_program_number);
    EXPECT_FALSE(n.rewind);
    EXPECT_TRUE(n.tools.empty());
    EXPECT_TRUE(n.body.empty());
}

// Giving a program number turns the writing on by default, so an explicit false has to win over
// that default.
TEST(NestReader, ProgramNumberSwitchableOff)
{
    nest::nest n;
    nest::refusal why;
    ASSERT_TRUE(
        nest::read_nest(R"({"machine": {"program_number": 5, "write_program_number": false}, "body": []})", n, why));
    EXPECT_EQ(n.program_number, 5);
    EXPECT_FALSE(n.write_program_number);
}

// The counterpart of LaserToolPunched: tool 9 is refused for a grid, but a call of subroutine 7
// may carry it.
TEST(NestReader, SubroutineCallMayNameALaserTool)
{
    nest::nest n;
    nest::refusal why;
    EXPECT_TRUE(nest::read_nest(with_body(R"(    {"op": "sub_call", "x": 1, "y": 2, "tool": 9, "sub": 7})"), n, why))
        << nest::describe("nest", why);
}

TEST(NestReader, TextLimitsCountBytes)
{
    // 150 three-byte characters: 450 bytes, within the 451 of a pass-through text.
    std::string euro;
    // Each round adds the three bytes of one character, 450 in the end.
    for (int i = 0; i < 150; ++i)
        euro += "\xE2\x82\xAC";
    nest::nest n;
    nest::refusal why;
    ASSERT_TRUE(nest::read_nest(with_body("{\"op\": \"nc\", \"text\": \"" + euro + "\"}"), n, why)) << why.what;
    EXPECT_EQ(n.body[0].text.size(), 450u);
    // Two more letters make 452 bytes but only 152 characters, so a limit counted in characters
    // would let this text pass.
    ASSERT_FALSE(nest::read_nest(with_body("{\"op\": \"nc\", \"text\": \"" + euro + "ab\"}"), n, why));
    EXPECT_NE(why.what.find("452 bytes"), std::string::npos) << why.what;
}

TEST(NestReader, EscapedKeysAreLocatedAsTheParserDecodesThem)
{
    marked m = unmark("{\"body\": [], \"sheet\": {\"n\\u0061me\": @5}}");
    nest::nest n;
    nest::refusal why;
    ASSERT_FALSE(nest::read_nest(m.text, n, why));
    EXPECT_EQ(why.path, "sheet.name");
    EXPECT_EQ(why.line, m.line);
    EXPECT_EQ(why.column, m.column);
}

TEST(NestReader, EveryRefusalIsReportedInFileOrder)
{
    // Found in another order than they stand: the tool reference only once
    // every section is read, the missing key when its element ends.
    const std::string text = "{\"machine\": {\"rewind\": 1},\n"
                             " \"tools\": [{\"tool\": 3}], \"stations\": [{\"tool\": 3, \"station\": 1}],\n"
                             " \"body\": [{\"op\": \"hit\", \"x\": 1, \"y\": 2, \"tool\": 8},\n"
                             "          {\"op\": \"move\", \"x\": 1}]}";
    nest::nest n;
    nest::refusals why;
    ASSERT_FALSE(nest::read_nest(text, n, why));
    // Asserted before the entries are used; total counts the refusals found and first holds the
    // ones kept.
    ASSERT_EQ(why.total, 3u);
    ASSERT_EQ(why.first.size(), 3u);
    EXPECT_EQ(nest::describe("n", why.first[0]), "n:1:24: machine.rewind: expected true or false, found the integer 1");
    EXPECT_EQ(nest::describe("n", why.first[1]), "n:3:49: body[0].tool: tool 8 is not in tools");
    EXPECT_EQ(nest::describe("n", why.first[2]), "n:4:11: body[1].y: missing (required for op \"move\")");
}

// A stop element with a speed key is refused for that key, so each of the 45 elements gives
// exactly one refusal and its index tells which ones were kept.
TEST(NestReader, TheFirstTwentyRefusalsAreKeptAndAllCounted)
{
    // The elements are joined by commas, with none ahead of the first, so the text stays valid
    // JSON and the refusals come from the nest's own rules.
    std::string elements;
    for (int i = 0; i < 45; ++i)
        elements += std::string(i ? ",\n" : "") + "{\"op\": \"stop\", \"speed\": " + std::to_string(i) + "}";
    nest::nest n;
    nest::refusals why;
    ASSERT_FALSE(nest::read_nest("{\"body\": [\n" + elements + "]}", n, why));
    EXPECT_EQ(why.total, 45u);
    ASSERT_EQ(why.first.size(), nest::MAX_REPORTED);
    // The kept entries must be body[0] onwards without a gap: the first ones in the file, not the
    // last or a mixture.
    for (std::size_t i = 0; i < why.first.size(); ++i)
        EXPECT_EQ(why.first[i].path, "body[" + std::to_string(i) + "].speed");
}

// A text refused as a whole, for its encoding, a NUL byte or its depth.
struct whole_file_case {
    const char *name;
    // Built with an explicit length where it holds NUL bytes, since a plain C string would end at
    // the first of them.
    std::string text;
    // Given as numbers, both counted from 1 and the column in bytes.
    int line, column;
    const char *what;
};

const whole_file_case whole_file_cases[] = {
    {"NulAfterAWholeNest", std::string("{\"body\": []}\n\0this is not JSON {{{", 31), 2, 1, "NUL byte"},
    {"NulInsideAText", std::string("{\"body\": [],\n \"sheet\": {\"name\": \"a\0b\"}}", 37), 2, 22, "NUL byte"},
    {"Utf16LittleEndianWithItsMark", std::string("\xff\xfe{\0}\0", 6), 1, 1, "UTF-16LE"},
    {"Utf16BigEndianWithoutAMark", std::string("\0{\0\"\0b", 6), 1, 1, "UTF-16BE"},
    {"Utf32LittleEndianWithoutAMark", std::string("{\0\0\0}\0\0\0", 8), 1, 1, "UTF-32LE"},
    {"Utf32BigEndianWithItsMark", std::string("\0\0\xfe\xff\0\0\0{", 8), 1, 1, "UTF-32BE"},
    // One NUL by the first character is a NUL byte: the encodings' pattern
    // holds for two characters.
    {"NulBeforeTheFirstBrace", std::string("\0{\"body\": []}", 13), 1, 1, "NUL byte"},
    {"NulsRightAfterTheFirstBrace", std::string("{\0\0\0\"body\": []}", 15), 1, 2, "NUL byte"},
    // The object and 10000 lists: the last one is one too deep.
    {"NestedDeeperThanAnyNest", "{\"body\": " + std::string(10000, '['), 1, 10009, "nested more than 10000 deep"},
    // Ten times deeper, refused at the same bound before the stack can feel it:
    // lists alone, and lists and objects in turn (the 10001st bracket a list's).
    {"NestedFarDeeper", std::string(100000, '['), 1, 10001, "nested more than 10000 deep"},
    {"ListsAndObjectsNestedFarDeeper",
     [] {
         std::string s;
         // Each round opens two levels in 7 bytes. After 5000 rounds the text is 10000 deep and
         // 35000 bytes long, so the list bracket at column 35001 is the first one too deep, long
         // before the 50000 rounds end.
         for (int i = 0; i < 50000; ++i)
             s += "[{\"a\": ";
         return s;
     }(),
     1, 35001, "nested more than 10000 deep"},
};

void PrintTo(const whole_file_case &c, std::ostream *os) { *os << c.name; }

class WholeFile : public ::testing::TestWithParam<whole_file_case> {};

// The path is not compared: the rows give only a place and a part of the message.
TEST_P(WholeFile, IsRefusedWithItsPlace)
{
    const whole_file_case &c = GetParam();
    nest::nest n;
    nest::refusal why;
    ASSERT_FALSE(nest::read_nest(c.text, n, why));
    EXPECT_NE(why.what.find(c.what), std::string::npos) << why.what;
    EXPECT_EQ(why.line, c.line) << why.what;
    EXPECT_EQ(why.column, c.column) << why.what;
}

INSTANTIATE_TEST_SUITE_P(Texts, WholeFile, ::testing::ValuesIn(whole_file_cases),
                         [](const ::testing::TestParamInfo<whole_file_case> &i) { return i.param.name; });

// The sheet's name and material must obey the same rule as pass-through texts, and the place must
// again be the opening quote of the value.
TEST(NestReader, HeaderTextsTakeNoControlCharacters)
{
    struct row {
        const char *text;
        const char *path;
        const char *what;
    };
    // In the raw strings the escapes belong to the JSON and become control characters only when
    // parsed. In the expected messages \\x1b is a backslash and three characters, so the message
    // itself holds no control byte.
    const row rows[] = {
        {R"({"sheet": {"name": @"AB\r\nM30\r\n%"}, "body": []})", "sheet.name", "line break"},
        {R"({"sheet": {"material": @"C\nG28"}, "body": []})", "sheet.material", "line break"},
        {R"({"sheet": {"name": @"A\u001b[2J"}, "body": []})", "sheet.name", "control character (\\x1b)"},
        {R"({"sheet": {"material": @"tab\there"}, "body": []})", "sheet.material", "control character (\\x09)"},
    };
    for (const row &r : rows) {
        marked m = unmark(r.text);
        nest::nest n;
        nest::refusal why;
        ASSERT_FALSE(nest::read_nest(m.text, n, why)) << r.text;
        EXPECT_EQ(why.path, r.path);
        EXPECT_NE(why.what.find(r.what), std::string::npos) << why.what;
        // The line needs no comparison, as each text is a single line: its \n is a JSON escape,
        // not a line break.
        EXPECT_EQ(why.column, m.column) << r.text;
    }
    nest::nest n;
    nest::refusal why;
    // A letter outside ASCII, a blank and a comma are no control characters and must be accepted.
    EXPECT_TRUE(nest::read_nest(R"({"sheet": {"name": "Blech \u00e4 1,5"}, "body": []})", n, why)) << why.what;
}

TEST(NestReader, ErrorLinesStayOneLineOfBoundedLength)
{
    nest::nest n;
    nest::refusal why;
    // The key decodes to text with a real line break and an escape character. The message must
    // show both in visible form, or the report would spread over two lines or steer the terminal.
    ASSERT_FALSE(nest::read_nest("{\"body\": [], \"a\\nb\\u001b[2J\": 1}", n, why));
    EXPECT_EQ(nest::describe("n.json", why), "n.json:1:14: a\\nb\\x1b[2J: unknown key");

    // The key alone is far longer than a report may be, so describe has to cut the line and end it
    // with three dots, which count towards the limit.
    ASSERT_FALSE(nest::read_nest("{\"body\": [], \"" + std::string(100000, 'k') + "\": 1}", n, why));
    std::string line = nest::describe("n.json", why);
    EXPECT_LE(line.size(), diagnostics::MAX_LINE_BYTES);
    EXPECT_EQ(line.substr(line.size() - 3), "...");

    // A file name with a line break and bytes that are not UTF-8.
    EXPECT_EQ(diagnostics::one_line("a\nb\xff\xc3\xa4.json"), "a\\nb\\xff\xc3\xa4.json");
}

// The values are ones that a shortened storage form could lose: the sign of zero, numbers beyond a
// float, negative and extreme integers, and a text with a NUL inside.
TEST(NestReader, CompactRecordsGiveBackEveryField)
{
    nest::element e;
    e.kind = nest::op::bolt_circle;
    e.x = -0.0;
    // Far below what a float can hold, so storing it in one would turn it into zero.
    e.y = 1e-300;
    e.x2 = 3.25;
    e.cx = -100000;
    e.pitch_angle = 7.5;
    e.tool = -7;
    e.value3 = 5;
    e.holes = 10000;
    e.sub = INT_MIN;
    e.hit_off = true;
    // Three bytes by explicit length; without it the text would end after the M.
    e.text = std::string("M\0\x01", 3);
    nest::element_list list;
    // Gives the list its place among the subroutines, which path() later puts in front of the
    // element's own index.
    list.set_subroutine(2);
    // A default element goes first, so that reading list[1] has to get past another record and
    // nothing of one may show up in the other.
    list.push_back(nest::element());
    list.push_back(e);
    ASSERT_EQ(list.size(), 2u);
    nest::element back = list[1];
    EXPECT_EQ(back.kind, nest::op::bolt_circle);
    // Minus zero compares equal to zero, so only the sign bit can tell whether it was kept.
    EXPECT_TRUE(std::signbit(back.x)) << "a minus zero stays";
    EXPECT_EQ(back.y, 1e-300);
    EXPECT_EQ(back.x2, 3.25);
    // Never set, so it must come back as its default and not as a value of a neighbouring field.
    EXPECT_EQ(back.y2, 0);
    EXPECT_EQ(back.cx, -100000);
    EXPECT_EQ(back.pitch_angle, 7.5);
    EXPECT_EQ(back.tool, -7);
    EXPECT_EQ(back.value3, 5);
    EXPECT_EQ(back.holes, 10000);
    EXPECT_EQ(back.sub, INT_MIN);
    EXPECT_TRUE(back.hit_off);
    EXPECT_EQ(back.text, e.text);
    EXPECT_EQ(back.path(), "subroutines[2].body[1]");
    EXPECT_EQ(list[0].kind, nest::op::stop) << "read again from the start";
    EXPECT_FALSE(list[0].hit_off);
    std::size_t seen = 0;
    // Going through the list must number the elements 0 and 1 in order; the count afterwards shows
    // that the loop ran to the end.
    for (const nest::element &each : list)
        EXPECT_EQ(each.position, seen++);
    EXPECT_EQ(seen, 2u);
}

// The index against the long way, over numbers that fill its table past
// several growths: negatives, the ends of int, numbers given twice (the
// first record wins), numbers that are missing.
TEST(NestIndex, FindsTheFirstRecordOfEveryNumberAndNothingElse)
{
    nest::nest n;
    // The 7 stands at places 4 and 5, so a lookup of 7 must give place 4.
    std::vector<int> numbers = {0, -1, INT_MIN, INT_MAX, 7, 7, 1 << 20, -(1 << 20), 3000};
    // Runs in steps of 37 from -90000 to 94963, which leaves gaps between the numbers for lookups
    // that must fail.
    for (int i = 0; i < 5000; ++i)
        numbers.push_back(i * 37 - 90000);
    // Repeats -89963, first given at place 10, now almost 5000 records later, so that the table
    // has grown in between.
    numbers.push_back(-90000 + 37);   // again
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        nest::tool_def t;
        t.tool = numbers[i];
        t.shape = static_cast<int>(i);
        n.tools.push_back(t);
        // Tools, stations and subroutines get the same number at the same place, so one expected
        // index serves for all three lookups.
        n.stations.push_back({numbers[i], static_cast<int>(i), 0.0, ""});
        n.subroutines.emplace_back();
        n.subroutines.back().id = numbers[i];
    }
    // Called once the records are in. No record is added until the comparisons below are done, so
    // the addresses they use stay valid.
    n.index();
    // A plain scan from the front, slow but easy to trust, gives the expected answer: the first
    // place of the number, or -1.
    auto first = [&](int number) -> long long {
        for (std::size_t i = 0; i < numbers.size(); ++i)
            if (numbers[i] == number) return static_cast<long long>(i);
        return -1;
    };
    std::vector<int> asked = numbers;
    // None of these is in the list. Several lie right beside a number that is, such as INT_MIN + 1
    // and 3001.
    for (int v : {1, -2, INT_MIN + 1, INT_MAX - 1, 3001, -90001, 1 << 21})
        asked.push_back(v);
    for (int number : asked) {
        long long want = first(number);
        const nest::tool_def *t = n.find_tool(number);
        const nest::station_def *s = n.first_station(number);
        const nest::subroutine *sub = n.find_subroutine(number);
        // A missing number must give null from all three lookups, not some neighbouring record.
        if (want < 0) {
            EXPECT_EQ(t, nullptr) << number;
            EXPECT_EQ(s, nullptr) << number;
            EXPECT_EQ(sub, nullptr) << number;
            continue;
        }
        std::size_t at = static_cast<std::size_t>(want);
        // Compares addresses, not contents, because two records with the same number could
        // otherwise not be told apart.
        EXPECT_EQ(t, &n.tools[at]) << number;
        EXPECT_EQ(s, &n.stations[at]) << number;
        EXPECT_EQ(sub, &n.subroutines[at]) << number;
    }
    // Records added after the index are found all the same.
    nest::tool_def late;
    late.tool = 424242;
    n.tools.push_back(late);
    n.subroutines.emplace_back();
    n.subroutines.back().id = 424242;
    // Fatal, since the next line follows the pointer.
    ASSERT_NE(n.find_tool(424242), nullptr);
    EXPECT_EQ(n.find_tool(424242)->tool, 424242);
    ASSERT_NE(n.find_subroutine(424242), nullptr);
    EXPECT_EQ(n.find_subroutine(424242)->id, 424242);
    // Adding records may have moved the older ones, so the index must lead to where they are now.
    // The first 7 is still the one at place 4.
    EXPECT_EQ(n.find_tool(7), &n.tools[4]);
}

// A nest read with its body before its tables: every tool and subroutine
// that the body names is looked up once the tables are read.
TEST(NestIndex, ReferencesBeforeTheTablesAreCheckedAtTheEnd)
{
    // Three references are wrong: subroutine 8 does not exist, tool 5 is listed but no station
    // holds it, and tool 4 is not listed. The call of subroutine 9 from subroutine 7 is sound
    // although 9 is defined after it.
    std::string text = R"({"body": [{"op": "hit", "x": 1, "y": 2, "tool": 3},
                                {"op": "sub_call", "x": 0, "y": 0, "tool": 3, "sub": 8},
                                {"op": "hit", "x": 1, "y": 2, "tool": 5}],
      "tools": [{"tool": 3, "shape": 0, "dims": [10, 0]}, {"tool": 5, "shape": 0, "dims": [4, 0]}],
      "stations": [{"tool": 3, "station": 5}],
      "subroutines": [{"id": 7, "body": [{"op": "sub_call", "x": 0, "y": 0, "tool": 3, "sub": 9}]},
                      {"id": 9, "body": [{"op": "hit", "x": 1, "y": 2, "tool": 4}]}]})";
    nest::nest n;
    nest::refusals why;
    ASSERT_FALSE(nest::read_nest(text, n, why));
    ASSERT_EQ(why.total, 3u);
    EXPECT_EQ(why.first[0].path, "body[1].sub");
    EXPECT_EQ(why.first[0].what, "no subroutine with id 8");
    EXPECT_EQ(why.first[0].line, 2);
    // The 32 blanks that indent the line inside the raw string are part of the text and count: 32
    // + 54 = 86. Changing the indentation there changes this number.
    EXPECT_EQ(why.first[0].column, 86);   // the 8
    EXPECT_EQ(why.first[1].path, "body[2].tool");
    EXPECT_EQ(why.first[1].what, "no station holds tool 5");
    // Index 1 is the place in the list; the subroutine's id is 9.
    EXPECT_EQ(why.first[2].path, "subroutines[1].body[0].tool");
    EXPECT_EQ(why.first[2].what, "tool 4 is not in tools");
}

// Lists filled one after the other in one store keep their own records,
// whichever of them grows, is copied or moved afterwards.
TEST(ElementList, ListsSharingAStoreKeepTheirOwnRecords)
{
    // The x value tells both list and place, so a record that strayed is recognised: element 5 of
    // list 2 has x = 2005. This works while a list has fewer than 1000 elements.
    auto element_at = [](int list, int i) {
        nest::element e;
        e.kind = nest::op::hit;
        e.x = list * 1000 + i;
        e.tool = list;
        return e;
    };
    // Reads the list in three ways, by iterator, by cursor and by index, since each of them has to
    // find the same records.
    auto holds = [&](const nest::element_list &l, int list, int count) {
        if (l.size() != static_cast<std::size_t>(count)) return false;
        int i = 0;
        for (const nest::element &e : l)
            if (e.x != list * 1000 + i++ || e.tool != list) return false;
        nest::element_list::cursor c = l.start();
        // next() returns the element at the cursor and moves on, so after element i the cursor
        // must stand at i + 1.
        for (i = 0; i < count; ++i)
            if (l.next(c).x != list * 1000 + i || c.i != static_cast<std::size_t>(i + 1)) return false;
        // An empty list is settled by its size; asking for count - 1 there would read an element
        // that does not exist.
        return count == 0 || l[static_cast<std::size_t>(count - 1)].x == list * 1000 + count - 1;
    };
    nest::element_list anchor;
    std::vector<nest::element_list> lists(4);
    for (int k = 0; k < 4; ++k) {
        // Joined to the common store before the first element goes in, so the records of the lists
        // lie one after the other there.
        lists[static_cast<std::size_t>(k)].share_store(anchor);
        // The lists get 0, 30, 60 and 90 elements; the first stays empty to cover that case.
        for (int i = 0; i < 30 * k; ++i)
            lists[static_cast<std::size_t>(k)].push_back(element_at(k, i));
    }
    // Taken before anything grows; from here on the copy and lists[2] must go separate ways.
    nest::element_list copy = lists[2];
    // An earlier list grows: its records move, the others stay.
    for (int i = 30; i < 300; ++i)
        lists[1].push_back(element_at(1, i));
    lists.emplace_back();   // moves every list
    // Takes over the 90 elements of lists[3] and then grows to 200, so appending has to work on a
    // list that was moved into.
    nest::element_list moved = std::move(lists[3]);
    for (int i = 90; i < 200; ++i)
        moved.push_back(element_at(3, i));
    for (int i = 60; i < 70; ++i)
        copy.push_back(element_at(2, i));
    EXPECT_TRUE(holds(lists[0], 0, 0));
    EXPECT_TRUE(holds(lists[1], 1, 300));
    // Still 60, although ten elements were added to its copy.
    EXPECT_TRUE(holds(lists[2], 2, 60));
    EXPECT_TRUE(holds(copy, 2, 70));
    EXPECT_TRUE(holds(moved, 3, 200));
    // Assigning over a list that already has records must replace them all. Emptying the source
    // afterwards must leave the 200 assigned elements in place.
    lists[2] = moved;
    moved = nest::element_list();
    EXPECT_TRUE(holds(lists[2], 3, 200));
    EXPECT_TRUE(holds(moved, 0, 0));
}

}
