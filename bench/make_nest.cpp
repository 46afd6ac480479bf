// Writes a nest of N hits for the benchmark: two tools in runs of 100 hits,
// positions with up to two decimals, one element per line as people write them.
// Usage: bench_make_nest ELEMENTS FILE [--tools T] [--subroutines S]
//   --tools T        T tools in the library (every one in a subroutine call's
//                    reach), to load the tool lookups;
//   --subroutines S  S subroutines, each called once from the body.
#include "machine/variants.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void put_position(std::string &out, const char *key, long hundredths)
{
    char text[64];
    int n = std::snprintf(text, sizeof text, "\"%s\": %ld.%02ld", key, hundredths / 100,
                          hundredths % 100);
    out.append(text, static_cast<std::size_t>(n));
}

}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_make_nest ELEMENTS FILE [--tools T] [--subroutines S]\n");
        return 2;
    }
    long elements = std::atol(argv[1]);
    long extra_tools = 0, subroutines = 0;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--tools") == 0)
            extra_tools = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--subroutines") == 0)
            subroutines = std::atol(argv[i + 1]);
    }
    std::FILE *f = std::fopen(argv[2], "wb");
    if (!f) {
        std::perror(argv[2]);
        return 1;
    }
    std::string out;
    out += "{\n  \"machine\": {\"variant\": " + std::to_string(vendra::machine::VARIANT_AXIS_GRIDS) +
           ", \"program_number\": 7, \"max_blocks\": 2147483647,\n"
           "              \"table_size\": [2500, 1250],\n"
           "              \"load_position_y\": 600, \"initial_feedrate\": 25},\n"
           "  \"sheet\": {\"name\": \"BENCH\", \"material\": \"DC01\", \"size\": [2000, 1000], \"thickness\": 1},\n"
           "  \"tools\": [\n    {\"tool\": 11, \"shape\": 0, \"dims\": [5, 0]},\n"
           "    {\"tool\": 12, \"shape\": 1, \"dims\": [8, 8]}";
    for (long t = 0; t < extra_tools; ++t)
        out += ",\n    {\"tool\": " + std::to_string(1000 + t) + ", \"shape\": 0, \"dims\": [3, 0]}";
    out += "\n  ],\n  \"stations\": [\n    {\"tool\": 11, \"station\": 4, \"h_length\": 205, \"descriptor\": \"\"},\n"
           "    {\"tool\": 12, \"station\": 9, \"h_length\": 205, \"descriptor\": \"\"}\n  ],\n"
           "  \"body\": [";
    unsigned long seed = 12345;
    for (long i = 0; i < elements; ++i) {
        seed = seed * 6364136223846793005UL + 1442695040888963407UL;
        long x = static_cast<long>((seed >> 20) % 200000);
        long y = static_cast<long>((seed >> 40) % 100000);
        out += i ? ",\n    {\"op\": \"hit\", " : "\n    {\"op\": \"hit\", ";
        put_position(out, "x", x);
        out += ", ";
        put_position(out, "y", y);
        out += (i / 100) % 2 ? ", \"tool\": 12}" : ", \"tool\": 11}";
        if (out.size() > (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), f);
            out.clear();
        }
    }
    for (long s = 0; s < subroutines; ++s) {
        out += elements || s ? ",\n    " : "\n    ";
        out += "{\"op\": \"sub_call\", \"x\": 10, \"y\": 10, \"tool\": " +
               std::to_string(extra_tools ? 1000 + s % extra_tools : 11) +
               ", \"sub\": " + std::to_string(s) + "}";
    }
    out += "\n  ]";
    if (subroutines) {
        out += ",\n  \"subroutines\": [";
        for (long s = 0; s < subroutines; ++s) {
            out += s ? ",\n    " : "\n    ";
            out += "{\"id\": " + std::to_string(s) +
                   ", \"body\": [{\"op\": \"hit\", \"x\": 1, \"y\": 2, \"tool\": 11}]}";
        }
        out += "\n  ]";
    }
    out += "\n}\n";
    std::fwrite(out.data(), 1, out.size(), f);
    return std::fclose(f) == 0 ? 0 : 1;
}
