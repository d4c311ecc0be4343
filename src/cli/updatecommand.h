#pragma once

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/interrupts.h"
#include "services/services.h"

namespace tarvo::cli {

// Every failure is one line on standard error, "tarvo-cli: " first, saying what failed and
// what to do.
// `update --check`: prints the update server's version text on standard output, at most
// kVersionTextLimit bytes of it as PrintableText; 0, or 1 with the reason when there is no
// server or no answer (or an error status).
// `update`: the verified download replacing the window program "tarvo" in this program's
// folder, the progress on standard error; 0 only when the new program is in place.
// SIGINT, SIGTERM or SIGHUP (counted by `interrupts`) stop either at once, the program
// unchanged and nothing left beside it: 128 + the signal's number.
int RunUpdate(const UpdateRequest& request, Services& services, Console& console,
              const Interrupts& interrupts);

}  // namespace tarvo::cli
