// The floor with rapidjson's SAX reader.
#include "bench/floor_common.h"

#include <rapidjson/reader.h>

#include <vector>

namespace {

struct hit { double x, y; long tool; };

struct handler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, handler> {
    floor_pass::settings s;
    std::vector<hit> hits;
    int depth = 0;
    std::string section, key;
    long station_tool = 0, station = 0;
    hit current{};

    bool number(double v)
    {
        if (section == "machine" && depth == 2) {
            if (key == "program_number") s.program_number = static_cast<long>(v);
            else if (key == "load_position_y") s.load_position_y = v;
            else if (key == "initial_feedrate") s.initial_feedrate = v;
        } else if (section == "stations" && depth == 3) {
            if (key == "tool") station_tool = static_cast<long>(v);
            else if (key == "station") station = static_cast<long>(v);
        } else if (section == "body" && depth == 3) {
            if (key == "x") current.x = v;
            else if (key == "y") current.y = v;
            else if (key == "tool") current.tool = static_cast<long>(v);
        }
        return true;
    }
    bool RawNumber(const char *text, rapidjson::SizeType length, bool)
    {
        double v = 0;
        std::from_chars(text, text + length, v);
        return number(v);
    }
    bool Key(const char *text, rapidjson::SizeType length, bool)
    {
        if (depth == 1)
            section.assign(text, length);
        else
            key.assign(text, length);
        return true;
    }
    bool StartObject()
    {
        ++depth;
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        if (section == "stations" && depth == 3)
            s.station_of.emplace(station_tool, station);
        if (section == "body" && depth == 3)
            hits.push_back(current);
        --depth;
        return true;
    }
    bool StartArray()
    {
        ++depth;
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        --depth;
        return true;
    }
};

}

int main(int argc, char **argv)
{
    std::string text;
    if (argc != 3 || !floor_pass::read_all(argv[1], text))
        return 2;
    handler h;
    rapidjson::Reader reader;
    rapidjson::StringStream in(text.c_str());
    if (reader.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag>(in, h).IsError())
        return 2;
    std::FILE *out = std::fopen(argv[2], "wb");
    {
        floor_pass::writer w(out);
        w.header(h.s, h.hits.empty() ? 1 : h.s.station_of[h.hits[0].tool]);
        for (const hit &e : h.hits)
            w.hit(e.x, e.y, h.s.station_of[e.tool]);
        w.trailer();
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
