// The floor with simdjson's on-demand parser.
#include "bench/floor_common.h"

#include <simdjson.h>

#include <vector>

namespace {

struct hit { double x, y; long tool; };

}

int main(int argc, char **argv)
{
    using namespace simdjson;
    if (argc != 3)
        return 2;
    padded_string text;
    if (padded_string::load(argv[1]).get(text))
        return 2;
    ondemand::parser parser;
    ondemand::document doc;
    if (parser.iterate(text).get(doc))
        return 2;
    floor_pass::settings s;
    std::vector<hit> hits;
    ondemand::object top;
    if (doc.get_object().get(top))
        return 2;
    for (auto field : top) {
        std::string_view section;
        if (field.unescaped_key().get(section))
            return 2;
        if (section == "machine") {
            for (auto m : field.value().get_object()) {
                std::string_view k = m.unescaped_key();
                if (k == "program_number") s.program_number = static_cast<long>(m.value().get_int64());
                else if (k == "load_position_y") s.load_position_y = m.value().get_double();
                else if (k == "initial_feedrate") s.initial_feedrate = m.value().get_double();
            }
        } else if (section == "stations") {
            for (auto st : field.value().get_array()) {
                long tool = 0, station = 0;
                for (auto m : st.get_object()) {
                    std::string_view k = m.unescaped_key();
                    if (k == "tool") tool = static_cast<long>(m.value().get_int64());
                    else if (k == "station") station = static_cast<long>(m.value().get_int64());
                }
                s.station_of.emplace(tool, station);
            }
        } else if (section == "body") {
            for (auto e : field.value().get_array()) {
                hit h{};
                for (auto m : e.get_object()) {
                    std::string_view k = m.unescaped_key();
                    if (k == "x") h.x = m.value().get_double();
                    else if (k == "y") h.y = m.value().get_double();
                    else if (k == "tool") h.tool = static_cast<long>(m.value().get_int64());
                }
                hits.push_back(h);
            }
        }
    }
    std::FILE *out = std::fopen(argv[2], "wb");
    {
        floor_pass::writer w(out);
        w.header(s, hits.empty() ? 1 : s.station_of[hits[0].tool]);
        for (const hit &e : hits)
            w.hit(e.x, e.y, s.station_of[e.tool]);
        w.trailer();
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
