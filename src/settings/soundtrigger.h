#pragma once

#include <string>

#include "platform/settingsstore.h"

namespace tarvo {

// Sound-activated recording, as the automatic page sets it: Record (and a programmed start)
// then waits for the input to reach the threshold, keeps the pre-roll before it, and with a
// silence time ends each take by itself; with Split each take is saved on its own and the
// wait starts again.
struct SoundTrigger {
    bool Enabled = false;
    double ThresholdDbfs = -30;          // -120 to 0
    double PreRollSeconds = 2;           // 0 to kMaxPreRollSeconds
    double StopAfterSilenceSeconds = 0;  // 0: the take runs until Stop
    bool Split = false;                  // one file per take (needs a silence time)
};

inline constexpr double kMaxPreRollSeconds = 30;
inline constexpr double kLowestThresholdDbfs = -120;
// The longest silence time taken, in seconds (a day).
inline constexpr double kMaxSilenceSeconds = 86400;

// Settings store location: [Tarvo] SoundTrigger\Enabled (True/False), ThresholdDbfs,
// PreRollSeconds, StopAfterSilenceSeconds (decimal numbers, "." as separator), Split.
inline constexpr const char* kSoundTriggerApplication = "Tarvo";
inline constexpr const char* kSoundTriggerSection = "SoundTrigger";

// Reads the five keys; a missing key or a value out of its range keeps the default.
SoundTrigger LoadSoundTrigger(platform::SettingsStore& store);
void SaveSoundTrigger(platform::SettingsStore& store, const SoundTrigger& trigger);

// The threshold as the messages show it: «−30», «−30.5» (minus sign U+2212, at most one
// decimal).
std::string ThresholdText(double thresholdDbfs);
// «Waiting for sound above −30 dBFS».
std::string WaitingForSoundText(double thresholdDbfs);

}  // namespace tarvo
