#pragma once

#include <string>
#include <vector>

#include "encode/encodeoutcome.h"

namespace tarvo::cli {

// The console's text for an encoding that did not complete: one line (no line breaks) that
// says what failed and what to do, naming the files as they were given; the caller puts
// "tarvo-cli: " before it. The window shows the encoder dialog's own texts instead
// (EncodeMessageText). Empty for Started and Completed.
std::string EncodeFailureLine(const EncodeOutcome& outcome);
// One line each for what the source of a completed encoding turned out to hold: an end short
// of the length its header states, samples a FLAC file holds rounded to 24 bits.
std::vector<std::string> EncodeNoteLines(const EncodeOutcome& outcome);

}  // namespace tarvo::cli
