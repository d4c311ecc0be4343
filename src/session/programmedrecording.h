#pragma once

#include <QDateTime>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "session/saveflow.h"
#include "session/sessionview.h"
#include "session/tickoutcome.h"
#include "settings/datetext.h"
#include "settings/sharedvalues.h"

namespace tarvo {

// Programmed recording: with RecordImmediately off, the recording starts once the clock has
// passed StartTime and stops once it has passed StopTime (SharedValues, local times). At the
// stop the recording is saved automatically (AutoSave; "Recording has been saved" with the
// file's name, or the reminder when that save failed) or the reminder says to save it, and
// the recording counts as unsaved. SessionState::ProgrammedRunning and ProgrammedDone say
// where it is. The session's timer tick drives it; the device steps are the session's
// (Recorder). User-interface thread only.
class ProgrammedRecording {
public:
    // What the programmed steps ask of the session.
    class Recorder {
    public:
        virtual ~Recorder() = default;
        // The recording starts (or the device arms for sound) as by Record, keeping the
        // programmed times.
        virtual void startProgrammedRecording() = 0;
        // The device stops; the buttons offer Save and Play. True when nothing was recorded
        // (a wait for sound that heard nothing): the slider then shows an empty recording;
        // otherwise it shows the recording's length.
        virtual bool stopProgrammedRecording() = 0;
    };

    ProgrammedRecording(SharedValues& values, SessionState& state, platform::Clock& clock,
                        platform::Dialogs& dialogs, SessionView& view, const DateText& dates,
                        SaveFlow& saves, Recorder& recorder);

    ProgrammedRecording(const ProgrammedRecording&) = delete;
    ProgrammedRecording& operator=(const ProgrammedRecording&) = delete;

    // "Start time:  …\r\nStop time:  …" of the programmed times, in the user's form.
    std::string timesText() const;
    // The Messages panel's lines while a programmed recording is chosen («Programmed
    // recording 『Automatic save』», a blank line, `times`); empty for recording on demand.
    std::string panelText(const std::string& times) const;

    // A step (start or stop) is running: a tick inside one of its message boxes leaves the
    // programmed steps and the takes alone.
    bool stepping() const { return stepping_; }
    // From the tick: starts and stops the programmed recording whose times have passed. The
    // clock is read only while one is still to start or stop. None when no stop ran.
    TickOutcome::ProgrammedStop runDue();
    // The recording stopped by itself (full disk, lost input): a programmed recording runs
    // its stop now. Nothing when none is running or its stop cannot run now (a step or a
    // save under way): the caller then stops the recording as by Stop.
    std::optional<TickOutcome::ProgrammedStop> stopAfterFault();

private:
    TickOutcome::ProgrammedStop stop();

    SharedValues& values_;
    SessionState& state_;
    platform::Clock& clock_;
    platform::Dialogs& dialogs_;
    SessionView& view_;
    const DateText& dates_;
    SaveFlow& saves_;
    Recorder& recorder_;
    bool stepping_ = false;
    // The times' text as last made and what it was made from: each tick shows it, and the
    // times and the date form seldom change.
    struct TimesText {
        QDateTime start;
        QDateTime stop;
        DateText dates;
        std::string text;
    };
    mutable std::optional<TimesText> timesText_;
};

}  // namespace tarvo
