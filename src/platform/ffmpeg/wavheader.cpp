#include "platform/ffmpeg/wavheader.h"

#include <cstring>

namespace tarvo::platform::ffmpeg {

namespace {

void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::array<std::uint8_t, 44> waveHeader(int sampleRateHz, int channels,
                                        std::uint32_t dataLengthBytes) {
    std::array<std::uint8_t, 44> h{};
    const auto blockAlign = static_cast<std::uint16_t>(channels * 2);
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], dataLengthBytes == kUnknownWaveLength ? kUnknownWaveLength : dataLengthBytes + 36);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], static_cast<std::uint16_t>(channels));
    put32(&h[24], static_cast<std::uint32_t>(sampleRateHz));
    put32(&h[28], static_cast<std::uint32_t>(sampleRateHz) * blockAlign);
    put16(&h[32], blockAlign);
    put16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], dataLengthBytes);
    return h;
}

}  // namespace tarvo::platform::ffmpeg
