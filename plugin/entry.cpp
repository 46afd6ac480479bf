// The entry point, the slot table and the handlers too small for a module.
#include "host/host_abi.h"
#include "plugin/handlers.h"
#include "plugin/slots.h"
#include "tooling/modes.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    // The plug-in keeps no per-thread state, so thread notifications are noise.
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(module);
    return TRUE;
}
#endif

extern "C" VENDRA_EXPORT void post_dll_set_pp_vars(void)
{
#define VENDRA_STORE_SLOT(slot, handler) slot = handler;
    VENDRA_SLOT_TABLE(VENDRA_STORE_SLOT)
#undef VENDRA_STORE_SLOT
}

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

void handle_laser_enable(void)
{
    gen_nc_ni_off();
    gen_nc_hit_off();
}

void handle_laser_disable(void)
{
    // An active Q/U function keeps nibbling on across the laser switch.
    if (special_state.qu_mode == 0)
        gen_nc_ni_off();
}

int handle_laser_line(void) { return 0; }
int handle_laser_arc(void) { return 0; }
int handle_laser_tech_table(void) { return 0; }
int handle_sheet_trap_door(void) { return 0; }
int handle_sheet_tab_break(void) { return 0; }
int handle_sheet_dwell(void) { return 0; }

int handle_main_questions(void)
{
    pp_auto_processing_status();
    return 0;
}

int handle_sub_begin(void)
{
    c_nc_absolute = 0;
    return 0;
}

int handle_sub_end(void)
{
    c_nc_absolute = 1;
    return 0;
}

}
