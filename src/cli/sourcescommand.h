#pragma once

#include <string>
#include <vector>

#include "cli/console.h"
#include "platform/mixer.h"
#include "services/services.h"

namespace tarvo::cli {

// The lines `sources` prints, one per recording line: "* " before the one recorded from
// (the source chosen in the window's options when the server has it, else the default
// source), two blanks before the others; the names in a column as wide as the longest, the
// kind word (WAVEOUT, MICROPHONE...) in a column, then the description.
std::vector<std::string> SourceLines(const std::vector<platform::RecordingSource>& sources);

// `sources`: lists the sound server's recording lines as it has them now on standard
// output, the stored choice of source marked as recorded from (its name set as the
// services' recording source). Returns 0, or 1 with a message when the server cannot be
// reached.
int RunSources(Services& services, Console& console);

// `record --source WANTED`: makes the source named WANTED, or the first one of the kind
// WANTED names (a kind word), the one `mixer` records from. Returns 0; 1 with a
// message when the server cannot be reached; 2 with a line naming WANTED and the
// available sources when there is no such source, or saying why the mixer refused it.
int ChooseSource(const std::string& wanted, platform::Mixer& mixer, Console& console);

}  // namespace tarvo::cli
