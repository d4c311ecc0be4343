#pragma once

#include <cstdint>

namespace tarvo::platform::mci {

// Linear PCM as the waveaudio device records and plays it: 8-bit unsigned or 16-bit
// signed little-endian samples, interleaved channels.
struct PcmFormat {
    std::uint32_t samplesPerSec = 11025;
    std::uint16_t channels = 1;
    std::uint16_t bitsPerSample = 8;

    // Bytes of one frame (one sample of every channel).
    std::uint32_t blockAlign() const { return channels * bitsPerSample / 8u; }
    std::uint32_t bytesPerSec() const { return blockAlign() * samplesPerSec; }

    // 1 or 2 channels, 8 or 16 bits, 1000 to 192000 samples per second.
    bool isSupported() const {
        return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) &&
               samplesPerSec >= 1000 && samplesPerSec <= 192000;
    }

    // The byte value of silence (0x80 for 8-bit unsigned, 0 for 16-bit signed).
    std::uint8_t silenceByte() const { return bitsPerSample == 8 ? 0x80 : 0x00; }

    bool operator==(const PcmFormat&) const = default;
};

}  // namespace tarvo::platform::mci
