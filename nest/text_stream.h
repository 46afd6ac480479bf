// The text of a nest as the JSON parsers read it: bounded by its length,
// never by a NUL after it. rapidjson 1.1.0 reads on past the end of a text
// that ends inside a string on the first byte of a UTF-8 character (its
// encoding check takes the character's other bytes unchecked); this stream
// answers NUL, the end of the text to the parser, for every read past the
// end, so that no read ever leaves the text. Blanks are passed sixteen bytes
// at a time (SSE2), as far as the end and no further.
#ifndef VENDRA_NEST_TEXT_STREAM_H
#define VENDRA_NEST_TEXT_STREAM_H

#include <rapidjson/rapidjson.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include <cstddef>
#include <string_view>

namespace vendra::nest {

class text_stream {
public:
    typedef char Ch;

    explicit text_stream(std::string_view text) : begin_(text.data()), at_(text.data()), end_(text.data() + text.size())
    {
    }

    Ch Peek() const { return at_ < end_ ? *at_ : '\0'; }
    Ch Take() { return at_ < end_ ? *at_++ : '\0'; }
    std::size_t Tell() const { return static_cast<std::size_t>(at_ - begin_); }
    // Blanks passed sixteen bytes at a time, never past the end.
    void skip_blanks() { at_ = rapidjson::SkipWhitespace_SIMD(at_, end_); }

    // Read only: rapidjson's stream concept asks for these all the same.
    Ch *PutBegin()
    {
        RAPIDJSON_ASSERT(false);
        return nullptr;
    }
    void Put(Ch) { RAPIDJSON_ASSERT(false); }
    void Flush() { RAPIDJSON_ASSERT(false); }
    std::size_t PutEnd(Ch *)
    {
        RAPIDJSON_ASSERT(false);
        return 0;
    }

private:
    const char *begin_, *at_, *end_;
};

}

// Read through a local copy, as rapidjson reads its own string stream: the
// place of a value, as the handlers ask for it, is then where it starts.
namespace rapidjson {
template <> struct StreamTraits<vendra::nest::text_stream> {
    enum { copyOptimization = 1 };
};
template <> inline void SkipWhitespace(vendra::nest::text_stream &is) { is.skip_blanks(); }
}

#endif
