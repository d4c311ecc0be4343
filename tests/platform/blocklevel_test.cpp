#include "platform/mci/blocklevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace tarvo::platform::mci;

namespace {

// One second of a 1 kHz sine with the given peak (fraction of full scale), as the format's
// bytes.
std::vector<std::uint8_t> sine(const PcmFormat& format, double peak) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < format.samplesPerSec; ++i) {
        const double value =
            peak * std::sin(2 * std::numbers::pi * 1000.0 * i / format.samplesPerSec);
        for (int channel = 0; channel < format.channels; ++channel) {
            if (format.bitsPerSample == 16) {
                const auto sample = static_cast<std::int16_t>(
                    std::clamp(std::lround(value * 32768.0), -32768L, 32767L));
                bytes.push_back(static_cast<std::uint8_t>(sample & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
            } else {
                bytes.push_back(
                    static_cast<std::uint8_t>(std::clamp(std::lround(value * 128.0) + 128, 0L, 255L)));
            }
        }
    }
    return bytes;
}

}  // namespace

// A sine's peak and RMS come out at its level in dBFS (RMS 3.01 dB below the peak), in
// every format, without clipping below full scale.
TEST(BlockLevel, SineLevelsInEveryFormat) {
    for (const PcmFormat format :
         {PcmFormat{44100, 2, 16}, PcmFormat{22050, 1, 16}, PcmFormat{22050, 1, 8},
          PcmFormat{48000, 2, 8}}) {
        for (const double dbfs : {-20.0, -6.0}) {
            SCOPED_TRACE(testing::Message() << format.bitsPerSample << " bits, "
                                            << format.channels << " ch, " << dbfs << " dBFS");
            const auto bytes = sine(format, std::pow(10.0, dbfs / 20.0));
            const BlockLevel level = MeasureBlock(bytes.data(), bytes.size(), format);
            const double tolerance = format.bitsPerSample == 16 ? 0.01 : 0.3;
            EXPECT_NEAR(ToDbfs(level.peak), dbfs, tolerance);
            EXPECT_NEAR(ToDbfs(level.rms()), dbfs - 3.0103, tolerance);
            EXPECT_EQ(level.samples, std::uint64_t{format.samplesPerSec} * format.channels);
            EXPECT_EQ(level.clippedSamples, 0u);
        }
    }
}

// Samples at either end of the range count as clipped; the most negative one is full scale.
TEST(BlockLevel, ExtremesClipAndReachFullScale) {
    const std::vector<std::uint8_t> sixteen = {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0xFE, 0x7F};
    const BlockLevel level16 = MeasureBlock(sixteen.data(), sixteen.size(), {44100, 1, 16});
    EXPECT_DOUBLE_EQ(level16.peak, 1.0);
    EXPECT_EQ(level16.clippedSamples, 2u);
    EXPECT_DOUBLE_EQ(ToDbfs(level16.peak), 0.0);

    const std::vector<std::uint8_t> eight = {0x00, 0x80, 0xFF, 0x81};
    const BlockLevel level8 = MeasureBlock(eight.data(), eight.size(), {11025, 1, 8});
    EXPECT_DOUBLE_EQ(level8.peak, 1.0);
    EXPECT_EQ(level8.clippedSamples, 2u);
}

// Blocks add up to the level of their samples together; silence and nothing are the floor.
TEST(BlockLevel, BlocksAddUpAndSilenceIsTheFloor) {
    const PcmFormat format{8000, 1, 16};
    const auto loud = sine(format, 0.5);
    const std::vector<std::uint8_t> quiet(loud.size(), 0);
    BlockLevel both = MeasureBlock(loud.data(), loud.size(), format);
    both.add(MeasureBlock(quiet.data(), quiet.size(), format));
    EXPECT_DOUBLE_EQ(both.peak, 0.5);
    EXPECT_NEAR(both.rms(), 0.5 / std::sqrt(2.0) / std::sqrt(2.0), 1e-4);
    EXPECT_EQ(both.samples, 2u * format.samplesPerSec);

    EXPECT_EQ(ToDbfs(MeasureBlock(quiet.data(), quiet.size(), format).peak), kSilenceDbfs);
    EXPECT_EQ(ToDbfs(BlockLevel{}.rms()), kSilenceDbfs);
    // A trailing half sample is not read.
    EXPECT_EQ(MeasureBlock(loud.data(), 3, format).samples, 1u);
}
