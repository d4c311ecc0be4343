#pragma once

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/interrupts.h"
#include "services/services.h"

namespace tarvo::cli {

// The progress line of an encoding: "Encoder Progress : [#####     ] 33.3 %  1/3
// [Position/Length]", the bar `barColumns` wide (no bar when it is below 3), percent and
// position/length in the encoder dialog's texts.
std::string ProgressLine(std::int64_t positionBytes, std::int64_t lengthBytes, int barColumns);

// `encode`: the encoder dialog's form with the format's defaults and the command line's
// choices, and the encoding engine (over the services' encoding library) run to its end. The
// progress goes to standard error; an interruption cancels the encoding (nothing is written).
// Returns the exit status: 0 encoded, 1 a failure or an interruption, said in one line on standard
// error (EncodeFailureLine). Needs a QCoreApplication.
int RunEncode(const EncodeRequest& request, Services& services, Console& console,
              const Interrupts& interrupts);

}  // namespace tarvo::cli
