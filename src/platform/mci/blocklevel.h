#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mci/pcmformat.h"

namespace tarvo::platform::mci {

// The level of PCM samples, every channel together, relative to full scale. Blocks add up:
// the level of several blocks is their add()ed levels.
//
// Full scale is 32768 for 16-bit samples and 128 for 8-bit ones (after removing the 0x80
// offset), so the most negative sample has a magnitude of exactly 1. A sample at either end
// of the format's range (-32768 or 32767; 0x00 or 0xFF) counts as clipped.
struct BlockLevel {
    // Largest sample magnitude, 0 to 1.
    double peak = 0;
    // Sum of the squared sample magnitudes (each 0 to 1).
    double sumSquares = 0;
    // Samples measured (frames times channels).
    std::uint64_t samples = 0;
    // Samples at either end of the range.
    std::uint64_t clippedSamples = 0;

    // Root mean square of the magnitudes, 0 to 1; 0 when nothing was measured.
    double rms() const;
    void add(const BlockLevel& other);
};

// Measures `lengthBytes` bytes of samples in `format` (a trailing partial sample is ignored).
// Cheap enough for the capture thread: one pass, no allocation.
BlockLevel MeasureBlock(const std::uint8_t* data, std::size_t lengthBytes,
                        const PcmFormat& format);

// Decibels relative to full scale of a magnitude (0 to 1): 20 log10(fraction), and
// kSilenceDbfs for a fraction at or below 10^(kSilenceDbfs / 20).
inline constexpr double kSilenceDbfs = -120.0;
double ToDbfs(double fraction);
// The magnitude (0 to 1) of a level in dBFS: 10^(dbfs / 20).
double FromDbfs(double dbfs);

// A level as the integer sample magnitude of the format (0 to 32768 for 16 bits, 0 to 128
// for 8 bits) that a sample must have to be at least `fraction` of full scale: the same
// test as BlockLevel's `peak >= fraction`. A frame reaches a threshold when any of its
// channels does.
std::int32_t ThresholdMagnitude(double fraction, const PcmFormat& format);

// The first frame of the block that reaches `threshold`, or `lengthBytes / blockAlign`
// when none does.
std::size_t FirstFrameReaching(const std::uint8_t* data, std::size_t lengthBytes,
                               const PcmFormat& format, std::int32_t threshold);

// Follows a run of frames below `threshold` through the block. `quietFrames` is the length
// of the run so far (frames since the last one that reached the threshold) and is carried
// from block to block. Returns how many frames of the block it takes for the run to reach
// `limitFrames` (the frame that completes it included), `quietFrames` then being
// `limitFrames`; or, when the run stays shorter, every frame of the block, `quietFrames`
// then counting on. A `limitFrames` of 0 never completes.
std::size_t FramesUntilQuietRun(const std::uint8_t* data, std::size_t lengthBytes,
                                const PcmFormat& format, std::int32_t threshold,
                                std::uint64_t& quietFrames, std::uint64_t limitFrames);

}  // namespace tarvo::platform::mci
