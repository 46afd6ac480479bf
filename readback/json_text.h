// JSON written as text as it goes, without a document in memory: what it
// holds when memory runs out is one string, whose end needs none (a
// document's tree takes memory to take apart, and that ends the program when
// memory is what ran out). Every number goes through reader::number_text;
// every string comes out as UTF-8, whatever bytes it was given.
#ifndef VENDRA_READBACK_JSON_TEXT_H
#define VENDRA_READBACK_JSON_TEXT_H

#include <string>
#include <string_view>
#include <vector>

namespace vendra::readback {

// The bytes as UTF-8: what is no UTF-8 character becomes U+FFFD, one for
// each character cut short and for each byte out of place.
std::string valid_utf8(std::string_view bytes);

class json_text {
public:
    // indent < 0: one line; else each member and element on a line of its
    // own, `indent` blanks deeper per level. For_script: no "<" in the text,
    // so that it can stand inside an HTML script element.
    explicit json_text(int indent = -1, bool for_script = false) : indent_(indent), for_script_(for_script) {}

    json_text &begin_object();
    json_text &end_object();
    json_text &begin_array();
    json_text &end_array();
    json_text &key(std::string_view name);
    json_text &string(std::string_view text);
    // decimals < 0: the shortest text that reads back as the number. NaN and
    // the infinities, which JSON lacks, are null.
    json_text &number(double v, int decimals = -1);
    json_text &integer(long long v);
    json_text &boolean(bool v);
    json_text &null();

    const std::string &text() const { return out_; }

private:
    void before_value();
    void close(char bracket);
    void raw(std::string_view text);

    std::string out_;
    int indent_;
    bool for_script_;
    std::vector<bool> empty_;   // each open object or array: nothing in it yet
    bool after_key_ = false;
};

}

#endif
