// Writes a nest of N hits for the benchmark: two tools in runs of 100 hits,
// positions with up to two decimals, one element per line as people write them.
// Usage: bench_make_nest ELEMENTS FILE [--tools T] [--subroutines S] [--job]
//   --tools T        T tools in the library (every one in a subroutine call's
//                    reach), to load the tool lookups;
//   --subroutines S  S subroutines, each called once from the body;
//   --job            a nest shaped like a real job instead: variant 14030 with
//                    the default max_blocks, ten tools of every shape, and a
//                    part of hits, rows, bolt circles, grids, plain and Q/U
//                    nibbling and index angles repeated over the sheet.
#include "machine/variants.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void put_position(std::string &out, const char *key, long hundredths)
{
    char text[64];
    int n = std::snprintf(text, sizeof text, "\"%s\": %ld.%02ld", key, hundredths / 100, hundredths % 100);
    out.append(text, static_cast<std::size_t>(n));
}

// One part of the job, placed at (px, py) on the sheet: its elements appended
// to `out` (each preceded by a comma but the very first), counted in `made`,
// at most `left` of them.
void job_part(std::string &out, long px, long py, long left, long &made)
{
    static const char *const part[] = {
        R"({"op": "hit", "x": %X0, "y": %Y0, "tool": 201})",
        R"({"op": "hit", "x": %X30, "y": %Y0, "tool": 201})",
        R"({"op": "hit", "x": %X30, "y": %Y30, "tool": 203})",
        R"({"op": "cut", "x": %X5, "y": %Y10, "x2": %X45, "y2": %Y10, "tool": 202, "hits": 5, "pitch": 10})",
        R"({"op": "hit", "x": %X15, "y": %Y45, "tool": 202, "index": 1, "angle": 90})",
        R"({"op": "hit", "x": %X40, "y": %Y45, "tool": 207, "index": 1, "angle": 45})",
        R"({"op": "bolt_circle", "x": %X72, "y": %Y20, "x2": %X72, "y2": %Y20, "cx": %X60, "cy": %Y20, "radius": 12, "pitch_angle": 60, "holes": 6, "tool": 201})",
        R"({"op": "grid", "x": %X5, "y": %Y60, "dir1": 0, "dir2": 90, "count1": 4, "pitch1": 8, "count2": 3, "pitch2": 8, "tool": 204})",
        R"({"op": "nibble_line", "x": %X50, "y": %Y50, "x2": %X80, "y2": %Y50, "tool": 205, "s_value": 1.5})",
        R"({"op": "nibble_line", "x": %X80, "y": %Y50, "x2": %X80, "y2": %Y70, "tool": 205, "s_value": 1.5})",
        R"({"op": "nibble_arc", "x": %X80, "y": %Y70, "x2": %X50, "y2": %Y70, "cx": %X65, "cy": %Y70, "radius": 15, "direction": 1, "tool": 205, "s_value": 1.5})",
        R"({"op": "nibble_line", "x": %X50, "y": %Y70, "x2": %X50, "y2": %Y50, "tool": 205, "s_value": 1.5})",
        R"({"op": "nibble_line", "x": %X40, "y": %Y80, "x2": %X80, "y2": %Y80, "tool": 206, "s_value": 2})",
        R"({"op": "nibble_circle", "x": %X25, "y": %Y80, "cx": %X35, "cy": %Y80, "radius": 10, "direction": -1, "tool": 206, "s_value": 2})",
        R"({"op": "hit", "x": %X60, "y": %Y5, "tool": 208})",
        R"({"op": "hit", "x": %X70, "y": %Y5, "tool": 209})",
        R"({"op": "hit", "x": %X85, "y": %Y30, "tool": 210})",
        R"({"op": "hit", "x": %X85, "y": %Y10, "tool": 203, "index": 1, "angle": 30})",
    };
    for (const char *element : part) {
        if (made >= left) return;
        out += made ? ",\n    " : "\n    ";
        for (const char *c = element; *c; ++c) {
            if (*c == '%' && (c[1] == 'X' || c[1] == 'Y')) {
                long base = c[1] == 'X' ? px : py;
                char *end = nullptr;
                long offset = std::strtol(c + 2, &end, 10);
                out += std::to_string(base + offset);
                c = end - 1;
            } else {
                out += *c;
            }
        }
        ++made;
    }
}

