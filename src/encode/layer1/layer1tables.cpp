#include "encode/layer1/layer1tables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>

namespace tarvo::layer1 {

namespace {

constexpr std::array<int, 14> kMpeg1Kbps{32,  64,  96,  128, 160, 192, 224,
                                         256, 288, 320, 352, 384, 416, 448};
constexpr std::array<int, 14> kMpeg2Kbps{32,  48,  56,  64,  80,  96,  112,
                                         128, 144, 160, 176, 192, 224, 256};

std::array<float, kScaleFactorCount> makeScaleFactors() {
    std::array<float, kScaleFactorCount> table{};
    for (int i = 0; i < kScaleFactorCount; ++i) {
        table[i] = static_cast<float>(std::exp2(1.0 - i / 3.0));
    }
    return table;
}

const std::array<float, kScaleFactorCount> kScaleFactors = makeScaleFactors();

}  // namespace

std::span<const int> bitrateTableKbps(bool mpeg2) {
    return mpeg2 ? std::span<const int>(kMpeg2Kbps) : std::span<const int>(kMpeg1Kbps);
}

int bitrateIndex(bool mpeg2, int kbps) {
    const auto table = bitrateTableKbps(mpeg2);
    const auto it = std::find(table.begin(), table.end(), kbps);
    return it == table.end() ? -1 : static_cast<int>(it - table.begin()) + 1;
}

bool isMpeg1Rate(int sampleRate) {
    return sampleRate == 44100 || sampleRate == 48000 || sampleRate == 32000;
}

bool isMpeg2Rate(int sampleRate) {
    return sampleRate == 22050 || sampleRate == 24000 || sampleRate == 16000;
}

int sampleRateIndex(int sampleRate) {
    switch (sampleRate) {
        case 44100:
        case 22050:
            return 0;
        case 48000:
        case 24000:
            return 1;
        case 32000:
        case 16000:
            return 2;
        default:
            return -1;
    }
}

std::span<const float> scaleFactors() {
    return kScaleFactors;
}

int scaleFactorIndex(float maxAbs) {
    // The table falls in ratios of 2^(1/3). With maxAbs in [2^e, 2^(e+1)) the answer lies
    // in -3e .. -3e + 3: start at the first and settle against the table itself.
    if (!(maxAbs > kScaleFactors.back())) return kScaleFactorCount - 1;
    if (maxAbs >= kScaleFactors.front()) return 0;
    // maxAbs is a normal float here: its exponent field less the bias.
    const int exponent = static_cast<int>((std::bit_cast<std::uint32_t>(maxAbs) >> 23) & 0xFF) - 127;
    int index = std::clamp(-3 * exponent, 0, kScaleFactorCount - 1);
    while (index > 0 && kScaleFactors[index] < maxAbs) --index;
    while (index + 1 < kScaleFactorCount && kScaleFactors[index + 1] >= maxAbs) ++index;
    return index;
}

}  // namespace tarvo::layer1
