// Where things stand in a JSON text: the byte offset of every value and key
// by its path, which the DOM parser does not keep, plus the duplicate keys
// that it silently merges.
#ifndef VENDRA_SIM_JSON_TEXT_H
#define VENDRA_SIM_JSON_TEXT_H

#include <cstddef>
#include <map>
#include <string>

namespace sim {

// Paths read like "body[12].x"; the top level is "".
std::string member_path(const std::string &parent, const std::string &key);
std::string item_path(const std::string &parent, std::size_t index);

struct text_map {
    std::map<std::string, std::size_t> value_at;   // path -> offset of the value
    std::map<std::string, std::size_t> key_at;     // member path -> offset of its key
    bool has_duplicate = false;
    std::string duplicate_path;                    // the first key given twice
    std::size_t duplicate_at = 0;
    // The first number token whose text equals `find_number`, if one is asked for.
    std::string find_number;
    bool number_found = false;
    std::size_t number_at = 0;
};

// Walks the text as far as it is well formed; returns false where it is not
// (the map then holds what came before).
bool map_text(const std::string &text, text_map &out);

// Line and column (both from 1, columns in bytes) of a byte offset.
void line_column(const std::string &text, std::size_t offset, int &line, int &column);

}

#endif
