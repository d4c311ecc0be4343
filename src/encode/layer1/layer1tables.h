#pragma once

#include <span>

namespace tarvo::layer1 {

// Bitrates in kbit/s of bitrate indices 1..14 (index 0 is the free format, 15 is forbidden).
std::span<const int> bitrateTableKbps(bool mpeg2);

// The header's bitrate index (1..14) of kbps in the table, or -1 when the table lacks it.
int bitrateIndex(bool mpeg2, int kbps);

// True for 32000, 44100, 48000 (MPEG-1) and 16000, 22050, 24000 Hz (MPEG-2).
bool isMpeg1Rate(int sampleRate);
bool isMpeg2Rate(int sampleRate);

// The header's sampling frequency index (0..2) of a rate accepted above, or -1.
int sampleRateIndex(int sampleRate);

// The 63 scale factors 2^(1 - i/3), i = 0..62, largest first (2.0 down to 2^-19.67).
inline constexpr int kScaleFactorCount = 63;
std::span<const float> scaleFactors();

// Index of the smallest scale factor not below maxAbs: 0 when maxAbs exceeds 2.0, 62 when
// it is below the smallest one.
int scaleFactorIndex(float maxAbs);

}  // namespace tarvo::layer1
