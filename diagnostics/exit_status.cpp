#include "diagnostics/exit_status.h"

namespace vendra::diagnostics {

std::string exit_status_help(command c)
{
    std::string text = "Exit status:\n";
    for (const status_row &row : STATUSES) {
        const char *meaning = c == command::post ? row.post : row.view;
        if (!meaning) continue;
        text += "  " + std::to_string(static_cast<int>(row.status)) + "  " + meaning + "\n";
    }
    return text;
}

}
