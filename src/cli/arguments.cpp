#include "cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>

#include "encode/encoderform.h"

namespace tarvo::cli {
namespace {

constexpr std::int64_t kMaxLengthMs = 2147483647;  // positions are 32-bit milliseconds

const char* const kProgramHelp =
    "Usage: tarvo-cli COMMAND [OPTIONS]\n"
    "\n"
    "Tarvo's sound recorder for terminals, scripts and machines without a display.\n"
    "\n"
    "Commands:\n"
    "  record    record the default sound source into a WAVE file\n"
    "  encode    encode an audio file to MP3, MPEG Layer I or II, Ogg Vorbis or WMA\n"
    "  sources   list the recording sources of the sound server, the default one marked\n"
    "\n"
    "Options:\n"
    "  --help      show this text ('tarvo-cli COMMAND --help' for a command)\n"
    "  --version   show the program's version\n"
    "\n"
    "Exit status: 0 done, 1 failure (sound device, saving, encoder), 2 bad arguments.\n";

const char* const kRecordHelp =
    "Usage: tarvo-cli record [--rate N] [--channels 1|2] [--bits 8|16]\n"
    "                        [--seconds S | --start \"DATE TIME\" --stop \"DATE TIME\"]\n"
    "                        (--auto-save | OUT.wav)\n"
    "\n"
    "Records the default source of the sound server into a WAVE file.\n"
    "\n"
    "  --rate N          samples per second: 6000, 8000, 11025, 12000, 16000, 22050,\n"
    "                    24000, 32000, 44100 or 48000\n"
    "  --channels 1|2    mono or stereo\n"
    "  --bits 8|16       bits per sample\n"
    "                    Values not given keep the format last chosen in Tarvo's options\n"
    "                    (22050 Hz, mono, 8 bits when none was stored).\n"
    "  --seconds S       stop after S seconds of audio (decimals allowed)\n"
    "  --start \"DATE TIME\"  --stop \"DATE TIME\"\n"
    "                    programmed recording: wait, start as soon as the start time has\n"
    "                    passed and stop as soon as the stop time has passed. Dates in the\n"
    "                    regional form (%EXAMPLE%) or as 2025-05-08 22:39:12.\n"
    "  --auto-save       save under the generated name From_<start>_to_<stop>.wav in the\n"
    "                    current folder (the home folder when that one is not writable)\n"
    "  OUT.wav           the WAVE file to write (replaced when it exists)\n"
    "\n"
    "Without --seconds or --stop the recording runs until Ctrl-C. Ctrl-C (SIGINT), SIGTERM\n"
    "and SIGHUP stop the recording and save what was recorded (before a programmed start\n"
    "they end the wait with status 1: nothing was recorded). The statistics are shown on\n"
    "standard output: redrawn five times a second on a terminal, one line a second\n"
    "otherwise. Messages go to standard error; the last line on standard output names the\n"
    "saved file.\n";

const char* const kEncodeHelpStart =
    "Usage: tarvo-cli encode --format FORMAT [--bitrate K] [--quality Q]\n"
    "                        [--mode MODE] [--freq KHZ] IN OUT\n"
    "\n"
    "Encodes IN (a WAVE file or any other audio file that can be decoded) into OUT.\n"
    "The progress is shown on standard error; a failure exits with status 1 and the\n"
    "message the encoder dialog shows.\n"
    "\n"
    "  --format FORMAT   mp3-cbr, mp3-vbr, mp3-abr, mp1, mp2, ogg-cbr, ogg-vbr or wma\n"
    "  --bitrate K       kbit/s, for the constant and average bitrate formats\n"
    "  --quality Q       quality step, for mp3-vbr (0 highest, 9 lowest) and ogg-vbr\n"
    "                    (0 lowest, 10 highest)\n"
    "  --mode MODE       channel mode: stereo, joint, forced-joint, dual or mono\n"
    "                    (mp3-cbr, mp3-vbr); stereo or mono (wma)\n"
    "  --freq KHZ        output sample rate in kHz (mp3-cbr, wma)\n"
    "\n"
    "Values per format, [default] as in the encoder dialog:\n";

const char* const kSourcesHelp =
    "Usage: tarvo-cli sources\n"
    "\n"
    "Lists the recording sources of the sound server: name and description, the default\n"
    "source (the one 'tarvo-cli record' records) marked with '*', monitors of outputs\n"
    "marked '(monitor)'.\n";

struct FormatName {
    const char* name;
    int index;
};
constexpr FormatName kFormats[] = {{"mp3-cbr", 0}, {"mp3-vbr", 1}, {"mp3-abr", 6}, {"mp1", 7},
                                   {"mp2", 8},     {"ogg-cbr", 2}, {"ogg-vbr", 3}, {"wma", 4}};
const std::vector<std::string> kModeNames{"stereo", "joint", "forced-joint", "dual", "mono"};

bool isQualityFormat(int index) {
    return index == 1 || index == 3;
}

// The list of a format that --bitrate or --quality chooses in.
const FormList& rateList(const EncoderForm& form, int index) {
    switch (index) {
        case 2:
        case 3:
            return form.cmbOGGBitrate;
        case 4:
            return form.cmbWMABitrate;
        default:
            return form.cmbMP3Bitrate;
    }
}

std::optional<long long> parseInteger(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// A plain decimal number such as "2", "2.5" or ".5": no sign, exponent or blanks.
std::optional<double> parseDecimal(const std::string& text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(),
                                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
        return std::nullopt;
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The number an item of a list starts with: 128 for "128 Kbps", 5 for "5 [Medium]".
double leadingNumber(const std::string& item) {
    std::size_t n = 0;
    while (n < item.size() && ((item[n] >= '0' && item[n] <= '9') || item[n] == '.')) ++n;
    return parseDecimal(item.substr(0, n)).value_or(-1);
}

std::optional<int> positionOfNumber(const FormList& list, double number) {
    for (std::size_t i = 0; i < list.items.size(); ++i)
        if (std::fabs(leadingNumber(list.items[i]) - number) < 1e-9) return static_cast<int>(i);
    return std::nullopt;
}

// A number in its shortest decimal form with "." whatever the locale: "44.1", "8".
std::string numberText(double value) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// The leading numbers of a list's items divided by `divisor`, ", " between them.
std::string joinNumbers(const FormList& list, double divisor = 1) {
    std::string text;
    for (const std::string& item : list.items)
        text += (text.empty() ? "" : ", ") + numberText(leadingNumber(item) / divisor);
    return text;
}

// The same with blanks between them and the selected one in brackets: "8 16 [128] 320".
std::string withDefault(const FormList& list, double divisor = 1) {
    std::string text;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        const std::string number = numberText(leadingNumber(list.items[i]) / divisor);
        text += (text.empty() ? "" : " ") +
                (static_cast<int>(i) == list.selected ? "[" + number + "]" : number);
    }
    return text;
}

std::string encodeHelp() {
    std::string text = kEncodeHelpStart;
    for (const auto& f : kFormats) {
        EncoderForm form;
        form.chooseFormat(f.index);
        std::string name = f.name;
        name.resize(9, ' ');
        text += "  " + name;
        const std::string indent(11, ' ');
        text += (isQualityFormat(f.index) ? "--quality " : "--bitrate ") +
                withDefault(rateList(form, f.index)) + "\n";
        if (f.index == 0 || f.index == 1) {
            std::string modes;
            for (std::size_t i = 0; i < kModeNames.size(); ++i) {
                if (!modes.empty()) modes += " ";
                modes += static_cast<int>(i) == form.cmbMode.selected ? "[" + kModeNames[i] + "]"
                                                                      : kModeNames[i];
            }
            text += indent + "--mode " + modes + "\n";
        }
        if (f.index == 0) text += indent + "--freq " + withDefault(form.cmbFreq) + "\n";
        if (f.index == 4) {
            text += indent + "--mode [stereo] mono\n";
            text += indent + "--freq " + withDefault(form.cmbRate, 1000) + "\n";
        }
    }
    return text;
}

std::string recordHelp(const DateText& dates, const QDateTime& now) {
    std::string text = kRecordHelp;
    const std::string marker = "%EXAMPLE%";
    text.replace(text.find(marker), marker.size(), "\"" + dates.format(now) + "\"");
    return text;
}

// The options of a command: whether each takes a value.
using OptionSpec = std::map<std::string, bool>;

struct Scanned {
    std::map<std::string, std::string> values;  // option -> value ("" for switches)
    std::vector<std::string> positionals;
    std::string error;
};

Scanned scan(const std::vector<std::string>& args, std::size_t first, const OptionSpec& spec) {
    Scanned s;
    bool optionsEnded = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            s.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const auto known = spec.find(name);
        if (known == spec.end()) {
            s.error = "unknown option '" + name + "'";
            return s;
        }
        if (s.values.count(name)) {
            s.error = name + " is given twice";
            return s;
        }
        std::string value;
        if (known->second) {
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                s.error = name + " needs a value";
                return s;
            }
        } else if (eq != std::string::npos) {
            s.error = name + " takes no value";
            return s;
        }
        s.values[name] = value;
    }
    return s;
}

bool wantsHelp(const std::vector<std::string>& args, std::size_t first) {
    for (std::size_t i = first; i < args.size() && args[i] != "--"; ++i)
        if (args[i] == "--help" || args[i] == "-h") return true;
    return false;
}

// Checks that a file can be written at `path`: its folder exists and takes new files, and
// the path is no folder. Empty when it can.
std::string outputProblem(const std::string& path, platform::FileSystem& files) {
    namespace fs = std::filesystem;
    if (path == "-") return "'-' (standard output) is not supported; name a file";
    std::error_code ec;
    if (fs::is_directory(path, ec)) return "'" + path + "' is a folder";
    std::string folder = fs::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec)) return "the folder '" + folder + "' does not exist";
    if (!files.isWritableFolder(folder)) return "no file can be created in '" + folder + "'";
    return {};
}

