/*
 * Parses the window program's arguments in one pass into a ProgramArguments and supplies the texts
 * printed for help, version and an unknown option.
 */
#include "app/programarguments.h"

namespace tarvo {

ProgramArguments ParseProgramArguments(const std::vector<std::string>& args) {
    ProgramArguments parsed;
    bool optionsEnded = false;
    bool version = false;
    for (const std::string& arg : args) {
        // Only the first "--" ends the options; a later "--" is taken as a file argument.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (parsed.file.empty()) parsed.file = arg;
        } else if (arg == "--help" || arg == "-h") {
            // Help returns at once: arguments after it are not read, and --version or an unknown
            // option seen before it is ignored.
            parsed.outcome = ProgramArguments::Help;
            return parsed;
        } else if (arg == "--version") {
            // Version is only noted here, so a later --help still wins over it.
            version = true;
        } else if (parsed.unknownOption.empty()) {
            // Only the first unknown option is kept for the error line.
            parsed.unknownOption = arg;
        }
    }
    // Version outranks an unknown option: "--bogus --version" gives Version, while "--bogus" alone
    // gives Error.
    if (version)
        parsed.outcome = ProgramArguments::Version;
    else if (!parsed.unknownOption.empty())
        parsed.outcome = ProgramArguments::Error;
    return parsed;
}

std::string ProgramUsage() {
    return "Usage: tarvo [--help] [--version] [[--] FILE]\n"
           "\n"
           "Tarvo records sound, plays it back, saves it as WAVE and converts it.\n"
           "\n"
           "  FILE        a WAVE file to listen to with Play, as if chosen with Open\n"
           "  --          ends the options: a FILE whose name starts with '-' follows\n"
           "  --help, -h  show this text\n"
           "  --version   show the program's version\n"
           "\n"
           "The window toolkit's own options (such as -platform or -style) are accepted too.\n"
           "tarvo-cli records, converts and recovers recordings from a terminal: see\n"
           "'tarvo-cli --help'.\n";
}

std::string ProgramVersion() {
    // TARVO_VERSION must expand to a string literal, which the compiler joins onto "tarvo ".
    return "tarvo " TARVO_VERSION;
}

std::string UnknownOptionText(const std::string& option) {
    return "tarvo: unknown option '" + option + "'";
}

}  // namespace tarvo
