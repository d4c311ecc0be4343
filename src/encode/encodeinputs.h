#pragma once

#include <string>
#include <utility>

namespace tarvo {

// The encoder dialog's hidden value fields, as text; empty until a list selection writes them.
struct ValueFields {
    std::string lblBitrate;     // kbit/s (MP3 and Ogg Vorbis constant bitrate) or bit/s (WMA)
    std::string lblVBRBitrate;  // 32 x the quality step, kbit/s (MP3 and Ogg Vorbis VBR)
    std::string lblABRBitrate;  // kbit/s, MPEG Layer III ABR
    std::string lblMp1;         // kbit/s, MPEG Layer I
    std::string lblMp2;         // kbit/s, MPEG Layer II
    std::string lblMode;        // "s", "j", "f", "d" or "m"
    std::string lblSample;      // "BASS_WMA_ENCODE_TAGS" (stereo) or "BASS_SAMPLE_MONO"
    std::string flacLevel;      // FLAC compression level, kFlacLevels
    std::string opusKbps;       // Opus average bitrate, kbit/s, kOpusKbps
};

// The values the FLAC and Opus fields take, both ends included.
inline constexpr std::pair<int, int> kFlacLevels{0, 8};
inline constexpr std::pair<int, int> kOpusKbps{6, 256};

// What the engine reads from the dialog when an encoding starts.
struct EncodeInputs {
    std::string programFolder;  // folder of the program, ending in the path separator
    std::string frequencyText;  // text of cmbFreq, kHz ("44.1")
    std::string rateText;       // text of cmbRate, Hz ("44100"), the WMA sample rate
    ValueFields fields;
};

}  // namespace tarvo
