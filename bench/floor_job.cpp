// The one-pass floor of the job-shaped nests: simdjson's on-demand parser
// reads every member of every element once and writes one block per element
// with each of its numbers, formatted and trimmed as the program's are. It
// writes no program the press would run (rows, grids and nibbling stay one
// block each): it is what reading such a nest and writing its words costs at
// the least, not a second post-processor.
#include "bench/floor_common.h"
#include "bench/floor_ondemand.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

using out_buffer = floor_pass::buffer;

// One element's block: "N<n> G<op's first letter> K<value> ..." for each member.
bool element(simdjson::ondemand::object e, out_buffer &w, long &block)
{
    w.put("N");
    w.put_int(block++);
    for (auto m : e) {
        std::string_view k;
        if (m.unescaped_key().get(k)) return false;
        w.put(" ");
        w.put(k.substr(0, 1));
        simdjson::ondemand::value v = m.value();
        simdjson::ondemand::json_type t;
        if (v.type().get(t)) return false;
        if (t == simdjson::ondemand::json_type::number) {
            double d;
            if (v.get_double().get(d)) return false;
            w.put_length(d);
        } else if (t == simdjson::ondemand::json_type::string) {
            std::string_view s;
            if (v.get_string().get(s)) return false;
            w.put(s.substr(0, 2));
        } else if (t == simdjson::ondemand::json_type::boolean) {
            bool b;
            if (v.get_bool().get(b)) return false;
            w.put(b ? "1" : "0");
        }
    }
    w.put("\r\n");
    return true;
}

}

int main(int argc, char **argv)
{
    using namespace simdjson;
    floor_pass::ondemand_nest nest;
    if (argc != 3 || !nest.open(argv[1])) return 2;
    std::FILE *out = std::fopen(argv[2], "wb");
    if (!out) return 2;
    long block = 1;
    {
        out_buffer w(out);
        for (auto field : nest.top) {
            std::string_view section;
            if (field.unescaped_key().get(section)) return 2;
            ondemand::value v = field.value();
            if (section == "body") {
                for (auto e : v.get_array())
                    if (!element(e.get_object(), w, block)) return 2;
            } else if (section == "subroutines") {
                for (auto sub : v.get_array())
                    for (auto m : sub.get_object()) {
                        std::string_view k = m.unescaped_key();
                        if (k == "body") {
                            for (auto e : m.value().get_array())
                                if (!element(e.get_object(), w, block)) return 2;
                        } else {
                            w.put("O");
                            w.put_int(m.value().get_int64());
                            w.put("\r\n");
                        }
                    }
            } else if (section == "tools" || section == "stations" || section == "turret") {
                for (auto e : v.get_array())
                    if (!element(e.get_object(), w, block)) return 2;
            } else {
                // The machine and sheet sections: each member's first bytes.
                ondemand::object o;
                if (v.get_object().get(o)) return 2;
                for (auto m : o) {
                    std::string_view raw = m.value().raw_json_token();
                    w.put(raw.substr(0, 8));
                    w.put("\r\n");
                }
            }
        }
        w.put("%\r\n");
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
