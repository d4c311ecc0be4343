/*
 * Lists, saves or discards the recordings left in the spool for the recover command. Each call
 * first asks the recovery for the unsaved recordings. Number 0 only lists them, along with the
 * ones running copies hold; any other number picks the recording at that position, counted from 1.
 * Compressed formats go through the saver, first straight from the spool's samples and then
 * through a WAVE copy. Other names are saved by the recovery itself as WAVE. The second RunRecover
 * only builds the saver from the services and hands over.
 */
#include "cli/recovercommand.h"

#include <string>

#include "capture/captureengine.h"
#include "capture/recovery.h"
#include "platform/mci.h"
#include "session/encodingsaver.h"
#include "session/savewithfallbacks.h"

namespace tarvo::cli {

namespace {

// Why a save failed, from its MciError code.
std::string saveProblem(std::uint32_t code) {
    // Any code other than the two named falls back to a general reason, so an unexpected error
    // still gives a readable line.
    switch (code) {
        case platform::MCIERR_FILE_NOT_SAVED:
            return "its folder is missing or takes no new files";
        case platform::MCIERR_DISK_FULL:
            return "the disk is full";
        default:
            return "writing it failed";
    }
}

// Notes the recordings that running copies of Tarvo hold.
void noteHeld(const std::vector<platform::HeldRecording>& recordings, Console& console) {
    for (const platform::HeldRecording& held : recordings) {
        // A pid of 0 or less is left out of the note, and only a positive one is shown as the
        // process number.
        const std::string who = held.pid > 0
                                    ? "a running Tarvo (process " + std::to_string(held.pid) + ")"
                                    : "a running Tarvo";
        console.note(who + " holds a recording that is not saved (" +
                     RecoveryPrompt::Describe(held.recording) +
                     "); once that Tarvo has ended, 'tarvo-cli recover' offers it here.");
    }
}

}  // namespace

int RunRecover(const RecoverRequest& request, platform::RecordingRecovery& recovery,
               CompressedSaver& saver, Console& console) {
    const auto found = recovery.findUnsaved();
    if (request.number == 0) {
        // Listed from 1, so the number printed here, minus 1, is the index a later 'recover N'
        // uses on the same list.
        for (std::size_t i = 0; i < found.size(); ++i)
            console.result(std::to_string(i + 1) + "  " + RecoveryPrompt::Describe(found[i]));
        const auto held = recovery.findHeld();
        if (found.empty() && held.empty()) console.note("no recording was left unsaved.");
        noteHeld(held, console);
        return 0;
    }
    // Checked before indexing: number 3 with two recordings found returns 2 instead of reading
    // past the list.
    if (static_cast<std::size_t>(request.number) > found.size()) {
        console.note("there is no recording " + std::to_string(request.number) + " (" +
                     std::to_string(found.size()) +
                     " left unsaved; 'tarvo-cli recover' lists them).");
        return 2;
    }
    const platform::UnsavedRecording& chosen = found[static_cast<std::size_t>(request.number) - 1];
    if (request.discard) {
        if (!recovery.discard(chosen.id)) {
            console.note("the recording could not be deleted from " + chosen.id +
                         "; check that folder's permissions, then try again.");
            return 1;
        }
        console.result("Discarded the recording " + RecoveryPrompt::Describe(chosen));
        return 0;
    }
    const std::string target = AbsolutePath(request.output);
    // A name without a known extension falls back to WAVE, so 'take.raw' is written as WAVE data.
    const SaveFormat format = SaveFormatOfName(request.output).value_or(SaveFormat::Wave);
    if (format != SaveFormat::Wave) {
        // Encoded straight from the spool; through a WAVE copy only where that cannot be read so.
        CompressedSaveResult result;
        if (auto samples = recovery.samples(chosen.id))
            result = saver.saveSamples(std::move(samples), format, request.output);
        // Only a Failed result with no reason leads to the second attempt, where the recovery
        // writes a WAVE copy for the saver. A failure that carries a reason is final.
        if (result.status == CompressedSaveResult::Status::Failed && result.reason.empty()) {
            result = saver.save(
                [&](const std::string& wavePath) {
                    return recovery.writeWave(chosen.id, wavePath);
                },
                format, request.output);
        }
        if (!result.saved()) {
            // A result that is not saved and gives no reason is reported as a cancelled save.
            console.note(
                "the recording could not be saved to " + target + ": " +
                (result.reason.empty() ? std::string("the save was cancelled") : result.reason) +
                "; it stays in the spool folder.");
            return 1;
        }
        // The spool entry is deleted only after the save succeeded, so a failed save keeps it. A
        // failed delete still returns 0, because the file is in place.
        if (!recovery.discard(chosen.id)) {
            console.note("the recording was saved, but could not be deleted from " + chosen.id +
                         "; delete it with 'tarvo-cli recover " + std::to_string(request.number) +
                         " --discard'.");
        }
        console.result("Saved " + target);
        return 0;
    }
    // A nonzero MciError code means the save failed, and saveProblem turns that code into the
    // reason.
    if (const std::uint32_t code = recovery.save(chosen.id, request.output); code != 0) {
        console.note("the recording could not be saved to " + target + ": " + saveProblem(code) +
                     "; it stays in the spool folder, so try another name or disk.");
        return 1;
    }
    // needsRf64 comes from the listed recording, so the RF64 notice follows only a recording too
    // long for plain WAVE.
    if (chosen.needsRf64) console.note(CaptureEngine::Rf64Notice(target));
    console.result("Saved " + target);
    return 0;
}

int RunRecover(const RecoverRequest& request, Services& services, Console& console) {
    QuietEncodingProgress progress;
    // The progress object and the saver that refers to it live only for this call.
    EncodingSaver saver(services.savingLibrary(), progress, services.files().programFolder());
    return RunRecover(request, services.recovery(), saver, console);
}

}  // namespace tarvo::cli
