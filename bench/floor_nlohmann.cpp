// The floor with nlohmann-json's SAX interface.
#include "bench/floor_common.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace {

struct hit { double x, y; long tool; };

struct handler : nlohmann::json_sax<nlohmann::json> {
    floor_pass::settings s;
    std::vector<hit> hits;
    int depth = 0;
    std::string section, name;
    long station_tool = 0, station = 0;
    hit current{};

    bool number(double v)
    {
        if (section == "machine" && depth == 2) {
            if (name == "program_number") s.program_number = static_cast<long>(v);
            else if (name == "load_position_y") s.load_position_y = v;
            else if (name == "initial_feedrate") s.initial_feedrate = v;
        } else if (section == "stations" && depth == 3) {
            if (name == "tool") station_tool = static_cast<long>(v);
            else if (name == "station") station = static_cast<long>(v);
        } else if (section == "body" && depth == 3) {
            if (name == "x") current.x = v;
            else if (name == "y") current.y = v;
            else if (name == "tool") current.tool = static_cast<long>(v);
        }
        return true;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t v) override { return number(static_cast<double>(v)); }
    bool number_unsigned(number_unsigned_t v) override { return number(static_cast<double>(v)); }
    bool number_float(number_float_t v, const string_t &) override { return number(v); }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool key(string_t &k) override
    {
        (depth == 1 ? section : name) = k;
        return true;
    }
    bool start_object(std::size_t) override
    {
        ++depth;
        return true;
    }
    bool end_object() override
    {
        if (section == "stations" && depth == 3)
            s.station_of.emplace(station_tool, station);
        if (section == "body" && depth == 3)
            hits.push_back(current);
        --depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        ++depth;
        return true;
    }
    bool end_array() override
    {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }
};

}

int main(int argc, char **argv)
{
    std::string text;
    if (argc != 3 || !floor_pass::read_all(argv[1], text))
        return 2;
    handler h;
    if (!nlohmann::json::sax_parse(text, &h))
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
