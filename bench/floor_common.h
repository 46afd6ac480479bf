// The one-pass floor: what writing the benchmark nest's program costs at the
// least. It knows only what the benchmark nests hold (hits of two tools on the
// plain variant), parses once and writes the program's bytes once.
#ifndef VENDRA_BENCH_FLOOR_COMMON_H
#define VENDRA_BENCH_FLOOR_COMMON_H

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace floor_pass {

struct settings {
    long program_number = 0;
    double load_position_y = 0, initial_feedrate = 0;
    std::unordered_map<long, long> station_of;   // tool -> station
};

// Whole file, as the host reads it.
inline bool read_all(const char *path, std::string &text)
{
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    std::fclose(f);
    return true;
}

// Bytes gathered and written in large pieces, numbers formatted in place.
class buffer {
public:
    explicit buffer(std::FILE *out) : out_(out) {}
    ~buffer() { flush(); }
    buffer(const buffer &) = delete;
    buffer &operator=(const buffer &) = delete;

    void put(std::string_view text)
    {
        room(text.size());
        std::memcpy(buffer_ + used_, text.data(), text.size());
        used_ += text.size();
    }
    void put_int(long v)
    {
        room(24);
        used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, buffer_ + used_ + 24, v).ptr - buffer_);
    }
    // Two decimals, trailing zeros and point trimmed, no "-0".
    void put_length(double v)
    {
        room(400);
        char *start = buffer_ + used_;
        char *end = std::to_chars(start, start + 400, v, std::chars_format::fixed, 2).ptr;
        while (end[-1] == '0')
            --end;
        if (end[-1] == '.') --end;
        if (end - start == 2 && start[0] == '-' && start[1] == '0') {
            start[0] = '0';
            end = start + 1;
        }
        used_ = static_cast<std::size_t>(end - buffer_);
    }

private:
    void flush()
    {
        std::fwrite(buffer_, 1, used_, out_);
        used_ = 0;
    }
    void room(std::size_t n)
    {
        if (used_ + n > sizeof buffer_) flush();
    }

    std::FILE *out_;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

class writer {
public:
    explicit writer(std::FILE *out) : out_(out) {}

    void header(const settings &s, long first_station)
    {
        out_.put("O");
        out_.put_int(s.program_number);
        out_.put("\r\nN1 G05 Y");
        out_.put_length(s.load_position_y);
        out_.put(" T");
        out_.put_int(first_station);
        out_.put(" F");
        out_.put_length(s.initial_feedrate);
        out_.put(" M0 C0\r\nN2 G00\r\n");
        block_ = 3;
        feed_ = s.initial_feedrate;
    }

    void hit(double x, double y, long station)
    {
        out_.put("N");
        out_.put_int(block_++);
        out_.put(" G02 X");
        out_.put_length(x);
        out_.put(" Y");
        out_.put_length(y);
        out_.put(" T");
        out_.put_int(station);
        out_.put(" F");
        out_.put_length(feed_);
        out_.put("\r\n");
    }

    void trailer() { out_.put("%\r\n"); }

private:
    buffer out_;
    long block_ = 1;
    double feed_ = 0;
};

// What the SAX floors keep of the nest, whatever parser sends the events: the
// settings, each station's tool and the body's hits.
struct events {
    struct hit {
        double x, y;
        long tool;
    };

    settings s;
    std::vector<hit> hits;
    int depth = 0;
    std::string section, name;   // the object at depth 1, the member below it
    long station_tool = 0, station = 0;
    hit current{};

    void on_number(double v)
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
    }
    void on_key(const char *text, std::size_t length) { (depth == 1 ? section : name).assign(text, length); }
    void on_open() { ++depth; }
    void on_close_object()
    {
        if (section == "stations" && depth == 3) s.station_of.emplace(station_tool, station);
        if (section == "body" && depth == 3) hits.push_back(current);
        --depth;
    }
    void on_close_array() { --depth; }

    // The program into `path`: the floor's exit status.
    int write_program(const char *path)
    {
        std::FILE *out = std::fopen(path, "wb");
        if (!out) return 1;
        {
            writer w(out);
            w.header(s, hits.empty() ? 1 : s.station_of[hits[0].tool]);
            for (const hit &e : hits)
                w.hit(e.x, e.y, s.station_of[e.tool]);
            w.trailer();
        }
        return std::fclose(out) == 0 ? 0 : 1;
    }
};

// A SAX floor's run: FLOOR NEST.json PROGRAM.nc, the nest parsed by `parse`
// into a Handler (an events), its program written; 2 where it cannot be read.
template <class Handler, class Parse> int run(int argc, char **argv, Parse parse)
{
    std::string text;
    if (argc != 3 || !read_all(argv[1], text)) return 2;
    Handler h;
    if (!parse(text, h)) return 2;
    return h.write_program(argv[2]);
}

}

#endif
