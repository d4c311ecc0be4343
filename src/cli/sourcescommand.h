#pragma once

#include <string>
#include <vector>

#include "cli/console.h"
#include "platform/pulse/pulsesources.h"

namespace tarvo::cli {

// The lines `sources` prints: "* " before the default source, two blanks before the others,
// the names in a column as wide as the longest, then the description and "(monitor)" for
// monitors of outputs.
std::vector<std::string> SourceLines(const std::vector<platform::pulse::SourceInfo>& sources);

// `sources`: lists the sound server's recording sources on standard output. Returns 0, or 1
// with a message when the server cannot be reached.
int RunSources(Console& console);

}  // namespace tarvo::cli
