#pragma once

#include <array>
#include <cstdint>

namespace tarvo::layer1 {

// The fields of a Layer I frame header that this encoder varies. The rest is fixed: sync,
// layer I, no CRC (protection bit 1), private bit 0, mode extension 0, not copyrighted,
// original, no emphasis.
struct FrameHeader {
    bool mpeg2 = false;       // ID bit 0: MPEG-2 low sampling frequencies
    int bitrateIndex = 0;     // 1..14
    int sampleRateIndex = 0;  // 0..2
    bool padding = false;     // the frame carries one extra 4-byte slot
    bool mono = false;        // mode 11 (single channel), else 00 (stereo)
};

// The header's 32 bits, most significant first.
std::array<std::uint8_t, 4> packFrameHeader(const FrameHeader& header);

// Frame lengths of a constant-bitrate stream in 4-byte slots. A frame holds
// 12 * bitrate / sampleRate slots; where that is not whole (44.1 and 22.05 kHz), frames carry
// one padding slot so that the first n frames always hold floor(n * 12 * bitrate / rate)
// slots, keeping the average bitrate exact.
class FramePacer {
public:
    FramePacer(int sampleRate, int bitrateKbps);

    // Slots of a frame without padding.
    int baseSlots() const { return baseSlots_; }

    // Slots of the next frame: baseSlots(), or baseSlots() + 1 for a padded frame.
    int nextFrameSlots();

private:
    std::int64_t slotRemainder_;  // (12 * bitrate in bit/s) mod sampleRate
    std::int64_t sampleRate_;
    int baseSlots_;
    std::int64_t fraction_ = 0;  // slots owed so far, in 1/sampleRate slot
};

// Slots of an unpadded frame at this rate and bitrate.
int baseFrameSlots(int sampleRate, int bitrateKbps);

}  // namespace tarvo::layer1
