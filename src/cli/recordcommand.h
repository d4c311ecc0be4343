#pragma once

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/interrupts.h"
#include "services/services.h"

namespace tarvo::cli {

// `record`: the window's recording session (Session over CaptureEngine and the services' MCI
// service) driven by a 200 ms timer, as the main window drives it. On demand it records at once and
// stops after the requested length or at an interruption; with programmed times the session's timer
// step starts and stops it, saving automatically with --auto-save. The recording is then saved to
// OUT or under the generated name, in the format the name's extension asks for; when that fails it
// goes under the generated name, in the same format, to the automatic-save folder or the home
// folder instead (SaveWithFallbacks), and when no place takes it, it stays in the spool folder for
// 'tarvo-cli recover', so it is never lost. Returns the exit status: 0 saved as asked, 1 a failure
// (shown on standard error). Needs a QCoreApplication.
int RunRecord(const RecordRequest& request, Services& services, Console& console,
              const Interrupts& interrupts);

}  // namespace tarvo::cli
