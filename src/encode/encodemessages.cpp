/*
 * Turns an EncodeOutcome into what the user is shown. EncodeMessageText picks a text by status,
 * except that a missing audio library takes precedence over any status. Three small helpers quote
 * names, append the library's own detail after a blank line, and phrase encoder failures.
 * ShowEncodeOutcome joins these: a completed encoding shows only its source notes, Started and
 * Cancelled show nothing, and every other status shows EncodeMessageText in a box styled by
 * EncodeMessageStyle. SecondsText, TypeName and WrittenFormatText format the numbers and names
 * that these texts and their callers embed; line breaks are written as CRLF.
 */
#include "encode/encodemessages.h"

#include <cctype>
#include <cstdio>

#include "encode/audioerrortext.h"
#include "encode/commandline.h"

namespace tarvo {

namespace {

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

// An empty detail adds nothing; otherwise it follows after a blank line, the same CRLF pair that
// separates parts throughout these texts.
std::string withDetail(std::string text, const std::string& detail) {
    return detail.empty() ? text : text + "\r\n\r\n" + detail;
}

// Shared by EncoderFailed and OutputInvalid: the reason in parentheses, then the command line when
// one was recorded, then whatever the encoder printed (exit.messages).
std::string encoderFailure(const EncodeOutcome& o, const std::string& why) {
    std::string text =
        "The encoder failed (" + why + "), so " + inQuotes(o.output) + " was not written.";
    if (!o.commandLine.empty()) text += "\r\n\r\n" + o.commandLine;
    return withDetail(text, o.exit.messages);
}

}  // namespace

std::string EncodeMessageText(const EncodeOutcome& o) {
    // The audio library itself is missing: its reason names what to install.
    if (o.errorCode == platform::kAudioErrorModule && !o.detail.empty()) {
        std::string text = o.detail + ".";
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        return text;
    }
    switch (o.status) {
        // No text: Started is still running, Completed speaks through EncodeSourceNotes, and
        // Cancelled followed the user's own Exit.
        case EncodeStatus::Started:
        case EncodeStatus::Completed:
        case EncodeStatus::Cancelled:
            return {};
        case EncodeStatus::Busy:
            return "An encoding is already running. Wait until it has finished, or press Exit to "
                   "stop it.";
        case EncodeStatus::NoSource:
            return "No source file was chosen. Choose the file to encode with Open file.";
        case EncodeStatus::OutputIsSource:
            return "The encoded file " + inQuotes(o.output) +
                   " cannot replace its own source. Choose another name for it.";
        case EncodeStatus::SourceUnopenable:
            // The error text comes first, then the quoted source. kAudioErrorFormat means the file
            // holds nothing decodable; every other code is phrased as the file not opening.
            return withDetail(AudioErrorText(o.errorCode) + "\r\n\r\n" + inQuotes(o.source) +
                                  (o.errorCode == platform::kAudioErrorFormat
                                       ? " holds no audio that can be decoded."
                                       : " cannot be opened."),
                              o.detail);
        case EncodeStatus::NothingToEncode:
            return "There is nothing to encode: " + inQuotes(o.source) +
                   " holds no audio. Nothing was written.";
        case EncodeStatus::UnusableSetting:
            return "The encoder setting " + o.setting + " (\"" + o.value +
                   "\") cannot be used. Choose the format and its settings again.";
        case EncodeStatus::CannotConvert:
            // For WMA the library's error text stands alone; for other types DescribePlan names
            // the target, e.g. «22050 Hz, stereo, 80 kbit/s».
            return o.wma ? AudioErrorText(o.errorCode)
                         : "The audio of " + inQuotes(o.source) + " cannot be converted to " +
                               DescribePlan(o.type, o.plan) + ": " + AudioErrorText(o.errorCode);
        case EncodeStatus::EncoderMissing:
            return "The encoder program " + inQuotes(o.program) +
                   " was found neither in the program's folder (" + o.programFolder +
                   ") nor on the PATH. Install the Debian package " +
                   inQuotes(EncoderPackage(o.program)) + " and encode again.";
        case EncodeStatus::EncoderNotStarted:
            return "The encoder could not be started:\r\n" + o.commandLine;
        case EncodeStatus::OutputNotCreated:
            return AudioErrorText(o.errorCode) + "\r\n\r\n" + inQuotes(o.output);
        case EncodeStatus::WriterNotOpened:
            return AudioErrorText(o.errorCode);
        case EncodeStatus::EncoderFailed:
            // A normal exit shows its code, e.g. «exit code 1»; a process ended by a signal shows
            // no code.
            return encoderFailure(o, o.exit.exitedNormally
                                         ? "exit code " + std::to_string(o.exit.exitCode)
                                         : std::string("killed by a signal"));
        case EncodeStatus::OutputInvalid:
            return encoderFailure(o, "it reported success but left no decodable file");
        case EncodeStatus::WriteFailed:
            return "Writing " + inQuotes(o.output) + " failed, so it was not written.";
        case EncodeStatus::ReadFailed:
            // A non-empty written.codec means the partial output read back as the codec and was
            // kept, so the text says it holds the audio up to the failure.
            return withDetail("Reading " + inQuotes(o.source) + " failed before its end; " +
                                  (o.written.codec.empty()
                                       ? "nothing of it could be encoded, so " +
                                             inQuotes(o.output) + " was not written."
                                       : inQuotes(o.output) + " holds the audio up to there."),
                              o.detail);
        case EncodeStatus::TooShort:
            return inQuotes(o.source) + " is too short to be encoded as " + TypeName(o.type) +
                   " (" + SecondsText(o.sourceSeconds) + " s). Nothing was written.";
    }
    // Reached only when status holds a value that no case names.
    return {};
}

// Prints three decimals, then strips trailing zeros while keeping one digit after the point: 600
// gives "600.000", then "600.", then "600.0"; 0.07 gives "0.070", then "0.07".
std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    std::string shown = text;
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown += '0';
    return shown;
}

