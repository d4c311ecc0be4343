#pragma once

#include <string>
#include <vector>

namespace tarvo {

// The window program's command line (without the program's name):
//   --help, -h   the usage text on standard output, status 0, no window
//   --version    "tarvo VERSION" on standard output, status 0, no window
//   --           ends the options: every later argument is a file, also one starting with "-"
//   FILE         opened as by Open with that file chosen (the first, when there are several)
// --help and --version win over anything else on the line. Any other argument starting with
// "-" (except "-" alone) before "--" is unknown: the usage text on standard error, status 2.
// The window toolkit's own options (such as -platform or -style) must have been taken out
// before the unknown ones are judged.
struct ProgramArguments {
    enum Outcome { Run, Help, Version, Error } outcome = Run;
    std::string file;           // Run: the file to open; empty: none
    std::string unknownOption;  // Error: the option that was not understood
};

ProgramArguments ParseProgramArguments(const std::vector<std::string>& args);

// The usage text, ending in a newline.
std::string ProgramUsage();
// "tarvo VERSION".
std::string ProgramVersion();
// The line before the usage text for an unknown option: "tarvo: unknown option 'OPTION'".
std::string UnknownOptionText(const std::string& option);

}  // namespace tarvo
