/*
 * Turns an encoding outcome into text for the error stream. Each failure status gets one sentence
 * that names the files involved, the cause and what to do next. Separate notes cover a successful
 * encoding whose source ended early or whose samples were rounded. Texts from the audio library
 * and the encoder may span several lines, so they pass through TextLines and FoldLines to keep
 * each message on one line. Small helpers supply the shared pieces: quoting, parenthesised
 * details, the encoder's last words and the command it ran as.
 */
#include "cli/encodefailure.h"

#include <vector>

#include "cli/console.h"
#include "encode/audioerrortext.h"
#include "encode/commandline.h"
#include "encode/encodemessages.h"

namespace tarvo::cli {
namespace {

constexpr std::size_t kEncoderLines = 3;  // the encoder's last words that are shown

std::string quoted(const std::string& name) {
    return "'" + name + "'";
}

// " (the library's words)" folded into one line; nothing when there are none.
std::string inParentheses(const std::string& text) {
    const std::string folded = FoldLines(TextLines(text));
    // An empty or blank detail adds nothing, rather than an empty "()".
    return folded.empty() ? std::string() : " (" + folded + ")";
}

// The encoder's last lines, folded; nothing when it wrote none.
std::string encoderWords(const EncodeOutcome& o) {
    std::vector<std::string> lines = TextLines(o.exit.messages);
    // Only the last lines are kept: of five lines, the third to the fifth are shown.
    if (lines.size() > kEncoderLines) lines.erase(lines.begin(), lines.end() - kEncoderLines);
    const std::string folded = FoldLines(lines);
    return folded.empty() ? std::string() : "; it said: " + folded;
}

// An empty command line adds nothing.
std::string ranAs(const EncodeOutcome& o) {
    return o.commandLine.empty() ? std::string() : "; it ran as: " + o.commandLine;
}

std::string sourceProblem(const EncodeOutcome& o) {
    // A format error gets its own wording. For any other code, the detail follows the library's
    // error text; for a file-open error, the detail stands alone.
    if (o.errorCode == platform::kAudioErrorFormat) {
        return quoted(o.source) + " holds no audio that can be decoded" + inParentheses(o.detail) +
               "; give a file with sound in it, such as a WAVE, MP3 or Ogg file";
    }
    std::string why = FoldLines(TextLines(o.detail));
    if (o.errorCode != platform::kAudioErrorFileOpen) {
        why = AudioErrorText(o.errorCode) + (why.empty() ? std::string() : ": " + why);
    }
    return quoted(o.source) + " cannot be opened as audio" +
           (why.empty() ? std::string() : " (" + why + ")") +
           ": it is empty, unreadable or no audio file; give a WAVE, MP3, Ogg or other audio "
           "file";
}

std::string notCreated(const EncodeOutcome& o) {
    // There are three cases, chosen by error code: no encoder available, a failed creation, and
    // any other code, which is read as a setup problem with the chosen settings.
    if (o.errorCode == platform::kAudioErrorNotAvailable) {
        return "the installed FFmpeg has no encoder for " + quoted(o.output) +
               "; install the full libavcodec of your distribution, or choose another --format";
    }
    if (o.errorCode != platform::kAudioErrorCreate) {
        return "the encoder could not be set up for " + quoted(o.output) + " (" +
               AudioErrorText(o.errorCode) + "); choose another --bitrate, --freq or --mode";
    }
    return "no file can be created beside " + quoted(o.output) +
           "; check that its folder is writable and has free space";
}

}  // namespace

std::string EncodeFailureLine(const EncodeOutcome& o) {
    // The audio library itself is missing: its reason names what to install.
    if (o.errorCode == platform::kAudioErrorModule && !o.detail.empty()) return o.detail + ".";
    // The missing-library check above runs first, so it applies whatever the status, but only when
    // there is a detail to show.
    switch (o.status) {
        // Started and Completed are not failures, so they give an empty line.
        case EncodeStatus::Started:
        case EncodeStatus::Completed:
            return {};
        case EncodeStatus::Cancelled:
            return "interrupted; the encoding was stopped and " + quoted(o.output) +
                   " was not written.";
        case EncodeStatus::Busy:
            return "an encoding is already running; wait until it has finished.";
        case EncodeStatus::NoSource:
            return "no input file was named; name the file to encode.";
        case EncodeStatus::OutputIsSource:
            return quoted(o.output) + " would replace its own source; name another output file.";
        case EncodeStatus::SourceUnopenable:
            return sourceProblem(o) + ".";
        case EncodeStatus::NothingToEncode:
            return "there is nothing to encode: " + quoted(o.source) +
                   " holds no audio, so nothing was written; give a file with sound in it.";
        case EncodeStatus::UnusableSetting:
            // The setting's name and value come from the outcome: setting "bitrate" with value
            // "999" gives "the bitrate '999' cannot be used; …".
            return "the " + o.setting + " '" + o.value +
                   "' cannot be used; 'tarvo-cli encode --help' lists the values offered.";
        case EncodeStatus::CannotConvert:
            return "the audio of " + quoted(o.source) + " cannot be converted to " +
                   DescribePlan(o.type, o.plan) + " (" + AudioErrorText(o.errorCode) +
                   "); choose another --freq or --mode.";
        case EncodeStatus::EncoderMissing:
            return "the encoder program " + quoted(o.program) + " was found neither in " +
                   o.programFolder + " nor on the PATH; install the Debian package " +
                   quoted(EncoderPackage(o.program)) + " and encode again.";
        case EncodeStatus::EncoderNotStarted:
            return "the encoder could not be started" + ranAs(o) +
                   "; check that it is a program that can run, or install it again.";
        case EncodeStatus::OutputNotCreated:
        case EncodeStatus::WriterNotOpened:
            return notCreated(o) + ".";
        case EncodeStatus::EncoderFailed:
            // A normal exit shows its exit code; any other exit is reported as killed by a signal.
            return "the encoder failed (" +
                   (o.exit.exitedNormally ? "exit code " + std::to_string(o.exit.exitCode)
                                          : std::string("killed by a signal")) +
                   "), so " + quoted(o.output) + " was not written" + encoderWords(o) + ranAs(o) +
                   ".";
        case EncodeStatus::OutputInvalid:
            return "the encoder reported success but left no decodable file, so " +
                   quoted(o.output) + " was not written" + ranAs(o) + "; install it again.";
        case EncodeStatus::WriteFailed:
            return "writing " + quoted(o.output) +
                   " failed, so it was not written; check the free space and the folder's "
                   "permissions.";
        case EncodeStatus::ReadFailed:
            // An empty codec in what was written means nothing was kept. Otherwise the output is
            // said to hold the audio read before the failure.
            return "reading " + quoted(o.source) + " failed before its end" +
                   inParentheses(o.detail) +
                   (o.written.codec.empty()
                        ? ", so " + quoted(o.output) + " was not written; check the input file."
                        : "; " + quoted(o.output) +
                              " holds the audio up to there; check the input file.");
        case EncodeStatus::TooShort:
            return quoted(o.source) + " is too short to be encoded as " + TypeName(o.type) + " (" +
                   SecondsText(o.sourceSeconds) + " s), so " + quoted(o.output) +
                   " was not written; give a longer input, or choose --format flac or wma.";
    }
    // Reached only for a status value outside the cases above.
    return {};
}

std::vector<std::string> EncodeNoteLines(const EncodeOutcome& o) {
    std::vector<std::string> notes;
    // A stated length above zero marks a source that is shorter than its header says.
    if (o.statedSeconds > 0) {
        notes.push_back(quoted(o.source) + " ends early: its header states " +
                        SecondsText(o.statedSeconds) + " s, but only " +
                        SecondsText(o.presentSeconds) +
                        " s of audio are there; that part was encoded.");
    }
    // The wording depends on whether the source held floating-point samples or integer samples of
    // sourceBits bits.
    if (o.roundedSamples > 0) {
        notes.push_back(
            "FLAC holds at most 24 bits a sample: " + std::to_string(o.roundedSamples) + " " +
            (o.sourceFloating ? std::string("floating-point samples")
                              : "of the " + std::to_string(o.sourceBits) + "-bit samples") +
            " of " + quoted(o.source) + " were rounded to 24 bits.");
    }
    return notes;
}

}  // namespace tarvo::cli
