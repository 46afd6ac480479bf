// The floor with rapidjson's SAX reader.
#include "bench/floor_common.h"

#include <rapidjson/reader.h>

namespace {

struct handler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, handler>, floor_pass::events {
    bool RawNumber(const char *text, rapidjson::SizeType length, bool)
    {
        double v = 0;
        std::from_chars(text, text + length, v);
        on_number(v);
        return true;
    }
    bool Key(const char *text, rapidjson::SizeType length, bool)
    {
        on_key(text, length);
        return true;
    }
    bool StartObject()
    {
        on_open();
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        on_close_object();
        return true;
    }
    bool StartArray()
    {
        on_open();
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        on_close_array();
        return true;
    }
};

}

int main(int argc, char **argv)
{
    return floor_pass::run<handler>(argc, argv, [](const std::string &text, handler &h) {
        rapidjson::Reader reader;
        rapidjson::StringStream in(text.c_str());
        return !reader.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag>(in, h)
                    .IsError();
    });
}
