#pragma once

#include "cli/arguments.h"
#include "cli/console.h"

namespace tarvo::cli {

// `update --check`: prints the update server's version text on standard output; 0, or 1
// with the reason when there is no server or no answer (or an error status).
// `update`: the verified download replacing the window program "tarvo" in this program's
// folder, the progress on standard error; 0 only when the new program is in place.
int RunUpdate(const UpdateRequest& request, Console& console);

}  // namespace tarvo::cli
