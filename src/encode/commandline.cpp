/*
 * Builds the argument lists for the external MP3, MP2 and Ogg Vorbis encoders from a type name and
 * resolved values, and renders the same list as text for display. EncoderProgramName picks the
 * program and also gates the lame-only --resample option. EncoderArguments assembles the list that
 * is actually run, with every output name passed through SafeFileArgument. CommandLineText
 * rebuilds that list for the real output name only in order to show it.
 */
#include "encode/commandline.h"

namespace tarvo {

std::string SafeFileArgument(const std::string& path) {
    // An empty path comes back unchanged, without "./". An absolute path cannot begin with '-', so
    // only relative names get the prefix; for example "take-1.mp3" becomes "./take-1.mp3".
    if (path.empty() || path.front() == '/') return path;
    return "./" + path;
}

std::string EncoderProgramName(const std::string& type) {
    if (type == "MP3C" || type == "MP3V" || type == "MP3A") return "lame";
    if (type == "OGGC" || type == "OGGV") return "oggenc";
    if (type == "MP2") return "twolame";
    return {};
}

std::string EncoderPackage(const std::string& program) {
    // Any other program name is its own package name, so "lame" and "twolame" map to themselves.
    return program == "oggenc" ? "vorbis-tools" : program;
}

std::vector<std::string> EncoderArguments(const std::string& type, const CommandValues& v,
                                          const std::string& output) {
    const std::string out = SafeFileArgument(output);
    std::vector<std::string> args;
    // --resample is placed first, ahead of the type's own options, and only for lame types. For
    // MP2 and Ogg types a non-empty resampleKhz is ignored.
    if (!v.resampleKhz.empty() && EncoderProgramName(type) == "lame") {
        args = {"--resample", v.resampleKhz};
    }
    // Appends to args and returns a copy, so each branch below can return the whole list in one
    // expression while keeping the resample prefix in front.
    const auto add = [&args](std::initializer_list<std::string> more) {
        args.insert(args.end(), more);
        return args;
    };
    if (type == "MP3C")
        return add({"-s", v.frequencyText, "-m", v.mode, "-b", v.bitrateKbps, "-", out});
    if (type == "MP3V") return add({"-V", v.qualityStep, "-m", v.mode, "-", out});
    if (type == "MP3A") return add({"--abr", v.bitrateKbps, "-", out});
    if (type == "MP2") {
        // For example, 48000 Hz stereo at 192 kbps gives -r -s 48000 -N 2 -b 192 -- - out.
        return add({"-r", "-s", std::to_string(v.sampleRateHz), "-N", std::to_string(v.channels),
                    "-b", v.bitrateKbps, "--", "-", out});
    }
    if (type == "OGGC") {
        return add({"--managed", "-b", v.bitrateKbps, "-m", v.bitrateKbps, "-M", v.bitrateKbps,
                    "-o", out, "--", "-"});
    }
    if (type == "OGGV") return add({"-q", v.qualityStep, "-o", out, "--", "-"});
    // A type with no program returns an empty list, even though resample could not have been
    // added; CommandLineText turns that into an empty text.
    return {};
}

std::string CommandLineText(const std::string& type, const std::string& programPath,
                            const CommandValues& v, const std::string& output) {
    const std::vector<std::string> args = EncoderArguments(type, v, output);
    if (args.empty()) return {};
    const std::string out = SafeFileArgument(output);
    std::string text = programPath;
    // Arguments are compared with the SafeFileArgument form of the output, so a relative output
    // shows quoted as "./name". The program path is never quoted.
    for (const std::string& a : args) text += " " + (a == out ? "\"" + a + "\"" : a);
    return text;
}

}  // namespace tarvo
