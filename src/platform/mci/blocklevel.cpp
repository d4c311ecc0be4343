/*
 * Measures blocks of 16-bit signed little-endian or 8-bit unsigned PCM: peak and mean square as
 * fractions of full scale, plus counts of samples and of clipped samples. It also scans frames for
 * one whose loudest channel reaches a threshold in integer units. ThresholdMagnitude turns a
 * fraction into those units, and FramesUntilQuietRun carries its quiet-frame count across calls,
 * so a run can span blocks. BlockLevel::add merges consecutive measurements, and the dB helpers
 * convert fractions.
 */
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
        // Bytes 0x00 0x80 give -32768, whose magnitude 32768 is kept in int32. Its square, 2^30,
        // still fits int32 before widening.
        const auto sample = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
        const std::int32_t magnitude = sample < 0 ? -std::int32_t{sample} : sample;
        largest = std::max(largest, magnitude);
        squares += static_cast<std::uint64_t>(magnitude * magnitude);
        // Both extremes count as clipped, though 32767 measures as a peak of only 32767/32768.
        clipped += (sample == 32767 || sample == -32768) ? 1 : 0;
    }
    constexpr double kFull = 32768.0;
    // Squares are scaled by full scale squared: one sample of 16384 gives 2^28 / 2^30 = 0.25, and
    // rms() then gives 0.5.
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
        // Byte 0 is -128, which has magnitude 128 and peak 1.0; byte 255 is +127, which has peak
        // 0.9921875; both count as clipped.
        clipped += (data[i] == 0 || data[i] == 255) ? 1 : 0;
    }
    constexpr double kFull = 128.0;
    return {largest / kFull, static_cast<double>(squares) / (kFull * kFull), count, clipped};
}

// The magnitude of sample `i` in the format's integer units.
std::int32_t magnitudeAt(const std::uint8_t* data, std::size_t i, bool sixteen) {
    if (sixteen) {
        const auto sample = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
        return sample < 0 ? -std::int32_t{sample} : sample;
    }
    const std::int32_t sample = std::int32_t{data[i]} - 128;
    return sample < 0 ? -sample : sample;
}

bool frameReaches(const std::uint8_t* data, std::size_t frame, const PcmFormat& format,
                  std::int32_t magnitude) {
    const bool sixteen = format.bitsPerSample == 16;
    // Sample index is frame times channels plus channel, since samples are interleaved.
    for (std::size_t c = 0; c < format.channels; ++c)
        if (magnitudeAt(data, frame * format.channels + c, sixteen) >= magnitude) return true;
    return false;
}

}  // namespace

std::int32_t ThresholdMagnitude(double fraction, const PcmFormat& format) {
    const double full = format.bitsPerSample == 16 ? 32768.0 : 128.0;
    // Rounds up, so 0.1 of 16-bit full scale gives ceil(3276.8) = 3277. Negative fractions clamp
    // to 0, which every frame reaches, and fractions above 1 clamp to full scale, which only
    // -32768 (or byte 0) reaches.
    return static_cast<std::int32_t>(std::clamp(std::ceil(fraction * full), 0.0, full));
}

std::size_t FirstFrameReaching(const std::uint8_t* data, std::size_t lengthBytes,
                               const PcmFormat& format, std::int32_t threshold) {
    const std::size_t frames = lengthBytes / format.blockAlign();
    for (std::size_t f = 0; f < frames; ++f)
        if (frameReaches(data, f, format, threshold)) return f;
    // Returns the whole-frame count when no frame reaches the threshold; a trailing partial frame
    // is never looked at.
    return frames;
}

std::size_t FramesUntilQuietRun(const std::uint8_t* data, std::size_t lengthBytes,
                                const PcmFormat& format, std::int32_t threshold,
                                std::uint64_t& quietFrames, std::uint64_t limitFrames) {
    const std::size_t frames = lengthBytes / format.blockAlign();
    for (std::size_t f = 0; f < frames; ++f) {
        if (frameReaches(data, f, format, threshold)) {
            quietFrames = 0;
        } else if (++quietFrames >= limitFrames && limitFrames > 0) {
            return f + 1;
        }
    }
    return frames;
}

double BlockLevel::rms() const {
    // A block with no samples reads as 0 rather than dividing by zero.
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
    // Any format other than 16 bits is measured as 8-bit, and an odd trailing byte of 16-bit data
    // is dropped.
    if (format.bitsPerSample == 16) return measure16(data, lengthBytes / 2);
    return measure8(data, lengthBytes);
}

double FromDbfs(double dbfs) {
    // -20 dBFS gives 0.1, and about -6.02 dBFS gives 0.5.
    return std::pow(10.0, dbfs / 20.0);
}

double ToDbfs(double fraction) {
    static const double kFloor = std::pow(10.0, kSilenceDbfs / 20.0);
    // Fractions at or below the silence floor, zero included, return kSilenceDbfs instead of
    // reaching log10(0).
    if (fraction <= kFloor) return kSilenceDbfs;
    return 20.0 * std::log10(fraction);
}

}  // namespace tarvo::platform::mci
