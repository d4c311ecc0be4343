#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/mci.h"

namespace tarvo {

// What is known about the recording's input beyond the statistics.
struct InputStatus {
    bool waiting = false;   // the sound server is gone; the recording waits for it
    std::string source;     // the source recorded from now; empty when unknown
    std::string movedFrom;  // the source the recording started on, once it changed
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
// capture source", "status capture spaceleft" and, when that is short, "status capture
// spoolfolder"): whether it waits for the sound server, whether the recording went on from
// another source than the one it started on, and how long the disk still takes it. Failed
// queries count as no news and show nothing.
class InputWatch {
public:
    explicit InputWatch(platform::Mci& mci) : mci_(mci) {}

    InputStatus poll();
    // A new recording: the sources seen so far are forgotten.
    void reset();

    // Lines for the Messages panel, each ending in CR LF; empty when there is nothing to say.
    // «Sound server gone: waiting for it to return (the wait is recorded as silence)»,
    // «Source tarvo_mic went away: recording goes on from tarvo_sine»,
    // «Disk space left for about 7 minutes of recording in /home/ann/.cache/tarvo».
    static std::string text(const InputStatus& status);

private:
    platform::Mci& mci_;
    std::string firstSource_;
    std::string movedFrom_;
};

}  // namespace tarvo
