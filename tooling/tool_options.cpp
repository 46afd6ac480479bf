// The options of a station: every record that matches the station number
// adds its letters (machine/descriptor.h reads them), and the station's Q/U
// group is searched for with the host's message for each malformed group.
#include "tooling/tool_options.h"

#include "host/host_abi.h"
#include "tooling/stations.h"
#include "words/block.h"

namespace machine = vendra::machine;

namespace {

// Message 1338; true when the answer asks to stop the search.
bool malformed_group_stops(void)
{
    char text[WORD_TEXT];
    const char *message = cmsg(1338);
    copy_text(text, sizeof text, message ? message : "");
    return pp_wait_for_key(2, text) > 0;
}

enum group_search { GROUP_FOUND, GROUP_NOT_FOUND, GROUP_SEARCH_STOPPED };

// The group search in one record: Q first, then U.
group_search scan_record_groups(const record_options &r, int *mode, qu_group *group)
{
    for (int i = 0; i < 2; ++i) {
        if (r.groups[i] == machine::GROUP_READ) {
            *mode = i + 1;
            *group = r.group_values[i];
            return GROUP_FOUND;
        }
        if (r.groups[i] == machine::GROUP_MALFORMED && malformed_group_stops()) return GROUP_SEARCH_STOPPED;
    }
    return GROUP_NOT_FOUND;
}

}

bool read_qu_params(int station, int *mode, qu_group *group)
{
    // 1. Outputs cleared; no table, no group.
    *mode = 0;
    *group = qu_group();
    // 2. Q before U within a record, earlier records first (none without a table).
    for (int i = next_matching_station(0, station); i >= 0; i = next_matching_station(i + 1, station)) {
        record_options scratch;
        group_search result = scan_record_groups(*station_options(i, &scratch), mode, group);
        if (result == GROUP_FOUND) return true;
        if (result == GROUP_SEARCH_STOPPED) return false;
    }
    return false;
}

void tool_qu_mode(int station, int *mode)
{
    *mode = 0;
    for (int i = next_matching_station(0, station); i >= 0; i = next_matching_station(i + 1, station)) {
        int found_mode = 0;
        qu_group group;
        if (read_qu_params(station, &found_mode, &group)) *mode = found_mode;
    }
}

// A group search for the options; mode and group change together only.
static void take_qu_group(int station, tool_options *o)
{
    int mode = 0;
    qu_group group;
    if (read_qu_params(station, &mode, &group)) {
        o->qu_mode = mode;
        o->qu_params = group;
    }
}

void read_tool_options(int station, tool_options *o)
{
    // 1. Starting values.
    machine::start_tool_options(o);

    // 2. Every matching record adds its letters; later values replace.
    for (int i = next_matching_station(0, station); i >= 0; i = next_matching_station(i + 1, station)) {
        record_options scratch;
        const record_options *r = station_options(i, &scratch);
        machine::add_record_options(*r, o);

        // Q, then U: each asks for the station's group search.
        if (r->groups[0] != machine::GROUP_ABSENT) take_qu_group(station, o);
        if (r->groups[1] != machine::GROUP_ABSENT) take_qu_group(station, o);
    }
}