Arguments failure(const std::string& command, const std::string& message) {
    Arguments a;
    a.outcome = Arguments::Error;
    a.text = "tarvo-cli" + (command.empty() ? std::string() : " " + command) + ": " + message;
    return a;
}

Arguments help(Command command, std::string text) {
    Arguments a;
    a.outcome = Arguments::Help;
    a.command = command;
    a.text = std::move(text);
    return a;
}

Arguments parseRecord(const std::vector<std::string>& args, const DateText& dates,
                      const QDateTime& now, platform::FileSystem& files) {
    const std::string cmd = "record";
    if (wantsHelp(args, 1)) return help(Command::Record, recordHelp(dates, now));
    const Scanned s = scan(args, 1,
                           {{"--rate", true},
                            {"--channels", true},
                            {"--bits", true},
                            {"--seconds", true},
                            {"--start", true},
                            {"--stop", true},
                            {"--auto-save", false}});
    if (!s.error.empty()) return failure(cmd, s.error);
    Arguments a;
    a.outcome = Arguments::Run;
    a.command = Command::Record;
    RecordRequest& r = a.record;
    const auto value = [&](const char* name) -> const std::string* {
        const auto it = s.values.find(name);
        return it == s.values.end() ? nullptr : &it->second;
    };
    if (const std::string* v = value("--rate")) {
        const auto rate = parseInteger(*v);
        const auto& rates = RecordingRates();
        if (!rate || std::find(rates.begin(), rates.end(), *rate) == rates.end()) {
            return failure(cmd, "--rate: '" + *v +
                                    "' is not one of 6000, 8000, 11025, 12000, 16000, 22050, "
                                    "24000, 32000, 44100, 48000");
        }
        r.rateHz = static_cast<int>(*rate);
    }
    if (const std::string* v = value("--channels")) {
        if (*v != "1" && *v != "2") return failure(cmd, "--channels: '" + *v + "' is not 1 or 2");
        r.channels = std::stoi(*v);
    }
    if (const std::string* v = value("--bits")) {
        if (*v != "8" && *v != "16") return failure(cmd, "--bits: '" + *v + "' is not 8 or 16");
        r.bits = std::stoi(*v);
    }
    if (const std::string* v = value("--seconds")) {
        const auto seconds = parseDecimal(*v);
        const double ms = seconds ? std::round(*seconds * 1000) : 0;
        if (!seconds || ms < 1 || ms > static_cast<double>(kMaxLengthMs)) {
            return failure(
                cmd, "--seconds: '" + *v + "' is not a number of seconds from 0.001 to 2147483");
        }
        r.lengthMs = static_cast<std::int64_t>(ms);
    }
    const std::string* start = value("--start");
    const std::string* stop = value("--stop");
    if ((start == nullptr) != (stop == nullptr)) {
        return failure(cmd, start ? "--start needs --stop" : "--stop needs --start");
    }
    if (start) {
        if (r.lengthMs) return failure(cmd, "--seconds cannot be combined with --start and --stop");
        const std::string form = "' is not a date with a time such as \"" + dates.format(now) +
                                 "\" or \"2025-05-08 22:39:12\"";
        r.start = dates.parse(*start);
        if (!r.start) return failure(cmd, "--start: '" + *start + form);
        r.stop = dates.parse(*stop);
        if (!r.stop) return failure(cmd, "--stop: '" + *stop + form);
        if (*r.stop <= *r.start) {
            return failure(cmd,
                           "--stop: '" + *stop + "' is not later than --start '" + *start + "'");
        }
        if (*r.stop <= now) return failure(cmd, "--stop: '" + *stop + "' has already passed");
    }
    r.autoSave = value("--auto-save") != nullptr;
    if (s.positionals.size() > 1)
        return failure(cmd, "unexpected argument '" + s.positionals[1] + "'");
    if (!s.positionals.empty()) r.output = s.positionals[0];
    if (r.autoSave && !r.output.empty())
        return failure(cmd, "give either --auto-save or OUT.wav, not both");
    if (!r.autoSave && r.output.empty()) return failure(cmd, "missing OUT.wav (or --auto-save)");
    if (!r.output.empty()) {
        const std::string problem = outputProblem(r.output, files);
        if (!problem.empty()) return failure(cmd, "OUT.wav: " + problem);
    }
    return a;
}

