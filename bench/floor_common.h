// The one-pass floor: what writing the benchmark nest's program costs at the
// least. It knows only what the benchmark nests hold (hits of two tools on the
// plain variant), parses once and writes the program's bytes once.
#ifndef VENDRA_BENCH_FLOOR_COMMON_H
#define VENDRA_BENCH_FLOOR_COMMON_H

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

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
    if (!f)
        return false;
    char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    std::fclose(f);
    return true;
}

class writer {
public:
    explicit writer(std::FILE *out) : out_(out) {}
    ~writer() { flush(); }

    void header(const settings &s, long first_station)
    {
        put("O");
        put_int(s.program_number);
        put("\r\nN1 G05 Y");
        put_length(s.load_position_y);
        put(" T");
        put_int(first_station);
        put(" F");
        put_length(s.initial_feedrate);
        put(" M0 C0\r\nN2 G00\r\n");
        block_ = 3;
        feed_ = s.initial_feedrate;
    }

    void hit(double x, double y, long station)
    {
        put("N");
        put_int(block_++);
        put(" G02 X");
        put_length(x);
        put(" Y");
        put_length(y);
        put(" T");
        put_int(station);
        put(" F");
        put_length(feed_);
        put("\r\n");
    }

    void trailer() { put("%\r\n"); }

private:
    void flush()
    {
        std::fwrite(buffer_, 1, used_, out_);
        used_ = 0;
    }
    void room(std::size_t n)
    {
        if (used_ + n > sizeof buffer_)
            flush();
    }
    void put(const char *text)
    {
        std::size_t n = std::strlen(text);
        room(n);
        std::memcpy(buffer_ + used_, text, n);
        used_ += n;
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
        if (end[-1] == '.')
            --end;
        if (end - start == 2 && start[0] == '-' && start[1] == '0') {
            start[0] = '0';
            end = start + 1;
        }
        used_ = static_cast<std::size_t>(end - buffer_);
    }

    std::FILE *out_;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
    long block_ = 1;
    double feed_ = 0;
};

}

#endif
