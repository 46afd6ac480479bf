// The plug-in's one export: the handler of each host slot stored into it.
#include "cycles/handlers.h"
#include "host/host_abi.h"
#include "host/slots.h"
#include "program/handlers.h"
#include "sheet/handlers.h"
#include "tooling/handlers.h"
#include "tooling/stations.h"
#include "words/handlers.h"

#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    // The plug-in keeps no per-thread state, so thread notifications are noise.
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
    return TRUE;
}
#endif

extern "C" VENDRA_EXPORT void post_dll_set_pp_vars(void)
{
#define VENDRA_STORE_SLOT(name) pp_##name = handle_##name;
    VENDRA_SLOTS(VENDRA_STORE_SLOT)
#undef VENDRA_STORE_SLOT
    // A host that installs the plug-in (again) may have other tables.
    forget_station_table();
}
