// The floor with simdjson's on-demand parser.
#include "bench/floor_common.h"
#include "bench/floor_ondemand.h"

#include <vector>

int main(int argc, char **argv)
{
    floor_pass::ondemand_nest nest;
    if (argc != 3 || !nest.open(argv[1])) return 2;
    floor_pass::events floor;
    floor_pass::settings &s = floor.s;
    for (auto field : nest.top) {
        std::string_view section;
        if (field.unescaped_key().get(section)) return 2;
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
                floor_pass::events::hit h{};
                for (auto m : e.get_object()) {
                    std::string_view k = m.unescaped_key();
                    if (k == "x") h.x = m.value().get_double();
                    else if (k == "y") h.y = m.value().get_double();
                    else if (k == "tool") h.tool = static_cast<long>(m.value().get_int64());
                }
                floor.hits.push_back(h);
            }
        }
    }
    return floor.write_program(argv[2]);
}
