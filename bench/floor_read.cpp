// The reading floor of vendra-view: what reading a program back costs at the
// least. Reads the file whole, splits each line into words, parses their
// numbers with std::from_chars, and counts the positioned blocks of each
// station with their box; prints one line per station. It knows no cycle, no
// check and no estimate: vendra-view's summary is measured against it.
#include "bench/floor_common.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct station {
    long hits = 0;
    double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
};

using floor_pass::read_all;

}

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    std::string text;
    if (!read_all(argv[1], text)) return 2;
    std::vector<station> stations(1000);
    long tool = 0;
    const char *p = text.data(), *end = p + text.size();
    while (p < end) {
        const char *eol = std::find(p, end, '\n');
        bool has_x = false, has_y = false;
        double x = 0, y = 0;
        for (const char *c = p; c < eol;) {
            char letter = *c;
            if (letter < 'A' || letter > 'Z') {
                ++c;
                continue;
            }
            double v = 0;
            auto r = std::from_chars(c + 1, eol, v);
            if (r.ec != std::errc()) {
                ++c;
                continue;
            }
            c = r.ptr;
            if (letter == 'X') {
                x = v;
                has_x = true;
            } else if (letter == 'Y') {
                y = v;
                has_y = true;
            } else if (letter == 'T' && v >= 0 && v < 1000) {
                tool = static_cast<long>(v);
            }
        }
        if (has_x && has_y) {
            station &s = stations[static_cast<std::size_t>(tool)];
            ++s.hits;
            s.min_x = std::min(s.min_x, x);
            s.max_x = std::max(s.max_x, x);
            s.min_y = std::min(s.min_y, y);
            s.max_y = std::max(s.max_y, y);
        }
        p = eol < end ? eol + 1 : end;
    }
    for (std::size_t t = 0; t < stations.size(); ++t) {
        const station &s = stations[t];
        if (s.hits) std::printf("T%zu: %ld blocks, X%g..%g Y%g..%g\n", t, s.hits, s.min_x, s.max_x, s.min_y, s.max_y);
    }
    return 0;
}
