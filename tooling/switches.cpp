// The nibbling and laser switches that the host passes on when their state
// changes, and the laser parameter record. An active Q/U function has its
// say in both switches.
#include "host/host_abi.h"
#include "tooling/handlers.h"
#include "tooling/modes.h"

#include <cstring>

extern "C" {

void handle_la_parms(void *record)
{
    // Only bits 11 and 31 of the first word survive.
    unsigned int flags;
    std::memcpy(&flags, record, sizeof flags);
    flags &= (1u << 11) | (1u << 31);
    std::memcpy(record, &flags, sizeof flags);
    aaa_ps1[2] = 0;
}

void handle_hit_on(void) {}
void handle_ni_off(void) {}
void handle_hit_off(void) {}
void handle_laser_on(void) {}
void handle_laser_off(void) {}

void handle_ni_on(void)
{
    // Q/U nibbling opens with a G132 block of its own.
    if (special_state.qu_mode == 0) return;
    gen_nc_g(132);
    gen_nc_let(1, " I", special_state.qu_params.qu_v1);
    gen_nc_eob();
    gen_nc_n();
}

void handle_laser_enable(void)
{
    gen_nc_ni_off();
    gen_nc_hit_off();
}

void handle_laser_disable(void)
{
    // An active Q/U function keeps nibbling on across the laser switch.
    if (special_state.qu_mode == 0) gen_nc_ni_off();
}
}
