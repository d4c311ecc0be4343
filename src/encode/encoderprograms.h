#pragma once

#include <string>

namespace tarvo {

// Full path of an encoder program: the program's folder first, then the folders of PATH;
// the empty text when it is in neither.
std::string FindEncoderProgram(const std::string& program, const std::string& programFolder);

// A folder ending in the path separator, as EncodeInputs::programFolder holds the program's:
// the separator is appended when missing (an empty folder becomes the separator alone).
std::string WithTrailingSeparator(std::string folder);

}  // namespace tarvo
