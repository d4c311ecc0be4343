#pragma once

#include <array>
#include <cstdint>

namespace tarvo::platform::ffmpeg {

// The 44-byte header of a canonical RIFF WAVE stream of 16-bit PCM. dataLengthBytes
// 0xFFFFFFFF marks a stream whose length is not known in advance (the RIFF size is then
// 0xFFFFFFFF as well); readers take the samples up to the end of their input.
inline constexpr std::uint32_t kUnknownWaveLength = 0xFFFFFFFFu;
std::array<std::uint8_t, 44> waveHeader(int sampleRateHz, int channels,
                                        std::uint32_t dataLengthBytes);

}  // namespace tarvo::platform::ffmpeg
