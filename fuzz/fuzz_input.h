// Reads a fuzzer's bytes front to back as the values a host could hand the
// plug-in. Once the bytes run out every read gives 0, so any input is a
// complete script.
#ifndef VENDRA_FUZZ_FUZZ_INPUT_H
#define VENDRA_FUZZ_FUZZ_INPUT_H

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace fuzz {

class input {
public:
    input(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    size_t position() const { return pos_; }
    void seek(size_t pos) { pos_ = pos < size_ ? pos : size_; }

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    // Copies up to n bytes; the rest of out stays as it was.
    size_t bytes(void *out, size_t n)
    {
        size_t take = n < size_ - pos_ ? n : size_ - pos_;
        if (pos_ >= size_) take = 0;
        std::memcpy(out, data_ + pos_, take);
        pos_ += take;
        return take;
    }

    uint32_t raw32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }

    uint64_t raw64()
    {
        uint64_t v = raw32();
        return v | static_cast<uint64_t>(raw32()) << 32;
    }

    // Small values most of the time, the extremes often enough.
    int integer()
    {
        uint8_t kind = byte();
        switch (kind % 8) {
        case 0: return static_cast<int8_t>(byte());
        case 1: return byte();
        case 2: return std::numeric_limits<int>::max() - (byte() % 3);
        case 3: return std::numeric_limits<int>::min() + (byte() % 3);
        case 4: return static_cast<int32_t>(raw32());
        case 5: return static_cast<int16_t>(raw32());
        default: return kind / 8;   // 0 to 31
        }
    }

    // Every kind of double a careless host could pass: NaN, infinities,
    // huge, tiny and subnormal values, negative zero, plain lengths.
    double real()
    {
        uint8_t kind = byte();
        switch (kind % 16) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -std::numeric_limits<double>::infinity();
        case 3: return DBL_MAX;
        case 4: return -DBL_MAX;
        case 5: return DBL_MIN;
        case 6: return std::numeric_limits<double>::denorm_min();
        case 7: return -0.0;
        case 8: {
            uint64_t bits = raw64();
            double v;
            std::memcpy(&v, &bits, 8);
            return v;
        }
        case 9: return static_cast<double>(static_cast<int32_t>(raw32()));
        case 10: return std::ldexp(1.0, static_cast<int8_t>(byte()) * 8);
        default: return static_cast<int16_t>(raw32() & 0xffff) / 16.0;
        }
    }

    // Up to max_length bytes of any value, NULs included.
    std::string text(size_t max_length)
    {
        size_t n = byte();
        if (n == 255) n = (static_cast<size_t>(byte()) << 8) | byte();
        if (n > max_length) n = max_length;
        std::string s(n, '\0');
        s.resize(bytes(&s[0], n));
        return s;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

}

#endif
