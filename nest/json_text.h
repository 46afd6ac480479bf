// JSON paths of a nest's values, as messages name them: "body[12].x", the
// top level "".
#ifndef VENDRA_NEST_JSON_TEXT_H
#define VENDRA_NEST_JSON_TEXT_H

#include <cstddef>
#include <string>

namespace vendra::nest {

std::string member_path(const std::string &parent, const std::string &key);
std::string item_path(const std::string &parent, std::size_t index);

}

#endif
