#pragma once

#include "platform/mci.h"
#include "platform/sleepinhibitor.h"
#include "settings/sharedvalues.h"

namespace tarvo {

// Keeps the machine awake for the recording: holds the sleep inhibitor with the reason
// "Recording" while the waveaudio device `capture` records ("status capture mode" is
// "recording"), with "Waiting for sound to record" while it is armed and waits for sound
// ("armed"), with "Waiting for a programmed recording" while a programmed recording
// waits for its start time, and lets it go when neither holds (stopped, paused, after
// Reset, a failed start). Call Tick() after every change of state (the window's timer
// step does); the destructor lets the lock go.
class StayAwake {
public:
    StayAwake(platform::Mci& mci, platform::SleepInhibitor& inhibitor, const SharedValues& values,
              const SessionState& session)
        : mci_(mci), inhibitor_(inhibitor), values_(values), session_(session) {}
    ~StayAwake() { inhibitor_.release(); }
    StayAwake(const StayAwake&) = delete;
    StayAwake& operator=(const StayAwake&) = delete;

    void Tick();

private:
    platform::Mci& mci_;
    platform::SleepInhibitor& inhibitor_;
    const SharedValues& values_;
    const SessionState& session_;
};

}  // namespace tarvo
