#pragma once

#include <string>
#include <vector>

#include "capture/captureengine.h"

namespace tarvo {

// What one timer tick came to, for callers that act on it (the window ignores it).
struct TickOutcome {
    // Failed when a capture command of the tick failed (its message has been shown).
    CaptureOutcome capture = CaptureOutcome::Done;
    // The recording had stopped by itself (full disk, lost input) and was stopped here.
    bool stoppedByFault = false;
    // The programmed stop ran in this tick: the automatic save was written, the automatic
    // save failed, (manual save) the reminder was shown, or the device was still waiting
    // for sound, so nothing was recorded (and nothing saved or reminded).
    enum class ProgrammedStop { None, Saved, SaveFailed, Reminded, NothingRecorded };
    ProgrammedStop programmedStop = ProgrammedStop::None;
    // Sound-activated recording: the takes saved in this tick (the files written), and
    // whether a take that ended could not be saved (it stays in the device, unsaved, and
    // the session has stopped).
    std::vector<std::string> takesSaved;
    bool takeSaveFailed = false;
};

}  // namespace tarvo
