#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvo::platform::ffmpeg {

// The 44-byte header of a canonical RIFF WAVE stream of 16-bit PCM. dataLengthBytes
// 0xFFFFFFFF marks a stream whose length is not known in advance (the RIFF size is then
// 0xFFFFFFFF as well); readers take the samples up to the end of their input.
inline constexpr std::uint32_t kUnknownWaveLength = 0xFFFFFFFFu;
std::array<std::uint8_t, 44> waveHeader(int sampleRateHz, int channels,
                                        std::uint32_t dataLengthBytes);

// What the header of a RIFF WAVE file (or its big-endian form, RIFX) says about its samples.
struct WaveLayout {
    bool bigEndian = false;             // "RIFX": every field and sample is big-endian
    std::uint32_t statedDataBytes = 0;  // the "data" chunk's size as the header gives it
    std::uint16_t blockAlign = 0;       // bytes per sample frame ("fmt " chunk)
};
// Reads the chunks of `path` up to "data"; nullopt when it is no RIFF or RIFX WAVE file or
// its "fmt " chunk does not come before "data".
std::optional<WaveLayout> readWaveLayout(const std::string& path);

}  // namespace tarvo::platform::ffmpeg
