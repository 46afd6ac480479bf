// The X/Y words: absolute, or incremental from the position kept for them.
#include "host/host_abi.h"
#include "words/block.h"
#include "words/handlers.h"

extern "C" {

void handle_x_y(int, double x, double y)
{
    char text[SHORT_TEXT];
    // The difference is taken in millimetres, before any unit conversion.
    append_word(" X", gen_nc_d_o_u(c_nc_absolute != 0 ? x : x - c_nc_x, text));
    c_nc_x = x;
    append_word(" Y", gen_nc_d_o_u(c_nc_absolute != 0 ? y : y - c_nc_y, text));
    c_nc_y = y;
}
}
