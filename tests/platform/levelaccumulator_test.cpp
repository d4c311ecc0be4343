#include "platform/mci/levelaccumulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace tarvo::platform::mci;

// Readings split what was added between them: peaks reset, totals are differences.
TEST(LevelAccumulator, ReadingsCoverWhatCameSinceTheLast) {
    LevelAccumulator level;
    level.add({0.5, 0.25 * 100, 100, 0});
    level.add({0.25, 0.0625 * 100, 100, 3});
    LevelAccumulator::Reading first = level.take();
    EXPECT_DOUBLE_EQ(first.peak, 0.5);
    EXPECT_NEAR(first.rms, std::sqrt((25.0 + 6.25) / 200), 1e-9);
    EXPECT_EQ(first.samples, 200u);
    EXPECT_EQ(first.clippedSamples, 3u);

    const LevelAccumulator::Reading nothing = level.take();
    EXPECT_EQ(nothing.peak, 0);
    EXPECT_EQ(nothing.rms, 0);
    EXPECT_EQ(nothing.samples, 0u);

    level.add({1.0, 50, 50, 50});
    const LevelAccumulator::Reading full = level.take();
    EXPECT_DOUBLE_EQ(full.peak, 1.0);
    EXPECT_DOUBLE_EQ(full.rms, 1.0);
    EXPECT_EQ(full.clippedSamples, 50u);
}

// One thread adding while another reads loses and doubles nothing: the readings add up to
// exactly what was added, and no reading mixes a block's samples without its squares.
TEST(LevelAccumulator, ConcurrentReadingsAddUp) {
    LevelAccumulator level;
    constexpr int kBlocks = 200000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kBlocks; ++i) level.add({0.5, 0.25 * 64, 64, 1});
        done = true;
    });
    std::uint64_t samples = 0, clipped = 0;
    bool consistent = true;
    while (!done) {
        const LevelAccumulator::Reading r = level.take();
        samples += r.samples;
        clipped += r.clippedSamples;
        if (r.samples > 0 && std::abs(r.rms - 0.5) > 1e-9) consistent = false;
        if (r.clippedSamples * 64 != r.samples) consistent = false;
    }
    producer.join();
    const LevelAccumulator::Reading rest = level.take();
    samples += rest.samples;
    clipped += rest.clippedSamples;
    EXPECT_TRUE(consistent);
    EXPECT_EQ(samples, 64u * kBlocks);
    EXPECT_EQ(clipped, std::uint64_t{kBlocks});
}
