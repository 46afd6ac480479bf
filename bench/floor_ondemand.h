// A nest opened with simdjson's on-demand parser, for the floors that read
// it so.
#ifndef VENDRA_BENCH_FLOOR_ONDEMAND_H
#define VENDRA_BENCH_FLOOR_ONDEMAND_H

#include <simdjson.h>

namespace floor_pass {

struct ondemand_nest {
    simdjson::padded_string text;
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc;
    simdjson::ondemand::object top;

    // False where the file cannot be read or holds no object.
    bool open(const char *path)
    {
        return !simdjson::padded_string::load(path).get(text) && !parser.iterate(text).get(doc) &&
            !doc.get_object().get(top);
    }
};

}

#endif