Arguments parseEncode(const std::vector<std::string>& args, platform::FileSystem& files) {
    const std::string cmd = "encode";
    if (wantsHelp(args, 1)) return help(Command::Encode, encodeHelp());
    const Scanned s = scan(args, 1,
                           {{"--format", true},
                            {"--bitrate", true},
                            {"--quality", true},
                            {"--mode", true},
                            {"--freq", true}});
    if (!s.error.empty()) return failure(cmd, s.error);
    const auto value = [&](const char* name) -> const std::string* {
        const auto it = s.values.find(name);
        return it == s.values.end() ? nullptr : &it->second;
    };
    Arguments a;
    a.outcome = Arguments::Run;
    a.command = Command::Encode;
    EncodeRequest& r = a.encode;
    const std::string* format = value("--format");
    if (format == nullptr) return failure(cmd, "missing --format");
    const auto known = std::find_if(std::begin(kFormats), std::end(kFormats),
                                    [&](const FormatName& f) { return *format == f.name; });
    if (known == std::end(kFormats)) {
        return failure(cmd, "--format: '" + *format +
                                "' is not one of mp3-cbr, mp3-vbr, mp3-abr, mp1, mp2, ogg-cbr, "
                                "ogg-vbr, wma");
    }
    r.formatIndex = known->index;
    const std::string name = known->name;
    EncoderForm form;
    form.chooseFormat(r.formatIndex);
    const FormList& rates = rateList(form, r.formatIndex);

    const char* rateOption = isQualityFormat(r.formatIndex) ? "--quality" : "--bitrate";
    const char* otherOption = isQualityFormat(r.formatIndex) ? "--bitrate" : "--quality";
    if (value(otherOption)) {
        return failure(
            cmd, std::string(otherOption) + " does not apply to " + name + "; use " + rateOption);
    }
    if (const std::string* v = value(rateOption)) {
        const auto number = parseInteger(*v);
        const auto position =
            number ? positionOfNumber(rates, static_cast<double>(*number)) : std::nullopt;
        if (!position) {
            return failure(cmd, std::string(rateOption) + ": '" + *v + "' is not offered for " +
                                    name + " (" + joinNumbers(rates) + ")");
        }
        r.bitratePosition = position;
    }
    if (const std::string* v = value("--mode")) {
        std::vector<std::string> names;
        if (r.formatIndex == 0 || r.formatIndex == 1) names = kModeNames;
        if (r.formatIndex == 4) names = {"stereo", "mono"};
        if (names.empty()) return failure(cmd, "--mode does not apply to " + name);
        const auto it = std::find(names.begin(), names.end(), *v);
        if (it == names.end()) {
            std::string list;
            for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
            return failure(cmd,
                           "--mode: '" + *v + "' is not offered for " + name + " (" + list + ")");
        }
        r.modePosition = static_cast<int>(it - names.begin());
    }
    if (const std::string* v = value("--freq")) {
        const FormList* list = r.formatIndex == 0   ? &form.cmbFreq
                               : r.formatIndex == 4 ? &form.cmbRate
                                                    : nullptr;
        if (list == nullptr) return failure(cmd, "--freq does not apply to " + name);
        const double scale = r.formatIndex == 4 ? 1000 : 1;
        const auto khz = parseDecimal(*v);
        const auto position =
            khz ? positionOfNumber(*list, std::round(*khz * scale * 1000) / 1000) : std::nullopt;
        if (!position) {
            return failure(cmd, "--freq: '" + *v + "' is not offered for " + name + " (" +
                                    joinNumbers(*list, scale) + ")");
        }
        r.freqPosition = position;
    }
    if (s.positionals.size() < 2) return failure(cmd, "missing IN and OUT");
    if (s.positionals.size() > 2)
        return failure(cmd, "unexpected argument '" + s.positionals[2] + "'");
    r.input = s.positionals[0];
    r.output = s.positionals[1];
    std::error_code ec;
    if (!std::filesystem::exists(r.input, ec))
        return failure(cmd, "IN: '" + r.input + "' does not exist");
    if (std::filesystem::is_directory(r.input, ec))
        return failure(cmd, "IN: '" + r.input + "' is a folder");
    const std::string problem = outputProblem(r.output, files);
    if (!problem.empty()) return failure(cmd, "OUT: " + problem);
    return a;
}

}  // namespace

