// The host's table sizes now live with the rest of the interface; this name
// stays only until the nest reader includes host/host_variables.h itself.
#include "host/host_variables.h"
