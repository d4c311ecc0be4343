/*
 * Offers each recording the recovery store reports unsaved, asking in a loop until it is saved,
 * discarded or put off. Describe and Question build the prompt from its start, length and format.
 * SaveAs writes WAVE through the store, and compressed formats through the CompressedSaver from
 * the spool samples, else via a WAVE copy, dropping the recording from the store after a
 * successful compressed save.
 */
#include "capture/recovery.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include "capture/captureengine.h"

namespace tarvo {
namespace {

constexpr const char* kTitle = "Tarvo";

std::string startText(const std::string& startedUtc) {
    // The parsed date and time are taken as UTC, then shown in local time; text that does not
    // parse gives "at an unknown time".
    QDateTime utc = QDateTime::fromString(QString::fromStdString(startedUtc), Qt::ISODate);
    if (!utc.isValid()) return "at an unknown time";
    utc.setTimeZone(QTimeZone::utc());
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::string lengthText(const platform::UnsavedRecording& r) {
    const std::uint64_t bytesPerSec =
        std::uint64_t{r.samplesPerSec} * r.channels * r.bitsPerSample / 8;
    if (bytesPerSec == 0) return "unknown";
    // Tenths of a second, rounded down: 14711760 bytes at 44100 Hz, 2 channels, 16 bits (176400
    // bytes/s) give 834 tenths, shown as "1 min 23.4 s".
    const std::uint64_t tenths = r.lengthBytes * 10 / bytesPerSec;
    const std::uint64_t minutes = tenths / 600;
    const std::string seconds =
        std::to_string(tenths % 600 / 10) + "." + std::to_string(tenths % 10) + " s";
    return minutes > 0 ? std::to_string(minutes) + " min " + seconds : seconds;
}

std::string formatText(const platform::UnsavedRecording& r) {
    // Channel counts other than 1 and 2 get no prefix.
    std::string text = r.channels == 1 ? "Mono - " : r.channels == 2 ? "Stereo - " : "";
    return text + std::to_string(r.bitsPerSample) + " Bits - " + std::to_string(r.samplesPerSec) +
           " Hz";
}

}  // namespace

RecoveryPrompt::RecoveryPrompt(platform::RecordingRecovery& recovery, platform::Dialogs& dialogs,
                               CompressedSaver& saver)
    : recovery_(recovery), dialogs_(dialogs), saver_(saver) {}

std::string RecoveryPrompt::Describe(const platform::UnsavedRecording& r) {
    return "Started " + startText(r.startedUtc) + ", length " + lengthText(r) + ", " +
           formatText(r);
}

std::string RecoveryPrompt::Question(const platform::UnsavedRecording& r) {
    return "Tarvo found a recording that was not saved when the program last ended:\r\n\r\n" +
           Describe(r) +
           ".\r\n\r\n"
           "Yes: save it now.\r\n"
           "No: discard it.\r\n"
           "Cancel: decide later (it is kept and offered again at the next start).";
}

int RecoveryPrompt::Run() {
    int saved = 0;
    for (const platform::UnsavedRecording& recording : recovery_.findUnsaved()) {
        bool wasSaved = false;
        Offer(recording, wasSaved);
        if (wasSaved) ++saved;
    }
    return saved;
}

bool RecoveryPrompt::Offer(const platform::UnsavedRecording& recording, bool& saved) {
    // Loops so that a failed or cancelled save, or a discard the user does not confirm, asks the
    // question again; a cancelled file dialog does not loop.
    for (;;) {
        const int answer = dialogs_.messageBox(
            Question(recording), platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION, kTitle);
        if (answer == platform::IDYES) {
            const std::optional<std::string> name = dialogs_.saveFile(
                platform::fileRequest(WithCompressedFilters("Wave files (*.wav)|*.wav|"), "wav",
                                      platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY |
                                          platform::OFN_PATHMUSTEXIST,
                                      "Save the recovered recording"));
            if (!name) return false;
            if (SaveAs(recording, *name)) {
                saved = true;
                return true;
            }
            continue;
        }
        if (answer == platform::IDNO) {
            const int sure = dialogs_.messageBox(
                "Discard the recording started " + startText(recording.startedUtc) +
                    "? It cannot be restored afterwards.",
                platform::MB_YESNO | platform::MB_ICONEXCLAMATION, kTitle);
            // No, or closing the confirmation, returns to the first question.
            if (sure != platform::IDYES) continue;
            if (recovery_.discard(recording.id)) return true;
            dialogs_.messageBox(
                "The recording could not be deleted; it is offered again at the next start.",
                platform::MB_OK, kTitle);
            return false;
        }
        // Cancel, or any other answer, keeps the recording for the next start.
        return false;
    }
}

bool RecoveryPrompt::SaveAs(const platform::UnsavedRecording& recording, const std::string& name) {
    // A name SaveFormatOfName cannot place is saved as WAVE.
    const SaveFormat format = SaveFormatOfName(name).value_or(SaveFormat::Wave);
    if (format == SaveFormat::Wave) {
        if (recovery_.save(recording.id, name) != 0) {
            dialogs_.messageBox("Saving file failed, file name was: " + name, platform::MB_OK,
                                kTitle);
            return false;
        }
        if (recording.needsRf64)
            dialogs_.messageBox(CaptureEngine::Rf64Notice(name), platform::MB_OK, kTitle);
        return true;
    }
    // Encoded straight from the spool; through a WAVE copy only where that cannot be read so.
    CompressedSaveResult result;
    // If the store gives no samples, result stays the default Failed with an empty reason, which
    // also leads to the WAVE-copy route.
    if (auto samples = recovery_.samples(recording.id))
        result = saver_.saveSamples(std::move(samples), format, name);
    // An empty reason marks a saver that cannot read samples this way; a Failed result with a
    // reason is shown as it stands.
    if (result.status == CompressedSaveResult::Status::Failed && result.reason.empty()) {
        result = saver_.save(
            [this, &recording](const std::string& wavePath) {
                return recovery_.writeWave(recording.id, wavePath);
            },
            format, name);
    }
    // A cancelled save shows nothing; Offer then asks again.
    if (result.status == CompressedSaveResult::Status::Cancelled) return false;
    if (!result.saved()) {
        dialogs_.messageBox(CompressedSaveFailureText(name, result.reason) +
                                "\r\n\r\nThe recording is kept and offered again.",
                            platform::MB_OK | platform::MB_ICONEXCLAMATION, kTitle);
        return false;
    }
    // The file is written by now, so a failed discard only warns and still returns true.
    if (!recovery_.discard(recording.id)) {
        dialogs_.messageBox("The recording was saved to " + name +
                                ", but it could not be deleted from the spool folder; it is "
                                "offered again at the next start.",
                            platform::MB_OK, kTitle);
    }
    return true;
}

}  // namespace tarvo
