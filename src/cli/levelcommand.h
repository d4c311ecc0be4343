#pragma once

#include "cli/console.h"
#include "services/services.h"

namespace tarvo::cli {

// `level PERCENT`: sets every volume of the services' mixer device (the default sink
// and every source, on all channels, each keeping its balance) to `percent` (0 to 100), as
// the window's level bar does. Returns 0 once the server took every volume; 1 with a
// message when there is no device, no line with a volume, or the server did not take them
// within a few seconds.
int RunLevel(int percent, Services& services, Console& console);

}  // namespace tarvo::cli