const std::vector<int>& RecordingRates() {
    static const std::vector<int> rates{6000,  8000,  11025, 12000, 16000,
                                        22050, 24000, 32000, 44100, 48000};
    return rates;
}

Arguments ParseArguments(const std::vector<std::string>& args, const DateText& dates,
                         const QDateTime& now, platform::FileSystem& files) {
    if (args.empty()) return failure("", "missing command (record, encode or sources); see --help");
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        if (first == "help" && args.size() > 1) {
            std::vector<std::string> rest{args[1], "--help"};
            return ParseArguments(rest, dates, now, files);
        }
        return help(Command::None, kProgramHelp);
    }
    if (first == "--version") {
        Arguments a;
        a.outcome = Arguments::Version;
        a.text = "tarvo-cli " + std::to_string(TARVO_VERSION_MAJOR) + "." +
                 std::to_string(TARVO_VERSION_MINOR);
        return a;
    }
    if (first == "record") return parseRecord(args, dates, now, files);
    if (first == "encode") return parseEncode(args, files);
    if (first == "sources") {
        if (wantsHelp(args, 1)) return help(Command::Sources, kSourcesHelp);
        const Scanned s = scan(args, 1, {});
        if (!s.error.empty()) return failure("sources", s.error);
        if (!s.positionals.empty())
            return failure("sources", "unexpected argument '" + s.positionals[0] + "'");
        Arguments a;
        a.outcome = Arguments::Run;
        a.command = Command::Sources;
        return a;
    }
    if (!first.empty() && first[0] == '-') return failure("", "unknown option '" + first + "'");
    return failure("", "unknown command '" + first + "' (record, encode or sources)");
}

}  // namespace tarvo::cli
