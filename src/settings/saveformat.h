#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvo {

// The file formats a recording can be saved in. WAVE is written by the capture device
// itself; the others are encoded from a WAVE copy when the recording is saved.
enum class SaveFormat { Wave, Flac, Opus, OggVorbis, Mp3 };

// Every save format, WAVE first, in the order the save dialogs and the options offer them.
const std::vector<SaveFormat>& SaveFormats();

// The file name extension without the dot, lower case: "wav", "flac", "opus", "ogg", "mp3".
// It is also what the settings store holds for the automatic save's format.
std::string SaveExtension(SaveFormat format);

// The format's name as the user reads it: "WAVE", "FLAC", "Opus", "Ogg Vorbis", "MP3".
std::string SaveFormatName(SaveFormat format);

// The encoding engine's type name for a compressed format ("FLAC", "OPUS", "OGGV", "MP3C");
// empty for WAVE.
std::string SaveEncodeType(SaveFormat format);

// The format a file name asks for by its extension, in any case ("take.FLAC" is FLAC); nothing
// for a name without one of the five extensions (or with nothing before it, ".flac").
std::optional<SaveFormat> SaveFormatOfName(const std::string& path);

// The format stored under `extension` (SaveExtension's text, any case); WAVE for anything
// else, an empty text included.
SaveFormat SaveFormatOfSetting(const std::string& extension);

// `waveFilter`, a save dialog's filter text for WAVE files ("Description|*.wav|..." pairs),
// unchanged and followed by one entry per compressed format, so that the first entry stays
// the one chosen by default: «Wave Files (*.WAV)|*.wav|» gives «Wave Files (*.WAV)|*.wav|FLAC
// Audio (*.FLAC)|*.flac|Ogg Opus Audio (*.OPUS)|*.opus|OGG Vorbis Audio (*.OGG)|*.ogg|MPEG
// Layer III (*.MP3)|*.mp3|».
std::string WithCompressedFilters(const std::string& waveFilter);

// `name` with its extension replaced by the format's: «From_x.wav» becomes «From_x.flac».
// A name without an extension gets one.
std::string WithSaveExtension(const std::string& name, SaveFormat format);

}  // namespace tarvo
