// The floor with nlohmann-json's SAX interface.
#include "bench/floor_common.h"

#include <nlohmann/json.hpp>

namespace {

struct handler : nlohmann::json_sax<nlohmann::json>, floor_pass::events {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t v) override { return number(static_cast<double>(v)); }
    bool number_unsigned(number_unsigned_t v) override { return number(static_cast<double>(v)); }
    bool number_float(number_float_t v, const string_t &) override { return number(v); }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool key(string_t &k) override
    {
        on_key(k.data(), k.size());
        return true;
    }
    bool start_object(std::size_t) override
    {
        on_open();
        return true;
    }
    bool end_object() override
    {
        on_close_object();
        return true;
    }
    bool start_array(std::size_t) override
    {
        on_open();
        return true;
    }
    bool end_array() override
    {
        on_close_array();
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    bool number(double v)
    {
        on_number(v);
        return true;
    }
};

}

int main(int argc, char **argv)
{
    return floor_pass::run<handler>(
        argc, argv, [](const std::string &text, handler &h) { return nlohmann::json::sax_parse(text, &h); });
}
