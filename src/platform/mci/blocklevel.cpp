#include "platform/mci/blocklevel.h"

#include <algorithm>
#include <cmath>

namespace tarvo::platform::mci {

namespace {

// 16-bit little-endian: integer sums, so the loop has no conversion in it.
BlockLevel measure16(const std::uint8_t* data, std::size_t count) {
    std::int32_t largest = 0;
    std::uint64_t squares = 0;
    std::uint64_t clipped = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto sample = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
        const std::int32_t magnitude = sample < 0 ? -std::int32_t{sample} : sample;
        largest = std::max(largest, magnitude);
        squares += static_cast<std::uint64_t>(magnitude * magnitude);
        clipped += (sample == 32767 || sample == -32768) ? 1 : 0;
    }
    constexpr double kFull = 32768.0;
    return {largest / kFull, static_cast<double>(squares) / (kFull * kFull), count, clipped};
}

BlockLevel measure8(const std::uint8_t* data, std::size_t count) {
    std::int32_t largest = 0;
    std::uint64_t squares = 0;
    std::uint64_t clipped = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t sample = std::int32_t{data[i]} - 128;
        const std::int32_t magnitude = sample < 0 ? -sample : sample;
        largest = std::max(largest, magnitude);
        squares += static_cast<std::uint64_t>(magnitude * magnitude);
        clipped += (data[i] == 0 || data[i] == 255) ? 1 : 0;
    }
    constexpr double kFull = 128.0;
    return {largest / kFull, static_cast<double>(squares) / (kFull * kFull), count, clipped};
}

}  // namespace

double BlockLevel::rms() const {
    return samples == 0 ? 0.0 : std::sqrt(sumSquares / static_cast<double>(samples));
}

void BlockLevel::add(const BlockLevel& other) {
    peak = std::max(peak, other.peak);
    sumSquares += other.sumSquares;
    samples += other.samples;
    clippedSamples += other.clippedSamples;
}

BlockLevel MeasureBlock(const std::uint8_t* data, std::size_t lengthBytes,
                        const PcmFormat& format) {
    if (format.bitsPerSample == 16) return measure16(data, lengthBytes / 2);
    return measure8(data, lengthBytes);
}

double ToDbfs(double fraction) {
    static const double kFloor = std::pow(10.0, kSilenceDbfs / 20.0);
    if (fraction <= kFloor) return kSilenceDbfs;
    return 20.0 * std::log10(fraction);
}

}  // namespace tarvo::platform::mci
