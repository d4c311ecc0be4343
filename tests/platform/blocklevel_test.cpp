#include "platform/mci/blocklevel.h"

#include <gtest/gtest.h>

#include "synthetic_audio.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace tarvo::platform::mci;

namespace {

// One second of a 1 kHz sine with the given peak (fraction of full scale).
std::vector<std::uint8_t> sine(const PcmFormat& format, double peak) {
    return tarvo::testing::sineBytes(format, peak, format.samplesPerSec);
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

namespace {

// 16-bit little-endian bytes of the given samples.
std::vector<std::uint8_t> pcm16(std::initializer_list<int> samples) {
    std::vector<std::uint8_t> bytes;
    for (int s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
    return bytes;
}

}  // namespace

// A threshold in the format's magnitude is the same test as the block's peak.
TEST(BlockLevel, ThresholdMagnitudeMatchesThePeakTest) {
    EXPECT_EQ(ThresholdMagnitude(0.5, {8000, 1, 16}), 16384);
    EXPECT_EQ(ThresholdMagnitude(0.5, {8000, 1, 8}), 64);
    EXPECT_EQ(ThresholdMagnitude(FromDbfs(-30), {8000, 1, 16}), 1037);
    for (int magnitude : {1036, 1037}) {
        const auto block = pcm16({0, -magnitude});
        const bool loud = MeasureBlock(block.data(), block.size(), {8000, 1, 16}).peak >=
                          FromDbfs(-30);
        EXPECT_EQ(loud, FirstFrameReaching(block.data(), block.size(), {8000, 1, 16}, 1037) == 1);
    }
}

struct QuietRunCase {
    const char* what;
    std::vector<int> samples;  // interleaved
    std::uint16_t channels;
    std::uint64_t quietBefore;
    std::uint64_t limit;
    std::size_t framesTaken;
    std::uint64_t quietAfter;
};

// The first loud frame, and the frame that completes a quiet run, carried across blocks; a
// frame is loud when any channel is.
TEST(BlockLevel, LoudFramesAndQuietRuns) {
    const std::int32_t threshold = 4000;
    const auto mono = pcm16({0, 100, 5000, 0, 0, 0, -6000, 0});
    EXPECT_EQ(FirstFrameReaching(mono.data(), mono.size(), {8000, 1, 16}, threshold), 2u);
    const auto quiet = pcm16({0, 100, 3999, -3999});
    EXPECT_EQ(FirstFrameReaching(quiet.data(), quiet.size(), {8000, 1, 16}, threshold), 4u);

    const QuietRunCase cases[] = {
        {"run completes inside", {0, 100, 5000, 0, 0, 0, -6000, 0}, 1, 0, 3, 6, 3},
        {"run carried in completes at once", {0, 5000, 0}, 1, 2, 3, 1, 3},
        {"loud frame restarts the run", {0, 0, 5000, 0}, 1, 0, 3, 4, 1},
        {"no limit never completes", {0, 0, 0, 0}, 1, 7, 0, 4, 11},
        {"stereo: one loud channel is a loud frame", {0, 0, 0, 5000, 0, 0, 0, 0}, 2, 0, 2, 4, 2},
    };
    for (const QuietRunCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes;
        for (int s : c.samples) {
            bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
        }
        std::uint64_t quietFrames = c.quietBefore;
        EXPECT_EQ(FramesUntilQuietRun(bytes.data(), bytes.size(), {8000, c.channels, 16}, threshold,
                                      quietFrames, c.limit),
                  c.framesTaken);
        EXPECT_EQ(quietFrames, c.quietAfter);
    }
}
