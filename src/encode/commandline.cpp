#include "encode/commandline.h"

namespace tarvo {

std::string EncoderProgramName(const std::string& type) {
    if (type == "MP3C" || type == "MP3V" || type == "MP3A") return "lame";
    if (type == "OGGC" || type == "OGGV") return "oggenc";
    if (type == "MP2") return "twolame";
    return {};
}

std::string EncoderPackage(const std::string& program) {
    return program == "oggenc" ? "vorbis-tools" : program;
}

std::vector<std::string> EncoderArguments(const std::string& type, const CommandValues& v,
                                          const std::string& output) {
    if (type == "MP3C") {
        return {"-s", v.frequencyText, "-m", v.mode, "-b", v.bitrateKbps, "-", output};
    }
    if (type == "MP3V") return {"-V", v.qualityStep, "-m", v.mode, "-", output};
    if (type == "MP3A") return {"--preset", "cbr", v.bitrateKbps, "-", output};
    if (type == "MP2") {
        return {"-r",
                "-s",
                std::to_string(v.sampleRateHz),
                "-N",
                std::to_string(v.channels),
                "-b",
                v.bitrateKbps,
                "-",
                output};
    }
    if (type == "OGGC") return {"--managed", "-b", v.bitrateKbps, "-", "-o", output};
    if (type == "OGGV") return {"-q", v.qualityStep, "-", "-o", output};
    return {};
}

std::string CommandLineText(const std::string& type, const std::string& programPath,
                            const CommandValues& v, const std::string& output) {
    const std::string quoted = "\"" + output + "\"";
    if (type == "MP3C") {
        return programPath + " -s " + v.frequencyText + " -m " + v.mode + " -b " + v.bitrateKbps +
               " - " + quoted;
    }
    if (type == "MP3V")
        return programPath + " -V " + v.qualityStep + " -m " + v.mode + " - " + quoted;
    if (type == "MP3A") return programPath + " --preset cbr " + v.bitrateKbps + " - " + quoted;
    if (type == "MP2") {
        return programPath + " -r -s " + std::to_string(v.sampleRateHz) + " -N " +
               std::to_string(v.channels) + " -b " + v.bitrateKbps + " - " + quoted;
    }
    if (type == "OGGC") return programPath + " --managed -b " + v.bitrateKbps + " -  -o " + quoted;
    if (type == "OGGV") return programPath + " -q " + v.qualityStep + " -  -o " + quoted;
    return {};
}

}  // namespace tarvo
