#include "readback/program_checks.h"

#include "machine/variants.h"
#include "nest/checks.h"

namespace vendra::readback {

reader::limits limits_of(const nest::nest &n)
{
    reader::limits lim;
    if (n.size[0] != 0 || n.size[1] != 0) {
        lim.has_sheet = true;
        lim.sheet[0] = n.size[0];
        lim.sheet[1] = n.size[1];
    }
    if (n.table_size[0] != 0 || n.table_size[1] != 0) {
        lim.has_table = true;
        lim.table[0] = n.table_size[0];
        lim.table[1] = n.table_size[1];
    }
    lim.has_clamps = true;
    lim.clamps = n.clamps;
    lim.has_clamp_zone = n.has_clamp_zone;
    lim.clamp_zone[0] = n.clamp_zone[0];
    lim.clamp_zone[1] = n.clamp_zone[1];
    return lim;
}

reader::options reader_options_of(const nest::nest &n)
{
    reader::options o;
    o.unit = n.units == 1 ? reader::units::inch : reader::units::mm;
    o.expect_end = machine::ends_main_program(n.variant, n.rewind);
    o.no_calls = n.subroutines.empty();
    return o;
}

program_checks::program_checks(const nest::nest &n)
    : checks_(limits_of(n), nest::MAX_WARNING_LINES), reader_(checks_, reader_options_of(n))
{
}

void program_checks::feed(const char *data, std::size_t size)
{
    reader_.feed(std::string_view(data, size));
}

std::vector<std::string> program_checks::finish(const std::string &program)
{
    std::vector<std::string> lines;
    if (!reader_.finish()) {
        lines.push_back("warning: " + reader::describe(program, reader_.failure()) +
                        " (the program does not read back as a program of the press)");
        return lines;
    }
    for (const reader::finding &f : checks_.findings())
        lines.push_back(reader::warning_line(program, f));
    for (reader::finding_kind k : {reader::finding_kind::outside_sheet, reader::finding_kind::outside_table,
                               reader::finding_kind::clamp_zone, reader::finding_kind::unknown_tool})
        if (checks_.more(k) > 0)
            lines.push_back("warning: " + program + ": and " + std::to_string(checks_.more(k)) +
                            " more of the kind " + reader::finding_name(k));
    return lines;
}

}
