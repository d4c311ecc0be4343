#pragma once

#include <string>
#include <vector>

namespace tarvo {

// What an encoder's command line is made of, resolved from the dialog's value fields.
struct CommandValues {
    std::string frequencyText;  // MP3C: "-s", the input's rate in kHz ("44.1")
    std::string mode;           // MP3C, MP3V: "-m", "s", "j", "f", "d" or "m"
    std::string bitrateKbps;    // MP3C, MP3A, MP2, OGGC
    std::string qualityStep;    // MP3V: "-V" 0-9; OGGV: "-q" 0-10
    int sampleRateHz = 0;       // MP2: the raw input's rate
    int channels = 0;           // MP2: the raw input's channel count
    std::string resampleKhz;    // MP3C, MP3V, MP3A: "--resample", the rate lame must write
                                // ("44.1"); empty: lame's own choice
};

// A file name as it may stand in an encoder's argument list or reach FFmpeg: an absolute path
// unchanged, a relative one behind "./", so that no name can be read as an option ("-b8.mp3"
// becomes "./-b8.mp3") or as a protocol ("pipe:1.wma").
std::string SafeFileArgument(const std::string& path);

// The program a type name runs: "lame" (MP3C, MP3V, MP3A), "oggenc" (OGGC, OGGV), "twolame"
// (MP2); empty for every other type name.
std::string EncoderProgramName(const std::string& type);
// The Debian package that installs a program ("vorbis-tools" for "oggenc").
std::string EncoderPackage(const std::string& program);
// The program's arguments (without argv[0]) for a type whose program is not empty. The
// encoder reads a WAVE stream ("-") from standard input, except twolame, which reads raw
// 16-bit samples (-r) of the given rate and channel count. The output goes in as
// SafeFileArgument; oggenc and twolame get "--" before their file arguments (lame has no
// such switch). ABR is lame's average bitrate (--abr); Ogg Vorbis CBR is oggenc's managed
// mode with the lowest and highest bitrate set to the chosen one.
std::vector<std::string> EncoderArguments(const std::string& type, const CommandValues& values,
                                          const std::string& output);
// The command line as text: the program's path unquoted, the output name in double quotes;
// for example «/usr/bin/lame -s 44.1 -m j -b 128 - "/home/a/take 1.mp3"» and
// «/usr/bin/oggenc --managed -b 128 -m 128 -M 128 -o "/home/a/take 1.ogg" -- -». It is
// shown, never run: the process gets the argument list, with the name of the temporary file
// it writes in the output's place.
std::string CommandLineText(const std::string& type, const std::string& programPath,
                            const CommandValues& values, const std::string& output);

}  // namespace tarvo
