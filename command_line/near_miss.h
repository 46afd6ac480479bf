// The option that a mistyped one most likely meant, for "did you mean": the
// nearest of the command's own options by the edits that typing makes (a
// letter wrong, missing, extra, or two swapped), counted without the dashes,
// so that "-strict" finds "--strict". CLI11 itself suggests nothing.
#ifndef VENDRA_COMMAND_LINE_NEAR_MISS_H
#define VENDRA_COMMAND_LINE_NEAR_MISS_H

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace vendra::command_line {

// Edits from a to b, a swap of two neighbours one edit (optimal string
// alignment).
inline std::size_t typing_distance(const std::string &a, const std::string &b)
{
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// "--strict" for "--stirct", "--strict" for "-strict"; "" when no option of
// `app` is near enough to be meant (a short name is near only when equal).
inline std::string nearest_option(const CLI::App &app, const std::string &given)
{
    std::string name = given.substr(0, given.find('='));
    name.erase(0, name.find_first_not_of('-'));
    // Past a few letters a mistyped name is no option's.
    if (name.empty() || name.size() > 64) return "";
    std::size_t most = name.size() >= 5 ? 2 : name.size() >= 3 ? 1 : 0;
    std::string best;
    std::size_t best_distance = most + 1;
    for (const CLI::Option *o : app.get_options()) {
        for (const std::string &l : o->get_lnames()) {
            std::size_t d = typing_distance(name, l);
            if (d < best_distance) {
                best_distance = d;
                best = "--" + l;
            }
        }
        for (const std::string &s : o->get_snames())
            if (s == name && best_distance > 0) {
                best_distance = 0;
                best = "-" + s;
            }
    }
    return best == given.substr(0, given.find('=')) ? "" : best;
}

}

#endif
