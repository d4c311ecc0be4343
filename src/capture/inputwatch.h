#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/mci.h"

namespace tarvo {

// How the source recorded from last changed.
enum class SourceChange {
    None,
    Gone,    // the source went away; recording goes on from another
    Moved,   // another program (a desktop sound panel) moved the recording to another source
    Back,    // the source that went away is back and recorded again
    Chosen,  // the source chosen in the options took over
};

// What is known about the recording's input beyond the statistics.
struct InputStatus {
    bool waiting = false;  // the sound server is gone; the recording waits for it
    std::string source;    // the source recorded from now; empty when unknown
    // Changes of the source so far, and the last one: its kind and the source before it.
    std::uint64_t sourceChanges = 0;
    SourceChange change = SourceChange::None;
    std::string changedFrom;
    // Seconds of recording the spool folder's disk has room for, when under
    // kSpaceWarningSec; nullopt when there is more or nothing is recorded.
    std::optional<std::uint64_t> secondsLeft;
    std::string spoolFolder;  // where the recording is held, when secondsLeft is set
};

// Below this much room ahead (10 minutes) the user is told how much is left.
inline constexpr std::uint64_t kSpaceWarningSec = 600;

// «about 7 minutes», «about 1 minute», «less than a minute».
std::string MinutesText(std::uint64_t seconds);

// Follows the input of the waveaudio device `capture` ("status capture input", "status
// capture source", "status capture sourcechange", "status capture spaceleft" and, when
// that is short, "status capture spoolfolder"): whether it waits for the sound server, the
// source recorded from and how it last changed, and how long the disk still takes it.
// Failed queries count as no news and show nothing.
class InputWatch {
public:
    explicit InputWatch(platform::Mci& mci) : mci_(mci) {}

    InputStatus poll();
    // A new recording. Each recording's device counts its own changes; nothing is kept.
    void reset() {}

    // Lines for the Messages panel, each ending in CR LF; empty when there is nothing to say.
    // «Sound server gone: waiting for it to return (the wait is recorded as silence)»,
    // «Recording from tarvo_sine»,
    // «Source tarvo_mic went away: recording goes on from tarvo_sine»,
    // «The recording now comes from tarvo_null.monitor (moved by another program)»,
    // «Source tarvo_mic is back: recording goes on from it»,
    // «Disk space left for about 7 minutes of recording in /home/ann/.cache/tarvo».
    static std::string text(const InputStatus& status);

private:
    platform::Mci& mci_;
};

}  // namespace tarvo
