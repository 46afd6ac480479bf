#include "nest/json_text.h"

namespace vendra::nest {

std::string member_path(const std::string &parent, const std::string &key)
{
    return parent.empty() ? key : parent + "." + key;
}

std::string item_path(const std::string &parent, std::size_t index)
{
    return parent + "[" + std::to_string(index) + "]";
}

}
