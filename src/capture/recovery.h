#pragma once

#include <string>

#include "capture/compressedsaver.h"
#include "platform/dialogs.h"
#include "platform/recovery.h"

namespace tarvo {

// At start-up: offers each recording that an earlier run left unsaved. For each one a
// question (Yes/No/Cancel, titled "Tarvo") tells its start (local time), length and format:
//   Yes     the save-file dialog (WAVE first, then FLAC, Opus, Ogg Vorbis and MP3; asks
//           before replacing); the recording is written there in the format the name's
//           extension asks for (WAVE for any other name) and forgotten (one too long for
//           WAVE is written as RF64 and CaptureEngine::Rf64Notice says so). A compressed
//           format goes through `saver` and is forgotten only once the file was checked. A
//           cancelled dialog keeps it for the next start; a failed save shows "Saving file
//           failed, file name was: <name>" (with the reason for a compressed format) and
//           asks again.
//   No      asks for confirmation (Yes/No); only Yes deletes it, No asks again.
//   Cancel  "later": keeps it for the next start.
class RecoveryPrompt {
public:
    RecoveryPrompt(platform::RecordingRecovery& recovery, platform::Dialogs& dialogs,
                   CompressedSaver& saver);

    // Asks about every recording found; returns how many were saved.
    int Run();

    // The question's text for one recording, e.g. "Tarvo found a recording that was not
    // saved when the program last ended:\r\n\r\nStarted 2026-12-12 21:30:05, length 83.4 s,
    // Stereo - 16 Bits - 44100 Hz.\r\n\r\n..." (the start in local time).
    static std::string Question(const platform::UnsavedRecording& recording);

    // One line about a recording: "Started 2026-12-12 21:30:05, length 83.4 s, Stereo -
    // 16 Bits - 44100 Hz" (the start in local time; "at an unknown time" when unknown).
    static std::string Describe(const platform::UnsavedRecording& recording);

private:
    // True when the recording was saved or discarded; false to keep it.
    bool Offer(const platform::UnsavedRecording& recording, bool& saved);
    // Writes the recording to `name` in the format the name asks for; true when it was saved
    // and forgotten. A failure has been shown.
    bool SaveAs(const platform::UnsavedRecording& recording, const std::string& name);

    platform::RecordingRecovery& recovery_;
    platform::Dialogs& dialogs_;
    CompressedSaver& saver_;
};

}  // namespace tarvo
