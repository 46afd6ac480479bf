// The page's scene as its script reads it: the JSON in the page, its
// columns of differences summed and its runs of values spread out.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

inline std::string inflated(const std::string &b64);

// The scene, read back when it stands deflated.
inline nlohmann::json page_scene(const std::string &html)
{
    const std::string open = "<script id=\"vendra-scene\" type=\"application/json\">";
    auto a = html.find(open);
    EXPECT_NE(a, std::string::npos);
    a += open.size();
    auto b = html.find("</script>", a);
    EXPECT_NE(b, std::string::npos);
    nlohmann::json scene = nlohmann::json::parse(html.substr(a, b - a));
    if (scene.is_object() && scene.contains("deflated")) return nlohmann::json::parse(inflated(scene["deflated"]));
    return scene;
}

// A long text's base64 of raw deflate, read back.
inline std::string inflated(const std::string &b64)
{
    std::string bytes;
    unsigned v = 0;
    int bits = 0;
    for (char c : b64) {
        const char *digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char *at = c ? std::strchr(digits, c) : nullptr;
        if (!at) continue;
        v = (v << 6) | static_cast<unsigned>(at - digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((v >> bits) & 0xff);
        }
    }
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    std::string out;
    char buf[1 << 16];
    z.next_in = reinterpret_cast<Bytef *>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    }
    inflateEnd(&z);
    EXPECT_EQ(status, Z_STREAM_END);
    return out;
}

// The program's lines, from the page's text element.
inline std::vector<std::string> page_lines(const std::string &html)
{
    std::vector<std::string> out;
    if (page_scene(html)["line_count"] == 0) return out;
    const std::string open = "<script id=\"vendra-text\" type=\"application/json\">";
    auto a = html.find(open);
    EXPECT_NE(a, std::string::npos);
    a += open.size();
    nlohmann::json data = nlohmann::json::parse(html.substr(a, html.find("</script>", a) - a));
    std::string text = data.is_string() ? data.get<std::string>() : inflated(data["deflated"]);
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; from = at + 1, at = text.find('\n', from))
        out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}

// A column of differences of whole quanta, as values.
inline std::vector<double> page_sums(const nlohmann::json &column, double quantum = 1)
{
    std::vector<double> out;
    long long v = 0;
    for (const auto &d : column) {
        v += d.get<long long>();
        out.push_back(static_cast<double>(v) / quantum);
    }
    return out;
}

// Differences that come as pairs of the difference and its count.
inline std::vector<double> page_delta_runs(const nlohmann::json &column, double quantum = 1)
{
    std::vector<double> out;
    long long v = 0;
    for (std::size_t i = 0; i + 1 < column.size(); i += 2)
        for (long long c = 0; c < column[i + 1].get<long long>(); ++c) {
            v += column[i].get<long long>();
            out.push_back(static_cast<double>(v) / quantum);
        }
    return out;
}

// Pairs of a value and how many times it comes, spread out.
inline std::vector<long long> page_runs(const nlohmann::json &column)
{
    std::vector<long long> out;
    for (std::size_t i = 0; i + 1 < column.size(); i += 2)
        out.insert(out.end(), column[i + 1].get<std::size_t>(), column[i].get<long long>());
    return out;
}

// The pieces of the paths' outlines in order, each [radius, x, y, ...]: a
// piece's corners are differences from where the two pieces before it lead
// when they have as many, else from the piece before's, else from its own
// corner before.
inline std::vector<std::vector<double>> page_pieces(const nlohmann::json &paths)
{
    std::vector<long long> corners = page_runs(paths["corners"]);
    std::vector<double> radius = page_sums(paths["radius"], 1000);
    std::vector<std::vector<double>> out;
    std::vector<long long> before, earlier;
    std::size_t at = 0;
    for (std::size_t p = 0; p < corners.size(); ++p) {
        std::size_t m = static_cast<std::size_t>(2 * corners[p]);
        std::vector<long long> q(m);
        const bool one = before.size() == m, two = one && earlier.size() == m;
        for (std::size_t k = 0; k < m; ++k)
            q[k] = paths["xy"][at++].get<long long>() +
                (two          ? 2 * before[k] - earlier[k]
                     : one    ? before[k]
                     : k >= 2 ? q[k - 2]
                              : 0);
        std::vector<double> piece{radius[p]};
        for (long long v : q)
            piece.push_back(static_cast<double>(v) / 1000);
        out.push_back(piece);
        earlier = before;
        before = q;
    }
    return out;
}
