#include "encode/layer1/layer1header.h"

namespace tarvo::layer1 {

std::array<std::uint8_t, 4> packFrameHeader(const FrameHeader& header) {
    // Sync (12 ones), ID, layer '11', protection bit '1' (no CRC).
    const std::uint8_t id = header.mpeg2 ? 0 : 1;
    // Low four sync bits, ID, layer and protection bit: 0xFF for MPEG-1, 0xF7 for MPEG-2.
    const auto second = static_cast<std::uint8_t>(0xF0 | (id << 3) | (0b11 << 1) | 1);
    const auto third = static_cast<std::uint8_t>((header.bitrateIndex & 0x0F) << 4 |
                                                 (header.sampleRateIndex & 0x03) << 2 |
                                                 (header.padding ? 1 : 0) << 1);
    // Mode, mode extension 00, copyright 0, original 1, emphasis 00.
    const std::uint8_t mode = header.mono ? 0b11 : 0b00;
    const auto fourth = static_cast<std::uint8_t>(mode << 6 | 1 << 2);
    return {0xFF, second, third, fourth};
}

int baseFrameSlots(int sampleRate, int bitrateKbps) {
    // Truncated, e.g. 44100 Hz at 128 kbit/s: 1536000 / 44100 gives 34 slots, remainder 36600.
    return static_cast<int>(12LL * bitrateKbps * 1000 / sampleRate);
}

FramePacer::FramePacer(int sampleRate, int bitrateKbps)
    : slotRemainder_(12LL * bitrateKbps * 1000 % sampleRate),
      sampleRate_(sampleRate),
      baseSlots_(baseFrameSlots(sampleRate, bitrateKbps)) {}

int FramePacer::nextFrameSlots() {
    // With that remainder, frame 1 owes 36600 < 44100 (34 slots); frame 2 owes 73200, so it is
    // padded to 35 slots and 29100 carries over.
    fraction_ += slotRemainder_;
    if (fraction_ < sampleRate_) return baseSlots_;
    fraction_ -= sampleRate_;
    return baseSlots_ + 1;
}

}  // namespace tarvo::layer1