std::string TypeName(const std::string& type) {
    if (type == "MP3C" || type == "MP3V" || type == "MP3A") return "MP3";
    if (type == "OGGC" || type == "OGGV") return "Ogg Vorbis";
    if (type == "OPUS") return "Opus";
    // Names not listed above, such as "MP2", "WMA" or "FLAC", are returned unchanged.
    return type;
}

std::vector<std::string> EncodeSourceNotes(const EncodeOutcome& o) {
    std::vector<std::string> notes;
    // statedSeconds above 0 marks a source that ends before its header says it does.
    // roundedSamples above 0 marks a FLAC encoding that rounded samples. The floating-point
    // wording leaves sourceBits out.
    if (o.statedSeconds > 0) {
        notes.push_back(inQuotes(o.source) + " ends early: its header states " +
                        SecondsText(o.statedSeconds) + " s, but only " +
                        SecondsText(o.presentSeconds) +
                        " s of audio are there. That part was encoded.");
    }
    if (o.roundedSamples > 0) {
        const std::string count = std::to_string(o.roundedSamples);
        notes.push_back(o.sourceFloating
                            ? "A FLAC file holds at most 24 bits a sample: " + count +
                                  " floating-point samples of " + inQuotes(o.source) +
                                  " were rounded to 24 bits."
                            : "A FLAC file holds at most 24 bits a sample: " + count + " of the " +
                                  std::to_string(o.sourceBits) + "-bit samples of " +
                                  inQuotes(o.source) + " were rounded to 24 bits.");
    }
    return notes;
}

int EncodeMessageStyle(const EncodeOutcome& o) {
    return o.status == EncodeStatus::WriterNotOpened ? o.errorCode : platform::MB_OK;
}

void ShowEncodeOutcome(platform::Dialogs& dialogs, const EncodeOutcome& o) {
    const std::string text = EncodeMessageText(o);
    if (o.status == EncodeStatus::Completed) {
        // One box for each thing the source turned out to hold.
        for (const std::string& note : EncodeSourceNotes(o)) {
            dialogs.messageBox(note, platform::MB_OK, "Tarvo");
        }
        return;
    }
    // Started means finished() will bring the real outcome later, so no box is shown yet.
    if (o.status == EncodeStatus::Started || o.status == EncodeStatus::Cancelled) return;
    dialogs.messageBox(text, EncodeMessageStyle(o), "Tarvo");
}

std::string WrittenFormatText(const WrittenFormat& w) {
    // Channel counts above two are shown as a number, e.g. 6 gives «6 channels».
    std::string text = std::to_string(w.sampleRateHz) + " Hz, " +
                       (w.channels == 1   ? std::string("mono")
                        : w.channels == 2 ? std::string("stereo")
                                          : std::to_string(w.channels) + " channels");
    if (w.bitrateKbps > 0) text += ", " + std::to_string(w.bitrateKbps) + " kbit/s";
    return text;
}

}  // namespace tarvo