void write_job(std::FILE *f, long elements)
{
    std::string out = "{\n  \"machine\": {\"variant\": " + std::to_string(vendra::machine::VARIANT_SPECIAL_FUNCTIONS) +
        ", \"units\": \"mm\", \"program_number\": 1401, \"clamp_check\": true,\n"
        "              \"table_size\": [2500, 1250], \"load_position_y\": 600, \"initial_feedrate\": 25},\n"
        "  \"sheet\": {\"name\": \"JOB\", \"material\": \"DC01\", \"size\": [2400, 1200], \"thickness\": 1.5,\n"
        "            \"clamps\": [300, 1500]},\n"
        "  \"tools\": [\n"
        "    {\"tool\": 201, \"shape\": 0, \"dims\": [6, 0]},\n"
        "    {\"tool\": 202, \"shape\": 2, \"dims\": [20, 5], \"g_value\": 90},\n"
        "    {\"tool\": 203, \"shape\": 1, \"dims\": [8, 8], \"g_value\": 0},\n"
        "    {\"tool\": 204, \"shape\": 0, \"dims\": [3, 0]},\n"
        "    {\"tool\": 205, \"shape\": 3, \"dims\": [5, 3], \"g_value\": 0},\n"
        "    {\"tool\": 206, \"shape\": 0, \"dims\": [4, 0]},\n"
        "    {\"tool\": 207, \"shape\": 8, \"dims\": [10, 4], \"g_value\": 45},\n"
        "    {\"tool\": 208, \"shape\": 5, \"dims\": [0, 0], \"special_ref\": 12},\n"
        "    {\"tool\": 209, \"shape\": 15, \"ref\": 7, \"dims\": [0, 0]},\n"
        "    {\"tool\": 210, \"shape\": 11, \"dims\": [4, 4]}\n"
        "  ],\n  \"stations\": [\n"
        "    {\"tool\": 201, \"station\": 1, \"h_length\": 30, \"descriptor\": \"F\"},\n"
        "    {\"tool\": 202, \"station\": 2, \"h_length\": 30, \"descriptor\": \"R2 I1.5\"},\n"
        "    {\"tool\": 203, \"station\": 3, \"h_length\": 32.5, \"descriptor\": \"A3 B2\"},\n"
        "    {\"tool\": 204, \"station\": 4, \"h_length\": 30, \"descriptor\": \"\"},\n"
        "    {\"tool\": 205, \"station\": 5, \"h_length\": 30, \"descriptor\": \"Q2.5,1.2,3,0,0,0\"},\n"
        "    {\"tool\": 206, \"station\": 6, \"h_length\": 29, \"descriptor\": \"round 4 FH1K3\"},\n"
        "    {\"tool\": 207, \"station\": 7, \"h_length\": 28, \"descriptor\": \"FLH1K2\"},\n"
        "    {\"tool\": 208, \"station\": 8, \"h_length\": 31, \"descriptor\": \"B2\"},\n"
        "    {\"tool\": 209, \"station\": 9, \"h_length\": 31, \"descriptor\": \"\"},\n"
        "    {\"tool\": 210, \"station\": 10, \"h_length\": 30, \"descriptor\": \"\"}\n"
        "  ],\n  \"turret\": [\n"
        "    {\"station\": 1, \"s\": 1}, {\"station\": 2, \"s\": 1, \"k2\": true}, {\"station\": 3, \"s\": 2, \"k2\": true},\n"
        "    {\"station\": 4, \"s\": 2}, {\"station\": 5, \"s\": 2}, {\"station\": 6, \"s\": 3},\n"
        "    {\"station\": 7, \"s\": 3, \"k2\": true}, {\"station\": 8, \"s\": 1}, {\"station\": 9, \"s\": 1},\n"
        "    {\"station\": 10, \"s\": 1}\n"
        "  ],\n  \"body\": [";
    // Parts on a 100 mm raster inside the sheet, clear of its edges and of
    // the clamps' side.
    long made = 0;
    for (long part = 0; made < elements; ++part) {
        long cell = part % (22 * 10);
        job_part(out, 20 + (cell % 22) * 105, 150 + (cell / 22) * 100, elements, made);
        if (out.size() > (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), f);
            out.clear();
        }
    }
    out += "\n  ]\n}\n";
    std::fwrite(out.data(), 1, out.size(), f);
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
    bool job = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--job") == 0) job = true;
        else if (i + 1 < argc && std::strcmp(argv[i], "--tools") == 0) extra_tools = std::atol(argv[++i]);
        else if (i + 1 < argc && std::strcmp(argv[i], "--subroutines") == 0) subroutines = std::atol(argv[++i]);
    }
    std::FILE *f = std::fopen(argv[2], "wb");
    if (!f) {
        std::perror(argv[2]);
        return 1;
    }
    if (job) {
        write_job(f, elements);
        return std::fclose(f) == 0 ? 0 : 1;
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
            std::to_string(extra_tools ? 1000 + s % extra_tools : 11) + ", \"sub\": " + std::to_string(s) + "}";
    }
    out += "\n  ]";
    if (subroutines) {
        out += ",\n  \"subroutines\": [";
        for (long s = 0; s < subroutines; ++s) {
            out += s ? ",\n    " : "\n    ";
            out +=
                "{\"id\": " + std::to_string(s) + ", \"body\": [{\"op\": \"hit\", \"x\": 1, \"y\": 2, \"tool\": 11}]}";
        }
        out += "\n  ]";
    }
    out += "\n}\n";
    std::fwrite(out.data(), 1, out.size(), f);
    return std::fclose(f) == 0 ? 0 : 1;
}
