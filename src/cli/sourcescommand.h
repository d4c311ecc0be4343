#pragma once

#include <string>
#include <vector>

#include "cli/console.h"
#include "platform/pulse/pulsesources.h"
#include "platform/pulse/selectedsource.h"

namespace tarvo::cli {

// The lines `sources` prints, one per recording line: "* " before the one recorded without
// a choice (the default source), two blanks before the others; the names in a column as
// wide as the longest, the kind word (WAVEOUT, MICROPHONE...) in a column, then the
// description.
std::vector<std::string> SourceLines(const std::vector<platform::pulse::SourceInfo>& sources);

// `sources`: lists the sound server's recording lines on standard output. Returns 0, or 1
// with a message when the server cannot be reached.
int RunSources(Console& console);

// `record --source WANTED`: makes the source named WANTED, or the first one of the kind
// WANTED names (a kind word), the one `selected` records from. Returns 0; 1 with a
// message when the server cannot be reached; 2 with a line naming WANTED and the
// available sources when there is no such source.
int ChooseSource(const std::string& wanted, platform::pulse::SelectedSource& selected,
                 Console& console);

}  // namespace tarvo::cli
