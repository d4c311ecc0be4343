/*
 * Drives the MCI waveaudio device capture, and the sequencer midi, by building command strings and
 * reading their text replies. Most operations make a Sender, which sends each command, shows each
 * failure's messages, counts it into the engine's failures_ and reports Failed when that count
 * rose during the operation. Replies are read by parseReply, and numbers for the user are written
 * by shortestDecimal, formatF and formatG. Several commands set the device's time format first, so
 * the unit of a later length or position reply depends on the last format command sent. Mode,
 * RecordedFrames, tellDiskStall, DropoutText and CheckCaptureFault query the device directly and
 * show no failure message.
 */
#include "capture/captureengine.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>

namespace tarvo {
namespace {

constexpr const char* kTitle = "Tarvo";

// Reply buffer lengths: queries whose reply is read, commands whose reply is ignored,
// and commands sent without a buffer.
constexpr std::uint32_t kQueryBuffer = 255;
constexpr std::uint32_t kIgnoredBuffer = 260;
constexpr std::uint32_t kNoBuffer = 0;

constexpr const char* kCrLf = "\r\n";

// A decimal integer reply, blanks around it allowed; nothing else converts.
std::optional<std::int64_t> parseReply(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Trailing CR and LF are trimmed as well as blanks and tabs; leading CR or LF is not.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    // from_chars rejects a leading '+', so one is dropped here; "-5" parses as is.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole rest must be a number: " 12\r\n" gives 12, while "12 ms", "" and an out-of-range
    // value give nothing.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Shortest round-trip decimal in plain (never exponential) notation, "." as separator.
std::string shortestDecimal(double value) {
    // -0.0 compares equal to 0, so this assignment turns a negative zero into plain 0.
    if (value == 0) value = 0;  // no "-0"
    std::array<char, 400> buffer{};
    // Without a precision, to_chars writes the shortest form that reads back exactly: 12.5 gives
    // "12.5" and 0.35 gives "0.35".
    auto [ptr, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer.data(), ptr);
}

// F: shortest decimal with "." and one leading blank where a minus sign would stand.
std::string formatF(double value) {
    std::string text = shortestDecimal(value);
    // The text is never empty here: 12.5 becomes " 12.5", while -3 stays "-3".
    return text.front() == '-' ? text : " " + text;
}

// G: shortest decimal with the locale's decimal separator and no leading blank.
std::string formatG(double value) {
    std::string text = shortestDecimal(value);
    // The separator comes from the default QLocale at each call, so 275.625 reads "275,625" under
    // a comma locale.
    const std::string separator = QLocale().decimalPoint().toStdString();
    if (auto dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, separator);
    return text;
}

// Sends commands and shows their failures; counts the failures into `failures` and tells
// whether any happened since it was made.
class Sender {
public:
    // before_ snapshots the shared counter, so outcome() reflects only commands sent through this
    // Sender.
    Sender(platform::Mci& mci, platform::Dialogs& dialogs, int& failures)
        : mci_(mci), dialogs_(dialogs), failures_(failures), before_(failures) {}

    CaptureOutcome outcome() const {
        return failures_ > before_ ? CaptureOutcome::Failed : CaptureOutcome::Done;
    }

    void show(const std::string& message) { dialogs_.messageBox(message, platform::MB_OK, kTitle); }

    // Sends `command` with a reply buffer of `replyLength` characters (none when 0); on a
    // non-zero result shows each failure message in its own box. True on success.
    bool send(const std::string& command, std::uint32_t replyLength,
              std::initializer_list<std::string> failureMessages, std::string* reply = nullptr) {
        // One character beyond the largest reply length used, so the zero-filled buffer always
        // ends in a terminating zero.
        std::array<char, kIgnoredBuffer + 1> buffer{};
        const std::uint32_t code =
            mci_.mciSendString(command, replyLength > 0 ? buffer.data() : nullptr, replyLength);
        // The reply is copied even after a failure; every caller tests the result before using it.
        if (reply) *reply = buffer.data();
        if (code == 0) return true;
        ++failures_;
        // Each message gets its own box, in order; an empty list counts the failure without
        // showing anything.
        for (const std::string& message : failureMessages) show(message);
        return false;
    }

    // A status query read as a decimal integer; 0 when it fails or its reply is no number.
    std::int64_t query(const std::string& command, const std::string& failureMessage) {
        std::string reply;
        if (!send(command, kQueryBuffer, {failureMessage}, &reply)) return 0;
        // A failed send has already shown its message; a reply that is no number gives 0 silently.
        return parseReply(reply).value_or(0);
    }

private:
    platform::Mci& mci_;
    platform::Dialogs& dialogs_;
    int& failures_;
    const int before_;
};

// With a MIDI file: its message (on-demand recording only), "open <MidiFile> type sequencer
// alias midi", "play midi".
void playMidiFile(Sender& mci, const SharedValues& values) {
    if (!values.MidiFile.empty()) {
        // The notice appears only when RecordImmediately is set; opening and playing happen either
        // way.
        if (values.RecordImmediately)
            mci.show("Midi file " + values.MidiFile + " will be recorded");
        // A failed open does not stop the play command from being sent; both failures are counted.
        mci.send("open " + values.MidiFile + " type sequencer alias midi", kIgnoredBuffer,
                 {"Opening midi file failed!"});
        mci.send("play midi", kIgnoredBuffer, {"Playing midi file failed!"});
    }
}

}  // namespace

CaptureEngine::CaptureEngine(platform::Mci& mci, platform::Dialogs& dialogs,
                             platform::FileSystem& files, SharedValues& values,
                             SessionState& session)
    : mci_(mci), dialogs_(dialogs), files_(files), values_(values), session_(session) {}

CaptureOutcome CaptureEngine::OpenCapture() {
    input_.reset();
    // Cleared so RecordedSource reports only sources seen for the new recording.
    recordedSource_.clear();
    Sender mci(mci_, dialogs_, failures_);
    // Closing every device first, the sequencer midi included, frees the alias capture for the
    // open that follows.
    mci.send("close all", kIgnoredBuffer, {"Closing all MCI operations failed!"});
    mci.send("open new type waveaudio alias capture", kIgnoredBuffer, {"Opening new wave failed!"});
    return mci.outcome();
}

CaptureOutcome CaptureEngine::SetCaptureFormat() {
    Sender mci(mci_, dialogs_, failures_);
    const auto channelBits =
        static_cast<std::int16_t>(values_.ChannelCount * values_.BitsPerSample);
    // Bytes per sample frame: 2 channels of 16 bits give 32 bits, alignment 4, and at 44100 Hz
    // bytespersec 176400.
    const auto alignment = static_cast<std::int32_t>(std::nearbyint(channelBits / 8.0));
    const std::int64_t bytesPerSecond = std::int64_t{alignment} * values_.SampleRate;
    const std::string format = "set capture alignment " + std::to_string(alignment) +
                               " bitspersample " + std::to_string(values_.BitsPerSample) +
                               " samplespersec " + std::to_string(values_.SampleRate) +
                               " channels " + std::to_string(values_.ChannelCount) +
                               " bytespersec " + std::to_string(bytesPerSecond);
    // The seek is sent before the format, and each command is sent even when the one before
    // failed.
    mci.send("seek capture to start", kIgnoredBuffer, {"Starting recording failed!"});
    mci.send(format, kIgnoredBuffer, {"Settings for recording not consistent"});
    return mci.outcome();
}

CaptureOutcome CaptureEngine::StartRecording() {
    Sender mci(mci_, dialogs_, failures_);
    playMidiFile(mci, values_);
    mci.send("record capture", kIgnoredBuffer,
             {"Recording not possible, please restart your computer..."});
    return mci.outcome();
}

CaptureOutcome CaptureEngine::ArmRecording(const SoundTrigger& trigger, bool firstWait) {
    Sender mci(mci_, dialogs_, failures_);
    if (firstWait) playMidiFile(mci, values_);
    const auto milliseconds = [](double seconds) {
        // Negative times become 0 and the rest round to whole milliseconds: 1.2345 s gives "1235".
        return std::to_string(std::llround(std::max(seconds, 0.0) * 1000));
    };
    // Hundredths of a dB are plenty; the device takes a plain decimal.
    const long long hundredths = std::llround(std::clamp(trigger.ThresholdDbfs, -120.0, 0.0) * 100);
    // The digits are built from the magnitude, which is never negative after the clamp, and the
    // sign is added last: -12.345 dB gives -1235 hundredths, "12", fraction 35, then "-12.35".
    std::string threshold = std::to_string(-hundredths / 100);
    if (hundredths % 100 != 0) {
        const long long fraction = -hundredths % 100;
        // The ".0" keeps one-digit fractions in place: -605 hundredths give "6.05", not "6.5".
        threshold += (fraction < 10 ? ".0" : ".") + std::to_string(fraction);
    }
    if (hundredths < 0) threshold = "-" + threshold;
    // Only the pre-roll is capped; the silence time goes out as given, after negatives become 0.
    mci.send("set capture trigger " + threshold + " preroll " +
                 milliseconds(std::min(trigger.PreRollSeconds, kMaxPreRollSeconds)) + " silence " +
                 milliseconds(trigger.StopAfterSilenceSeconds),
             kIgnoredBuffer, {"Recording not possible, please restart your computer..."});
    mci.send("record capture armed", kIgnoredBuffer,
             {"Recording not possible, please restart your computer..."});
    return mci.outcome();
}

CaptureMode CaptureEngine::Mode() {
    std::array<char, kQueryBuffer + 1> reply{};
    // Goes around Sender, so a failed query shows nothing and counts no failure.
    if (mci_.mciSendString("status capture mode", reply.data(), kQueryBuffer) != 0)
        return CaptureMode::Unknown;
    // The whole reply must match: "Stopped" or "stopped " gives Unknown.
    const std::string_view mode = reply.data();
    if (mode == "stopped") return CaptureMode::Stopped;
    if (mode == "recording") return CaptureMode::Recording;
    if (mode == "paused") return CaptureMode::Paused;
    if (mode == "playing") return CaptureMode::Playing;
    if (mode == "armed") return CaptureMode::Armed;
    return CaptureMode::Unknown;
}

CaptureOutcome CaptureEngine::KeepRecordingForRecovery() {
    // A failure is counted here but shown to no one.
    if (mci_.mciSendString("set capture spool keep", nullptr, kNoBuffer) == 0)
        return CaptureOutcome::Done;
    ++failures_;
    return CaptureOutcome::Failed;
}

CaptureOutcome CaptureEngine::RecordUntil(std::uint32_t frames) {
    Sender mci(mci_, dialogs_, failures_);
    // Samples must be the time format before the record command, so that its end point counts
    // sample frames; a failure of this step is counted without a message.
    mci.send("set capture time format samples", kNoBuffer, {});
    mci.send("record capture to " + std::to_string(frames), kIgnoredBuffer,
             {"Recording not possible, please restart your computer..."});
    return mci.outcome();
}

std::optional<std::uint64_t> CaptureEngine::RecordedFrames() {
    std::array<char, kQueryBuffer + 1> reply{};
    // The status query is sent only when the format command succeeded, and the device's time
    // format stays at samples afterwards.
    if (mci_.mciSendString("set capture time format samples", nullptr, kNoBuffer) != 0 ||
        mci_.mciSendString("status capture length", reply.data(), kQueryBuffer) != 0)
        return std::nullopt;
    const std::optional<std::int64_t> frames = parseReply(reply.data());
    // A negative length counts as no answer, like a failed query.
    if (!frames || *frames < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*frames);
}

void CaptureEngine::PauseCapture() {
    // Neither shows nor counts a failure.
    mci_.mciSendString("pause capture", nullptr, kNoBuffer);
}

CaptureOutcome CaptureEngine::StopRecording() {
    Sender mci(mci_, dialogs_, failures_);
    mci.send("stop capture", kNoBuffer, {"Stopping recording failed!"});
    if (!values_.MidiFile.empty())
        mci.send("stop midi", kIgnoredBuffer, {"Stopping playing midi file failed!"});
    // Runs after both stops; its queries bypass Sender, so they add no failure to the outcome.
    tellDiskStall();
    return mci.outcome();
}

void CaptureEngine::tellDiskStall() {
    std::array<char, kQueryBuffer + 1> reply{};
    // Milliseconds make the diskwait reply two times in ms; this command's result is not checked.
    mci_.mciSendString("set capture time format ms", nullptr, kNoBuffer);
    if (mci_.mciSendString("status capture diskwait", reply.data(), kQueryBuffer) != 0) return;
    const std::string_view text = reply.data();
    // The reply holds two numbers split by a blank: "3500 1200" means the device waited 3500 ms
    // with 1200 ms in memory only.
    const auto blank = text.find(' ');
    if (blank == std::string_view::npos) return;
    const std::optional<std::int64_t> waitedMs = parseReply(text.substr(0, blank));
    const std::optional<std::int64_t> inMemoryMs = parseReply(text.substr(blank + 1));
    // Only a wait of at least kDiskStallMs with some part still in memory is told.
    if (!waitedMs || !inMemoryMs || *waitedMs < kDiskStallMs || *inMemoryMs <= 0) return;
    // Zeroed so that a reply shorter than the last one leaves nothing of it behind.
    reply.fill(0);
    std::string folder = "the spool folder";
    if (mci_.mciSendString("status capture spoolfolder", reply.data(), kQueryBuffer) == 0 &&
        reply[0] != 0)
        folder = reply.data();
    // Whole seconds for the wait and the shortest decimal for the in-memory part: "3500 1200"
    // shows "3 s" and "1.2 s".
    dialogs_.messageBox(
        "Recording stopped, but the disk holding it (" + folder + ") has not answered for " +
            std::to_string(*waitedMs / 1000) + " s: the last " +
            shortestDecimal(static_cast<double>(*inMemoryMs) / 1000) +
            " s of the recording are in memory only.\r\nSave the recording now, on another "
            "disk, before ending Tarvo. The part on the disk stays there for recovery, and "
            "Tarvo adds the rest once the disk answers.",
        platform::MB_OK | platform::MB_ICONEXCLAMATION, kTitle);
}

CaptureOutcome CaptureEngine::SaveCapture(const std::string& name) {
    Sender mci(mci_, dialogs_, failures_);
    std::string target = name;
    const bool blank = HasBlank(name);
    if (blank) {
        target = ShortPathOf(name);
        // When no alias can be formed, the requested name itself is sent.
        if (target.empty()) target = name;
    }
    const std::string failure = "Saving file failed, file name was: " + name;
    bool rf64 = false;
    bool saved = false;
    // Where the service hands out the recording, a worker job writes the file; otherwise the plain
    // save command does.
    if (const std::shared_ptr<platform::MciRecording> held = mci_.heldRecording("capture")) {
        SaveJob job([&](const SaveJob::Progress& progress) {
            // rf64 is handed to saveWave by reference and is read after the job to tell which
            // format was written.
            return held->saveWave(target, progress, rf64);
        });
        job.start();
        QuietSaveWaiter quiet;
        (saveWaiter_ ? *saveWaiter_ : static_cast<SaveWaiter&>(quiet))
            .wait(job, "Saving the recording as WAVE to " + name);
        // The wait ended before the save when the program is ending: the save stops, the target
        // stays as it was, and the shutdown says what becomes of the recording.
        const bool cutShort = job.running();
        if (cutShort) job.cancel();
        // Saved only when the job ran to its end with result 0; a save cut short counts as failed
        // but shows nothing.
        saved = !cutShort && job.result() == 0;
        if (saved) {
            held->markSaved(rf64);
        } else {
            ++failures_;
            if (!cutShort)
                mci.show(job.stopped() ? "Saving file was cancelled, file name was: " + name +
                                             "\r\nNothing was written; the recording is kept."
                                       : failure);
        }
    } else {
        std::string reply;
        saved = mci.send("save capture " + target, kIgnoredBuffer, {failure}, &reply);
        // On this path the device's reply "rf64" is the only sign that RF64 was written.
        rf64 = saved && reply == "rf64";
    }
    if (saved && rf64) dialogs_.messageBox(Rf64Notice(name), platform::MB_OK, kTitle);
    // The short-name fields are set only after a successful save to a name with a blank.
    if (saved && blank) {
        session_.ShortSaveName = target;
        session_.LongSaveName = name;
        session_.SavedUnderShortName = true;
    }
    return mci.outcome();
}

std::uint32_t CaptureEngine::SaveWaveCopy(const std::string& path) {
    // Counts a failure but shows no message, leaving the reaction to the caller.
    const std::uint32_t code = mci_.mciSendString("save capture " + path, nullptr, kNoBuffer);
    if (code != 0) ++failures_;
    return code;
}

CaptureEngine::HeldSamples CaptureEngine::RecordingSamples() {
    const std::shared_ptr<platform::MciRecording> held = mci_.heldRecording("capture");
    // No held recording gives empty samples and an empty markSaved.
    if (!held) return {};
    auto samples = std::make_shared<platform::PcmSamples>();
    samples->sampleRateHz = static_cast<int>(held->samplesPerSec());
    samples->channels = held->channels();
    samples->bitsPerSample = held->bitsPerSample();
    samples->lengthBytes = held->lengthBytes();
    // The read callback holds its own copy of the shared pointer, so the recording stays alive as
    // long as the samples do.
    samples->read = [held](std::uint64_t at, std::uint8_t* data, std::size_t n) {
        return held->readAt(at, data, n);
    };
    // Marks the recording saved with false for the RF64 flag that a WAVE save passes.
    return {std::move(samples), [held] { held->markSaved(false); }};
}

std::string CaptureEngine::Rf64Notice(const std::string& name) {
    return "The recording is longer than a WAVE file can hold (4 GB), so " + name +
           " was saved as RF64, the 64-bit form of WAVE that FFmpeg, sox and most sound editors "
           "read.";
}

CaptureOutcome CaptureEngine::CloseCapture() {
    Sender mci(mci_, dialogs_, failures_);
    mci.send("close capture", kNoBuffer, {"Closing MCI failed!"});
    return mci.outcome();
}

std::int32_t CaptureEngine::GetPosition() {
    Sender mci(mci_, dialogs_, failures_);
    // Milliseconds are set first so that the position reply is in milliseconds.
    mci.send("set capture time format ms", kIgnoredBuffer,
             {"Setting format in milliseconds failed!"});
    std::string reply;
    if (!mci.send("status capture position", kQueryBuffer,
                  {"Finding position failed!", "Error in position"}, &reply))
        return 0;
    const std::int64_t positionMs = parseReply(reply).value_or(0);
    // A position outside the 32-bit range reads as 0, as a failed query does.
    if (positionMs < std::numeric_limits<std::int32_t>::min() ||
        positionMs > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(positionMs);
}

CaptureOutcome CaptureEngine::PlayFromPosition(std::int32_t positionMs) {
    Sender mci(mci_, dialogs_, failures_);
    mci.send("set capture time format ms", kNoBuffer, {"Setting format in milliseconds failed!"});
    // The play command returns without waiting for the playback to end.
    mci.send("play capture from " + std::to_string(positionMs), kIgnoredBuffer,
             {"Playing from indicated position failed!", "Play from position doesn't work...."});
    return mci.outcome();
}

CaptureOutcome CaptureEngine::BuildStatistics() {
    Sender mci(mci_, dialogs_, failures_);
    mci.send("set capture time format ms", kNoBuffer,
             {"Setting time format in milliseconds failed!"});
    const std::int64_t lengthMs =
        mci.query("status capture length", "Finding length recording in milliseconds failed!");
    // Milliseconds divided by 1000: 12500 ms gives " 12.5", so the text reads "Length recording
    // 12.5 s".
    std::string text = "Length recording " + formatF(static_cast<double>(lengthMs) / 1000) + " s";

    // The same length query now answers in bytes: 275625 bytes give "275.625 KB".
    mci.send("set capture time format bytes", kNoBuffer, {"Setting time format in bytes failed!"});
    const std::int64_t lengthBytes =
        mci.query("status capture length", "Finding length recording in bytes failed!");
    text += " (" + formatG(static_cast<double>(lengthBytes) / 1000) + " KB)" + kCrLf;

    const std::int64_t channels =
        mci.query("status capture channels", "Finding number of channels failed!");
    // Any other channel count, 0 from a failed query included, adds no channel part.
    if (channels == 1) text += "Mono - ";
    if (channels == 2) text += "Stereo - ";

    const std::int64_t bits =
        mci.query("status capture bitspersample", "Finding resolution failed!");
    text += formatF(static_cast<double>(bits)) + " Bits - ";

    const std::int64_t rate =
        mci.query("status capture samplespersec", "Finding sample rate failed!");
    text += formatF(static_cast<double>(rate)) + " Hz " + kCrLf + kCrLf;

    // Replaces the previous text even when queries failed, in which case their values read 0.
    session_.StatisticsText = text;
    return mci.outcome();
}

std::string CaptureEngine::DropoutText() {
    std::array<char, kQueryBuffer + 1> reply{};
    const auto ask = [&](const char* command) -> std::optional<std::int64_t> {
        // Zeroed before each query so that no earlier reply leaks into this one.
        reply.fill(0);
        if (mci_.mciSendString(command, reply.data(), kQueryBuffer) != 0) return std::nullopt;
        return parseReply(reply.data());
    };
    const InputStatus status = input_.poll();
    // Only a non-empty source replaces the last one, so RecordedSource outlives polls that report
    // none.
    if (!status.source.empty()) recordedSource_ = status.source;
    const std::string input = InputWatch::text(status);
    const std::optional<std::int64_t> count = ask("status capture dropouts");
    // No dropouts, or a failed count, leaves just the input lines.
    if (!count || *count <= 0) return input;
    mci_.mciSendString("set capture time format ms", nullptr, kNoBuffer);
    const std::optional<std::int64_t> lengthMs = ask("status capture dropoutlength");
    // Bytes are restored before the length is checked, so the device's time format ends at bytes
    // either way.
    mci_.mciSendString("set capture time format bytes", nullptr, kNoBuffer);
    if (!lengthMs) return input;
    return input + "Input dropouts: " + std::to_string(*count) + " (" +
           shortestDecimal(static_cast<double>(*lengthMs) / 1000) + " s filled with silence)" +
           kCrLf;
}

bool CaptureEngine::CheckCaptureFault() {
    std::array<char, kQueryBuffer + 1> reply{};
    // A failed query returns false and leaves faultTold_ as it was.
    if (mci_.mciSendString("status capture fault", reply.data(), kQueryBuffer) != 0) return false;
    const std::string fault = reply.data();
    if (fault == "none" || fault.empty()) {
        // A clear state rearms the notice, so a later fault is told again.
        faultTold_ = false;
        return false;
    }
    // A fault still reported on the next call is not told twice.
    if (faultTold_) return false;
    faultTold_ = true;
    reply.fill(0);
    std::string folder = "the spool folder";
    if (mci_.mciSendString("status capture spoolfolder", reply.data(), kQueryBuffer) == 0 &&
        reply[0] != 0)
        folder = reply.data();
    const std::string kept =
        "What was recorded until then is kept: stop, then save it, if need be on another disk.";
    std::string text;
    if (fault == "diskfull") {
        text = "Recording stopped: the disk is full.\r\nWhile it runs, the recording is held in " +
               folder + ", and that disk has no room left.\r\n" + kept;
    } else if (fault == "diskerror") {
        text =
            "Recording stopped: the recording could not be written to " + folder + ".\r\n" + kept;
    } else {
        text =
            "Recording stopped: the sound input was lost (the sound server ended or the device "
            "went away).\r\n" +
            kept;
    }
    dialogs_.messageBox(text, platform::MB_OK | platform::MB_ICONEXCLAMATION, kTitle);
    return true;
}

bool CaptureEngine::FileExists(const std::string& path) {
    // An empty path counts as missing without asking the file system.
    return !path.empty() && files_.exists(path);
}

std::string CaptureEngine::ShortPathOf(const std::string& path) {
    std::string alias = files_.shortPathName(path);
    // Only a path with no alias that does not exist yet is created for the question and removed
    // again; when creating fails, the empty alias is returned.
    if (alias.empty() && !FileExists(path) && files_.createEmpty(path)) {
        alias = files_.shortPathName(path);
        files_.remove(path);
    }
    return alias;
}

bool CaptureEngine::HasBlank(const std::string& text) {
    // Only the space character counts; a tab does not.
    return text.find(' ') != std::string::npos;
}

}  // namespace tarvo
