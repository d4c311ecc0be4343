/*
 * Turns the command-line words into an Arguments value: the first word picks the command, and that
 * command's parser scans its options against a table of which ones take a value. It then checks
 * every value and every combination, and returns either a filled request or a one-line error that
 * begins with the program and command name. scan() does the common split into options and
 * positionals. wantsHelp() lets --help win before any other check. outputProblem() checks the
 * output path's folder through the file system object.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>

#include "cli/encodechoices.h"
#include "cli/usage.h"
#include "common/parseinteger.h"
#include "settings/saveformat.h"

namespace tarvo::cli {
namespace {

// --seconds is rounded to milliseconds and must not exceed this, hence the limit of 2147483
// seconds in its message.
constexpr std::int64_t kMaxLengthMs = 2147483647;  // positions are 32-bit milliseconds

// Every command, in the order the help lists them.
constexpr const char* kCommands[] = {"record", "encode", "sources", "level", "recover", "update"};

// "record, encode, sources or recover": the commands for a message.
std::string commandList() {
    std::string list;
    const std::size_t n = std::size(kCommands);
    // With six commands, the first gets no separator, the last gets " or " and the rest get ", ",
    // giving "record, encode, sources, level, recover or update".
    for (std::size_t i = 0; i < n; ++i)
        list += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + std::string(kCommands[i]);
    return list;
}

// The extension of the file name part of `path` after its last dot, in lower case ("flac");
// empty when it has none.
std::string extensionOf(const std::string& path) {
    // Only the file name is searched, so for "a.b/take" the name is "take" and the extension is
    // empty.
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    // "Song.FLAC" gives "flac"; a bare ".flac" also gives "flac", which parseRecord uses to spot a
    // file with no name.
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// "take.flac" for a format: what the messages suggest.
std::string exampleName(const std::string& extension) {
    return "take." + extension;
}

// The options of a command: whether each takes a value.
using OptionSpec = std::map<std::string, bool>;

// What scan() found; a non-empty error means scanning stopped at the first problem and the other
// fields are partial.
struct Scanned {
    std::map<std::string, std::string> values;  // option -> value ("" for switches)
    std::vector<std::string> positionals;
    std::string error;

    // The value of an option ("" for a switch); null when it was not given.
    const std::string* value(const std::string& option) const {
        const auto it = values.find(option);
        return it == values.end() ? nullptr : &it->second;
    }
};

// `first` is the index where options begin: 1 skips the command word.
Scanned scan(const std::vector<std::string>& args, std::size_t first, const OptionSpec& spec) {
    Scanned s;
    bool optionsEnded = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and empty words count as positionals, and after "--" so does every word.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            s.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--rate=8000" splits into "--rate" and "8000"; without '=', substr(0, npos) keeps the
        // whole word as the name.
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
        // A value option without '=' takes the next word even if it starts with '-', so
        // "--start-on-sound -40" gives the value "-40".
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
        // Switches store "", so value() returns a non-null pointer to an empty string for them.
        s.values[name] = value;
    }
    return s;
}

// Stops at "--" as scan() does. It does not know which options take values, so "--source --help"
// also asks for help.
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
    // The error_code overloads make a path that cannot be examined read as "not a folder" instead
    // of throwing.
    if (fs::is_directory(path, ec)) return "'" + path + "' is a folder";
    std::string folder = fs::path(path).parent_path().string();
    // "take.wav" has no parent path, so the current folder is checked.
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec)) return "the folder '" + folder + "' does not exist";
    if (!files.isWritableFolder(folder)) return "no file can be created in '" + folder + "'";
    return {};
}

Arguments failure(const std::string& command, const std::string& message) {
    Arguments a;
    a.outcome = Arguments::Error;
    // Command "record" with message "x" gives "tarvo-cli: record: x"; an empty command leaves out
    // the middle part.
    a.text = "tarvo-cli: " + (command.empty() ? std::string() : command + ": ") + message;
    return a;
}

Arguments help(Command command, std::string text) {
    Arguments a;
    a.outcome = Arguments::Help;
    a.command = command;
    a.text = std::move(text);
    return a;
}

// --start-on-sound and its companions into `trigger`; the one-line problem, or empty.
std::string parseTrigger(const Scanned& s, SoundTrigger& trigger) {
    const std::string* threshold = s.value("--start-on-sound");
    if (!threshold) {
        // Companion options without --start-on-sound are errors, not silently ignored.
        for (const char* option : {"--pre-roll", "--stop-after-silence", "--split"})
            if (s.value(option)) return std::string(option) + " needs --start-on-sound";
        return {};
    }
    trigger.Enabled = true;
    const bool negative = !threshold->empty() && threshold->front() == '-';
    // The sign is taken off before parsing and put back afterwards: "-40" parses as 40 and becomes
    // -40.
    auto db = ParseDecimal(negative ? threshold->substr(1) : *threshold);
    if (db && negative) db = -*db;
    if (!db || *db < kLowestThresholdDbfs || *db > 0)
        return "--start-on-sound: '" + *threshold + "' is not a level in dBFS from -120 to 0";
    trigger.ThresholdDbfs = *db;
    if (const std::string* v = s.value("--pre-roll")) {
        const auto seconds = ParseDecimal(*v);
        if (!seconds || *seconds < 0 || *seconds > kMaxPreRollSeconds)
            return "--pre-roll: '" + *v + "' is not a number of seconds from 0 to 30";
        trigger.PreRollSeconds = *seconds;
    }
    if (const std::string* v = s.value("--stop-after-silence")) {
        const auto seconds = ParseDecimal(*v);
        // A given silence time is never below 0.001, so the --split check below can read 0 as "no
        // silence stop".
        if (!seconds || *seconds < 0.001 || *seconds > kMaxSilenceSeconds)
            return "--stop-after-silence: '" + *v + "' is not a number of seconds from 0.001 to 86400";
        trigger.StopAfterSilenceSeconds = *seconds;
    }
    trigger.Split = s.value("--split") != nullptr;
    if (trigger.Split && trigger.StopAfterSilenceSeconds == 0)
        return "--split needs --stop-after-silence (a take ends on silence before the next one)";
    return {};
}

// Checks run in a fixed order (options, each value, start and stop, trigger, positionals, output)
// and the first problem found is returned.
Arguments parseRecord(const std::vector<std::string>& args, const DateText& dates,
                      const QDateTime& now, platform::FileSystem& files) {
    const std::string cmd = "record";
    if (wantsHelp(args, 1)) return help(Command::Record, RecordHelp(dates, now));
    const Scanned s = scan(args, 1,
                           {{"--rate", true},
                            {"--channels", true},
                            {"--bits", true},
                            {"--seconds", true},
                            {"--start", true},
                            {"--stop", true},
                            {"--auto-save", false},
                            {"--source", true},
                            {"--start-on-sound", true},
                            {"--pre-roll", true},
                            {"--stop-after-silence", true},
                            {"--split", false}});
    if (!s.error.empty()) return failure(cmd, s.error);
    Arguments a;
    a.outcome = Arguments::Run;
    a.command = Command::Record;
    RecordRequest& r = a.record;
    if (const std::string* v = s.value("--source")) {
        // "--source=" passes scan() with an empty value, so it is rejected here.
        if (v->empty()) return failure(cmd, "--source needs a source's name or a kind");
        r.source = *v;
    }
    if (const std::string* v = s.value("--rate")) {
        const auto rate = ParseInteger(*v);
        const auto& rates = RecordingRates();
        // Only an exact member of RecordingRates() is accepted: 44100 passes, 44000 fails.
        if (!rate || std::find(rates.begin(), rates.end(), *rate) == rates.end()) {
            return failure(cmd, "--rate: '" + *v +
                                    "' is not one of 6000, 8000, 11025, 12000, 16000, 22050, "
                                    "24000, 32000, 44100, 48000");
        }
        r.rateHz = *rate;
    }
    if (const std::string* v = s.value("--channels")) {
        // The text is compared exactly, so "01" or "2.0" is rejected and std::stoi only ever sees
        // "1" or "2".
        if (*v != "1" && *v != "2") return failure(cmd, "--channels: '" + *v + "' is not 1 or 2");
        r.channels = std::stoi(*v);
    }
    if (const std::string* v = s.value("--bits")) {
        if (*v != "8" && *v != "16") return failure(cmd, "--bits: '" + *v + "' is not 8 or 16");
        r.bits = std::stoi(*v);
    }
    if (const std::string* v = s.value("--seconds")) {
        const auto seconds = ParseDecimal(*v);
        // "1.5" gives 1500 ms; "0.0004" rounds to 0 ms and is rejected; "0.0005" rounds half away
        // from zero to 1 ms and is accepted.
        const double ms = seconds ? std::round(*seconds * 1000) : 0;
        if (!seconds || ms < 1 || ms > static_cast<double>(kMaxLengthMs)) {
            return failure(
                cmd, "--seconds: '" + *v + "' is not a number of seconds from 0.001 to 2147483");
        }
        r.lengthMs = static_cast<std::int64_t>(ms);
    }
    const std::string* start = s.value("--start");
    const std::string* stop = s.value("--stop");
    // --start and --stop must come together; giving only one of them is an error.
    if ((start == nullptr) != (stop == nullptr)) {
        return failure(cmd, start ? "--start needs --stop" : "--stop needs --start");
    }
    if (start) {
        // Tests whether --seconds was given, so a fixed length and a programmed time span cannot
        // be combined.
        if (r.lengthMs) return failure(cmd, "--seconds cannot be combined with --start and --stop");
        // The example in the message is `now` in the DateText's own form, next to a fixed
        // ISO-style example.
        const std::string form = "' is not a date with a time such as \"" + dates.format(now) +
                                 "\" or \"2025-05-08 22:39:12\"";
        r.start = dates.parse(*start);
        if (!r.start) return failure(cmd, "--start: '" + *start + form);
        r.stop = dates.parse(*stop);
        if (!r.stop) return failure(cmd, "--stop: '" + *stop + form);
        // Only --stop is compared with the clock: it must follow --start and lie in the future,
        // while a --start already past is accepted.
        if (*r.stop <= *r.start) {
            return failure(cmd,
                           "--stop: '" + *stop + "' is not later than --start '" + *start + "'");
        }
        if (*r.stop <= now) return failure(cmd, "--stop: '" + *stop + "' has already passed");
    }
    if (const std::string problem = parseTrigger(s, r.trigger); !problem.empty())
        return failure(cmd, problem);
    r.autoSave = s.value("--auto-save") != nullptr;
    // At most one positional, OUT.
    if (s.positionals.size() > 1)
        return failure(cmd, "unexpected argument '" + s.positionals[1] + "'");
    if (!s.positionals.empty()) r.output = s.positionals[0];
    // Exactly one of --auto-save and OUT must be given.
    if (r.autoSave && !r.output.empty())
        return failure(cmd, "give either --auto-save or OUT, not both");
    if (!r.autoSave && r.output.empty()) return failure(cmd, "missing OUT (or --auto-save)");
    if (!r.output.empty()) {
        const std::string problem = outputProblem(r.output, files);
        if (!problem.empty()) return failure(cmd, "OUT: " + problem);
        const std::string extension = extensionOf(r.output);
        // SaveFormatOfName decides from the name; the extension is used only to word the message.
        if (!SaveFormatOfName(r.output)) {
            const std::string name = std::filesystem::path(r.output).filename().string();
            // ".flac" alone: an extension the recording could be saved in, but no name.
            if (name.size() == extension.size() + 1 && SaveFormatOfName(exampleName(extension))) {
                return failure(cmd, "OUT: '" + r.output + "' has no name before ." + extension +
                                        "; give the file a name, such as " +
                                        exampleName(extension));
            }
            return failure(cmd, "OUT: '" + r.output +
                                    "' does not end in .wav, .flac, .opus, .ogg or .mp3; name "
                                    "the file for the format to record, such as take.flac (for "
                                    "other formats convert it with tarvo-cli encode)");
        }
    }
    return a;
}

Arguments parseEncode(const std::vector<std::string>& args, platform::FileSystem& files) {
    const std::string cmd = "encode";
    // As in the other commands, --help is checked before scanning, so it works even next to bad
    // options.
    if (wantsHelp(args, 1)) return help(Command::Encode, EncodeHelp());
    const Scanned s = scan(args, 1,
                           {{"--format", true},
                            {"--bitrate", true},
                            {"--quality", true},
                            {"--compression", true},
                            {"--mode", true},
                            {"--freq", true}});
    if (!s.error.empty()) return failure(cmd, s.error);
    Arguments a;
    a.outcome = Arguments::Run;
    a.command = Command::Encode;
    EncodeRequest& r = a.encode;
    const std::string* format = s.value("--format");
    if (format == nullptr) return failure(cmd, "missing --format");
    // The error lists every name of EncodeFormats() in order, separated by commas.
    const std::optional<int> index = FormatIndexOf(*format);
    if (!index) {
        std::string names;
        for (const EncodeFormat& f : EncodeFormats())
            names += (names.empty() ? "" : ", ") + std::string(f.name);
        return failure(cmd, "--format: '" + *format + "' is not one of " + names);
    }
    r.formatIndex = *index;
    const std::string& name = *format;
    EncoderForm form;
    // The form is switched to the chosen format so that its rate and frequency lists are those of
    // this format.
    form.chooseFormat(r.formatIndex);

    const std::string rateOption = RateOption(r.formatIndex);
    // RateOption names the one rate-like option this format takes; any other rate option given is
    // rejected with a hint naming the right one.
    for (const std::string& other : RateOptions()) {
        if (other != rateOption && s.value(other))
            return failure(cmd, other + " does not apply to " + name + "; use " + rateOption);
    }
    if (const std::string* v = s.value(rateOption)) {
        const FormList& rates = RateList(form, r.formatIndex);
        const auto number = ParseInteger(*v);
        const auto position =
            number ? PositionOfNumber(rates, static_cast<double>(*number)) : std::nullopt;
        // With a range, any whole number inside it is accepted, and a number that is not a list
        // item goes to opusKbps with no position. Without a range, the number must be a list item.
        if (const auto range = RateRange(r.formatIndex)) {
            const std::string unit = RateUnit(r.formatIndex);
            if (!number || *number < range->first || *number > range->second) {
                return failure(cmd, rateOption + ": '" + *v + "' is out of range for " + name +
                                        " (" + std::to_string(range->first) + " to " +
                                        std::to_string(range->second) +
                                        (unit.empty() ? "" : " " + unit) + ")");
            }
            if (!position) r.opusKbps = static_cast<int>(*number);
        } else if (!position) {
            return failure(cmd, rateOption + ": '" + *v + "' is not offered for " + name + " (" +
                                    JoinNumbers(rates) + ")");
        }
        // This stays empty when the number is in range but between list items.
        r.bitratePosition = position;
    }
    if (const std::string* v = s.value("--mode")) {
        const std::vector<std::string>& names = ModeNames(r.formatIndex);
        if (names.empty()) return failure(cmd, "--mode does not apply to " + name);
        const auto it = std::find(names.begin(), names.end(), *v);
        if (it == names.end()) {
            std::string list;
            for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
            return failure(cmd,
                           "--mode: '" + *v + "' is not offered for " + name + " (" + list + ")");
        }
        // The position is the index of the mode's name in the format's list.
        r.modePosition = static_cast<int>(it - names.begin());
    }
    if (const std::string* v = s.value("--freq")) {
        const FormList* list = FrequencyList(form, r.formatIndex);
        if (list == nullptr) return failure(cmd, "--freq does not apply to " + name);
        const double divisor = FrequencyDivisor(r.formatIndex);
        const auto khz = ParseDecimal(*v);
        // Rounded to the thousandth, the finest step of the lists (11.025 kHz).
        const auto position =
            khz ? PositionOfNumber(*list, std::round(*khz * divisor * 1000) / 1000) : std::nullopt;
        if (!position) {
            return failure(cmd, "--freq: '" + *v + "' is not offered for " + name + " (" +
                                    JoinNumbers(*list, divisor) + ")");
        }
        r.freqPosition = position;
    }
    // Exactly two positionals are needed, IN then OUT.
    if (s.positionals.size() < 2) return failure(cmd, "missing IN and OUT");
    if (s.positionals.size() > 2)
        return failure(cmd, "unexpected argument '" + s.positionals[2] + "'");
    r.input = s.positionals[0];
    r.output = s.positionals[1];
    std::error_code ec;
    // With the error_code form, a path that cannot be examined counts as missing rather than
    // throwing.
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
    // A function-local static, built once on the first call; C++ makes that first initialisation
    // thread-safe.
    static const std::vector<int> rates{6000,  8000,  11025, 12000, 16000,
                                        22050, 24000, 32000, 44100, 48000};
    return rates;
}

Arguments ParseArguments(const std::vector<std::string>& args, const DateText& dates,
                         const QDateTime& now, platform::FileSystem& files) {
    if (args.empty()) return failure("", "missing command (" + commandList() + "); see --help");
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        // "help encode" is rewritten as "encode --help" to show the same text, and words after the
        // command are dropped; "help help" turns into "--help --help", which gives the program
        // help.
        if (first == "help" && args.size() > 1) {
            std::vector<std::string> rest{args[1], "--help"};
            return ParseArguments(rest, dates, now, files);
        }
        return help(Command::None, ProgramHelp());
    }
    if (first == "--version") {
        Arguments a;
        a.outcome = Arguments::Version;
        // Adjacent string literals are joined, so TARVO_VERSION must expand to a string literal.
        a.text = "tarvo-cli " TARVO_VERSION;
        return a;
    }
    if (first == "record") return parseRecord(args, dates, now, files);
    if (first == "encode") return parseEncode(args, files);
    if (first == "sources") {
        if (wantsHelp(args, 1)) return help(Command::Sources, SourcesHelp());
        // An empty option table makes every option word an unknown-option error.
        const Scanned s = scan(args, 1, {});
        if (!s.error.empty()) return failure("sources", s.error);
        if (!s.positionals.empty())
            return failure("sources", "unexpected argument '" + s.positionals[0] + "'");
        Arguments a;
        a.outcome = Arguments::Run;
        a.command = Command::Sources;
        return a;
    }
    if (first == "level") {
        if (wantsHelp(args, 1)) return help(Command::Level, LevelHelp());
        const Scanned s = scan(args, 1, {});
        if (!s.error.empty()) return failure("level", s.error);
        if (s.positionals.empty()) return failure("level", "missing PERCENT (0 to 100)");
        if (s.positionals.size() > 1)
            return failure("level", "unexpected argument '" + s.positionals[1] + "'");
        const auto percent = ParseInteger(s.positionals[0]);
        // ParseInteger's result is checked against 0 to 100 before the narrowing cast.
        if (!percent || *percent < 0 || *percent > 100)
            return failure("level", "PERCENT: '" + s.positionals[0] + "' is not 0 to 100");
        Arguments a;
        a.outcome = Arguments::Run;
        a.command = Command::Level;
        a.levelPercent = static_cast<int>(*percent);
        return a;
    }
    if (first == "recover") {
        if (wantsHelp(args, 1)) return help(Command::Recover, RecoverHelp());
        const Scanned s = scan(args, 1, {{"--discard", false}});
        if (!s.error.empty()) return failure("recover", s.error);
        Arguments a;
        a.outcome = Arguments::Run;
        a.command = Command::Recover;
        a.recover.discard = s.values.count("--discard") > 0;
        if (s.positionals.empty()) {
            if (a.recover.discard) return failure("recover", "--discard needs the number N");
            return a;
        }
        const std::string& number = s.positionals[0];
        // Only one to six digits pass, so std::stoi can neither throw nor overflow; "0" and "000"
        // are then rejected as zero.
        const bool digits = !number.empty() && number.size() <= 6 &&
                            number.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoi(number) == 0)
            return failure("recover", "the number: '" + number + "' (1, 2, ... as listed)");
        a.recover.number = std::stoi(number);
        // With --discard only the number may follow; without it, OUT is required.
        if (a.recover.discard) {
            if (s.positionals.size() > 1)
                return failure("recover", "unexpected argument '" + s.positionals[1] + "'");
            return a;
        }
        if (s.positionals.size() < 2) return failure("recover", "missing OUT or --discard");
        if (s.positionals.size() > 2)
            return failure("recover", "unexpected argument '" + s.positionals[2] + "'");
        a.recover.output = s.positionals[1];
        return a;
    }
    if (first == "update") {
        if (wantsHelp(args, 1)) return help(Command::Update, UpdateHelp());
        const Scanned s =
            scan(args, 1, {{"--check", false}, {"--server", true}, {"--public-key", true}});
        if (!s.error.empty()) return failure("update", s.error);
        if (!s.positionals.empty())
            return failure("update", "unexpected argument '" + s.positionals[0] + "'");
        Arguments a;
        a.outcome = Arguments::Run;
        a.command = Command::Update;
        a.update.check = s.values.count("--check") > 0;
        if (const std::string* v = s.value("--server")) a.update.server = *v;
        if (const std::string* v = s.value("--public-key")) {
            // The public key matters only for a download, so it is rejected together with --check.
            if (a.update.check) return failure("update", "--public-key does not apply to --check");
            a.update.publicKey = *v;
        }
        return a;
    }
    // A word starting with '-' that is none of --help, -h or --version is reported as an option,
    // not a command.
    if (!first.empty() && first[0] == '-') return failure("", "unknown option '" + first + "'");
    return failure("", "unknown command '" + first + "' (" + commandList() + ")");
}

}  // namespace tarvo::cli
