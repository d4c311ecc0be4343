#pragma once

#include <string>

#include "platform/settingsstore.h"
#include "settings/sharedvalues.h"

namespace tarvo {

// Settings store location of the five recording settings.
inline constexpr const char* kSettingsApplication = "frmRec";
inline constexpr const char* kSettingsSection = "StartUp";

// Reads "Rate", "Channels", "Resolution", "WaveFileName", "WaveAutomaticSave",
// "WaveAutomaticSaveFormat" (in this order) into SampleRate, ChannelCount, BitsPerSample,
// WaveFileName, AutoSave, AutoSaveFormat. Missing keys give the defaults 22050, 1, 8,
// "C:\Temp.wav", True, WAVE. A text that does not convert keeps the default of that key
// (the format: SaveExtension's text, "wav" to "mp3"; anything else is WAVE).
void LoadSettingsStore(platform::SettingsStore& store, SharedValues& values);

// Writes the same six keys in the same order: integers as plain decimal digits, the
// switch as "True" or "False", the file name unchanged, the format as its extension ("flac").
void SaveSettingsStore(platform::SettingsStore& store, const SharedValues& values);

// Reads the INI file at `iniPath` into LanguageFile and FontName. Lines "[Language]",
// "[Font]" and "[path]" each take the next line as value (exact, case-sensitive, whole
// line; CR LF or LF endings). A missing or unreadable file changes nothing; errors are
// ignored.
void LoadIniFile(const std::string& iniPath, SharedValues& values);

// Rewrites the INI file at `iniPath` with exactly four CR LF lines: "[Language]",
// LanguageFile, "[Font]", FontName. Written atomically through a file beside it; when only
// the file and not its folder is writable, in place. Errors are ignored.
void SaveIniFile(const std::string& iniPath, const SharedValues& values);

}  // namespace tarvo
