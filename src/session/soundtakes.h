#pragma once

#include <QDateTime>
#include <functional>
#include <string>
#include <vector>

#include "capture/captureengine.h"
#include "platform/clock.h"
#include "platform/filesystem.h"
#include "session/saveflow.h"
#include "session/tickoutcome.h"
#include "settings/datetext.h"
#include "settings/sharedvalues.h"

namespace tarvo {

// Sound-activated recording (SharedValues::Trigger enabled): Record and the programmed
// start arm the device instead of recording; the Messages panel says «Waiting for sound
// above −30 dBFS» while it waits. A take that ends on its own (a silence time set) is saved
// at the next tick: with Split to the next free numbered file of the take base
// (setTakeFile(), or in the window the automatic-save folder and TakesBaseName) after which
// the device waits again; without, to the take file or the automatic-save name of its
// times, and the session stops as by Stop. Each take saved is listed in the Messages panel
// («Take 2 saved: birds-002.wav», the newest three); a take that cannot be saved stops the
// session with the take kept, unsaved. Stop (or the programmed stop) while waiting records
// and saves nothing and says so in the panel. User-interface thread only.
class SoundTakes {
public:
    // `stopSession` runs the session's Stop; `closed` is the session's flag that is true once
    // its shutdown has closed it.
    SoundTakes(CaptureEngine& wave, SharedValues& values, SessionState& state,
               platform::Clock& clock, platform::FileSystem& files, const DateText& dates,
               SaveFlow& saves, const bool& closed, std::function<void()> stopSession);

    SoundTakes(const SoundTakes&) = delete;
    SoundTakes& operator=(const SoundTakes&) = delete;

    // Where a take goes: `path` (tarvo-cli's FILE), or with Split the base of the numbered
    // names; empty (the window): the automatic-save names.
    void setTakeFile(std::string path) { takeFile_ = std::move(path); }
    // The file the next take of a split recording is saved to.
    std::string nextTakePath() const;
    // Sound-activated recording under way: from arming until the session stops.
    bool active() const { return active_; }
    // Takes saved since the last start.
    int saved() const { return saved_; }

    // A recording starts (Record, programmed start): arms the device when the trigger is on,
    // otherwise starts recording; forgets the takes of before.
    void startRecordingOrArm();
    // From the tick: notes a take's start, saves one that ended, arms again with Split.
    void follow(TickOutcome& outcome);
    // The session's sound-activated recording ends (Stop, programmed stop): when nothing was
    // recorded since the last wait began, the panel says so; returns whether it was so.
    bool end(const char* when);
    // A new device: nothing armed, nothing listed.
    void forget();
    // The Messages panel's lines about it, CR LF after each.
    std::string panelText() const;

private:
    void saveTake(TickOutcome& outcome);
    // The file name the numbered takes are made from, and the next take's number.
    std::string takeBase() const;
    int nextTakeNumber() const;

    CaptureEngine& wave_;
    SharedValues& values_;
    SessionState& state_;
    platform::Clock& clock_;
    platform::FileSystem& files_;
    const DateText& dates_;
    SaveFlow& saves_;
    const bool& closed_;
    std::function<void()> stopSession_;

    bool active_ = false;        // armed by Record or the programmed start, not yet ended
    bool takeUnderWay_ = false;  // the device records a take
    std::string takeFile_;
    QDateTime armedAt_;
    int saved_ = 0;
    int lastTakeNumber_ = 0;
    std::vector<std::string> takeLines_;  // the last takes saved, for the panel
    std::string endLine_;                 // why it ended, for the panel
};

}  // namespace tarvo
