#include "cli/recovercommand.h"

#include <filesystem>
#include <string>

#include "capture/recovery.h"
#include "platform/mci/mciservice.h"
#include "platform/mci/spoolrecovery.h"
#include "platform/stdfs/stdfilesystem.h"

namespace tarvo::cli {

int RunRecover(const RecoverRequest& request, platform::RecordingRecovery& recovery,
               Console& console) {
    const auto found = recovery.findUnsaved();
    if (request.number == 0) {
        if (found.empty()) console.note("no recording was left unsaved.");
        for (std::size_t i = 0; i < found.size(); ++i)
            console.result(std::to_string(i + 1) + "  " + RecoveryPrompt::Describe(found[i]));
        return 0;
    }
    if (static_cast<std::size_t>(request.number) > found.size()) {
        console.note("there is no recording " + std::to_string(request.number) + " (" +
                     std::to_string(found.size()) +
                     " left unsaved; 'tarvo-cli recover' lists them).");
        return 2;
    }
    const platform::UnsavedRecording& chosen = found[static_cast<std::size_t>(request.number) - 1];
    if (request.discard) {
        if (!recovery.discard(chosen.id)) {
            console.note("the recording could not be deleted.");
            return 1;
        }
        console.result("Discarded the recording " + RecoveryPrompt::Describe(chosen));
        return 0;
    }
    if (recovery.save(chosen.id, request.output) != 0) {
        console.message("Tarvo", "Saving file failed, file name was: " + request.output);
        console.note("the recording stays in the spool folder; try another name or disk.");
        return 1;
    }
    std::error_code ec;
    const std::filesystem::path saved = std::filesystem::absolute(request.output, ec);
    console.result("Saved " + (ec ? request.output : saved.string()));
    return 0;
}

int RunRecover(const RecoverRequest& request, Console& console) {
    platform::mci::SpoolRecovery recovery(platform::StdFileSystem().cacheFolder());
    return RunRecover(request, recovery, console);
}

}  // namespace tarvo::cli
