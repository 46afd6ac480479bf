// Placeholder until the program driver lands.
#include "plugin/handlers.h"

extern "C" int handle_main(void) { return 0; }
