#pragma once

#include <string>

#include "mixer/mixeractions.h"
#include "platform/mixer.h"
#include "platform/settingsstore.h"

namespace tarvo {

// The recording source chosen in the options, kept in the settings store's INI file by the
// sound server's name of the source as
//   [Tarvo]
//   Mixer\RecordingSource=alsa_input.usb-0d8c_USB_Sound_Device-00.analog-mono
// Empty or missing: none chosen, the server's default source is recorded.
inline constexpr const char* kMixerApplication = "Tarvo";
inline constexpr const char* kMixerSection = "Mixer";
inline constexpr const char* kRecordingSourceKey = "RecordingSource";

std::string LoadChosenSource(platform::SettingsStore& store);
void SaveChosenSource(platform::SettingsStore& store, const std::string& name);

// Why a choice changed nothing, in one line, e.g. «LINE was not chosen: nothing is plugged
// into its jack, and no other source of that kind is ready. Plug it in and choose it
// again.» `what` names what was chosen (a menu item, a source's name or description). Empty
// for choices that were taken (and for NotOffered: the menu's kinds say nothing then).
std::string KindChoiceText(const std::string& what, KindChoice choice);
std::string SourceChoiceText(const std::string& what, platform::SourceChoice choice);

// The Messages panel's line about the source a recording takes, ending in CR LF; empty
// while the sound server cannot be reached.
// «Recording source: Built-in Audio Analog Stereo (chosen in the options)»,
// «Recording source: Built-in Audio Analog Stereo, the default source»,
// «Recording source: Built-in Audio Analog Stereo, the default source (the chosen
// alsa_input.usb-mic is not there)».
std::string RecordingSourceNote(platform::Mixer& mixer);

}  // namespace tarvo
