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

// The table and three zeros after it.
const std::array<float, kScaleFactorCount + 3> kPaddedScaleFactors = [] {
    std::array<float, kScaleFactorCount + 3> padded{};
    std::copy(kScaleFactors.begin(), kScaleFactors.end(), padded.begin());
    return padded;
}();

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
    // The table falls in ratios of 2^(1/3). With maxAbs in [2^e, 2^(e+1)) entry -3e (that is
    // 2^(e+1)) is above it and entry -3e + 4 below 2^e, so the answer is -3e plus how many of
    // the next three entries are still not below maxAbs; past the table's end they count as 0.
    if (!(maxAbs > kScaleFactors.back())) return kScaleFactorCount - 1;
    if (maxAbs >= kScaleFactors.front()) return 0;
    // maxAbs is a normal float here: its exponent field less the bias.
    const int exponent = static_cast<int>((std::bit_cast<std::uint32_t>(maxAbs) >> 23) & 0xFF) - 127;
    const int first = -3 * exponent;
    return first + (kPaddedScaleFactors[first + 1] >= maxAbs) +
           (kPaddedScaleFactors[first + 2] >= maxAbs) + (kPaddedScaleFactors[first + 3] >= maxAbs);
}

}  // namespace tarvo::layer1
