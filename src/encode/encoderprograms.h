#pragma once

#include <string>

namespace tarvo {

// Full path of an encoder program: the program's folder first, then the folders of PATH;
// the empty text when it is in neither.
std::string FindEncoderProgram(const std::string& program, const std::string& programFolder);

}  // namespace tarvo
