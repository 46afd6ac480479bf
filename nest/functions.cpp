#include "nest/functions.h"

#include "machine/units.h"
#include "machine/variants.h"
#include "nest/checks.h"

#include <cstdlib>
#include <vector>

namespace vendra::nest {

namespace {

bool is_laser(const nest &n, int tool)
{
    const tool_def *t = n.find_tool(tool);
    return t && t->laser;
}

int station_of(const nest &n, int tool)
{
    const station_def *s = n.first_station(tool);
    return s ? s->station : 0;
}

double plain(double v)
{
    char text[400];
    machine::number_text(text, sizeof text, v, machine::PLAIN_DECIMALS);
    return std::strtod(text, nullptr);
}

const char *function_name(int i)
{
    static const char *const names[machine::FUNCTION_COUNT] = {"F", "R", "A", "B", "Q/U"};
    return i >= 0 && i < machine::FUNCTION_COUNT ? names[i] : "?";
}

}

machine::tool_options station_options(const nest &n, int station)
{
    machine::tool_options o;
    machine::start_tool_options(&o);
    for (const station_def &s : n.stations) {
        if (s.station != station || is_laser(n, s.tool)) continue;
        const char *text = s.descriptor.data();
        std::size_t length = s.descriptor.size();
        machine::add_record_options(text, length, &o);
        // Q, then U: each asks for the station's group search.
        for (char letter : {'Q', 'U'})
            if (machine::find_option(text, length, letter)) {
                group_search found = search_groups(n, station);
                if (found.found) {
                    const std::string &d = n.stations[found.record].descriptor;
                    machine::qu_group group = machine::qu_group();
                    machine::record_group(d.data(), d.size(), found.letter, &group);
                    o.qu_mode = found.letter == 'Q' ? 1 : 2;
                    o.qu_params = group;
                }
            }
    }
    return o;
}

station_asks::station_asks(const nest &n) : n_(n), special_(machine::has_special_functions(n.variant)) {}

const station_ask &station_asks::of(int station)
{
    auto found = asks_.find(station);
    if (found != asks_.end()) return found->second;
    machine::tool_options o = station_options(n_, station);
    station_ask a;
    a.qu_mode = o.qu_mode;
    a.group = o.qu_params;
    a.qu_form = special_ && o.qu_mode != 0;
    if (special_) a.functions = machine::station_functions(&o);
    return asks_.emplace(station, a).first->second;
}

element_keys::element_keys(const nest &n) : n_(n) {}

std::uint64_t element_keys::of(const element &e) const
{
    std::uint64_t list = 0;
    long long sub = e.list ? e.list->subroutine_number() : -1;
    if (e.list != &n_.body && sub >= 0 && static_cast<std::size_t>(sub) < n_.subroutines.size() &&
        &n_.subroutines[static_cast<std::size_t>(sub)].body == e.list)
        list = static_cast<std::uint64_t>(sub) + 1;
    return list << 32 | static_cast<std::uint64_t>(e.position);
}

text_switches::text_switches(const nest &n, station_asks &asks, const element_keys &keys) : asks_(asks), keys_(keys)
{
    if (!machine::has_special_functions(n.variant)) return;
    lists_.resize(1 + n.subroutines.size());
    machine::text_functions t{0, machine::no_functions()};
    auto write = [&](const element_list &list, std::vector<machine::function_switch> &switches) {
        switches.reserve(list.size());
        for (const element &e : list) {
            int s = station_of(n, e.tool);
            const station_ask &asked = asks.of(s);
            machine::text_element kind = machine::TEXT_NONE;
            switch (e.kind) {
            case op::hit: kind = machine::TEXT_PUNCH; break;
            case op::cut: kind = e.hits >= 1 ? machine::TEXT_PUNCH : machine::TEXT_NONE; break;
            case op::bolt_circle: kind = e.holes >= 1 ? machine::TEXT_PUNCH : machine::TEXT_NONE; break;
            case op::grid:
                if (e.count1 >= 1 && e.count2 >= 1)
                    kind = grid_refused(n, e) && static_cast<long long>(e.count1) * e.count2 > 1
                        ? machine::TEXT_PUNCH_BY_HITS
                        : machine::TEXT_PUNCH;
                break;
            case op::nibble_line:
            case op::nibble_circle:
            case op::nibble_arc: kind = asked.qu_mode != 0 ? machine::TEXT_QU_PATH : machine::TEXT_PUNCH; break;
            case op::reposition: kind = machine::TEXT_REPOSITION; break;
            case op::flip:
            case op::turn: kind = machine::TEXT_SHEET_CHANGE; break;
            case op::sub_call:
            case op::sub_repeat: kind = machine::TEXT_CALL; break;
            default: break;
            }
            machine::function_switch sw = machine::no_switch(s);
            machine::write_functions(&t, kind, s, &asked.functions, asked.qu_mode, &sw);
            switches.push_back(sw);
        }
    };
    write(n.body, lists_[0]);
    machine::function_switch closing = machine::no_switch(0);
    machine::functions_off(&t, &closing);
    for (std::size_t i = 0; i < n.subroutines.size(); ++i)
        write(n.subroutines[i].body, lists_[i + 1]);
}

void text_switches::apply(const element &e, machine::function_set &press)
{
    if (lists_.empty()) return;
    std::uint64_t key = keys_.of(e);
    std::size_t list = static_cast<std::size_t>(key >> 32), at = static_cast<std::size_t>(key & 0xffffffffu);
    if (list >= lists_.size() || at >= lists_[list].size()) return;
    const machine::function_switch &sw = lists_[list][at];
    if (sw.touched) machine::apply_functions(&press, &sw, &asks_.of(sw.station).functions);
}

bool punched_with(machine::function_set &press, bool is_path, const station_ask &asked, machine::function_set &wanted,
                  machine::function_set &got)
{
    wanted = asked.functions;
    machine::functions_as_read(&wanted);
    got = press;
    if (!is_path) {
        machine::hit_functions_of(&got);
        machine::hit_functions_of(&wanted);
    } else if (asked.qu_form) {
        // Its G132 starts the nibbling with the group's first number.
        press.qu_started = got.qu_started = true;
        press.qu_start_i = got.qu_start_i = plain(asked.group.qu_v1);
    } else {
        machine::hit_functions_of(&wanted);
    }
    return !machine::same_functions(&wanted, &got);
}

std::string functions_difference(const nest &n, const element &e, const machine::function_set &wanted,
                                 const machine::function_set &got)
{
    // "F and R on, A with other values, Q/U off"
    std::vector<std::string> on, other, off;
    for (int i = 0; i < machine::FUNCTION_COUNT; ++i) {
        bool w = (wanted.on >> i) & 1, g = (got.on >> i) & 1;
        if (w == g && machine::same_function(&wanted, &got, i)) continue;
        (w && g ? other : g ? on : off).push_back(function_name(i));
    }
    auto listed = [](const std::vector<std::string> &names, const char *state) {
        std::string t;
        for (std::size_t k = 0; k < names.size(); ++k)
            t += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
        return names.empty() ? t : t + state;
    };
    std::string what;
    for (const std::string &part : {listed(on, " on"), listed(other, " with other values"), listed(off, " off")})
        if (!part.empty()) what += (what.empty() ? "" : ", ") + part;
    return "punched with the special functions " + what + " where its station " +
        std::to_string(station_of(n, e.tool)) +
        " asks otherwise: the program switches them in the order of its text, while a subroutine runs "
        "with those that its call has on and leaves its own on after it";
}

}
