#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "encode/layer1/bitallocation.h"
#include "encode/layer1/bitwriter.h"
#include "encode/layer1/layer1header.h"
#include "encode/layer1/layer1tables.h"

namespace tarvo::layer1 {
namespace {

struct HeaderCase {
    FrameHeader header;
    std::array<std::uint8_t, 4> bytes;
};

// The header's bits: sync, ID (MPEG-1 1 / MPEG-2 0), layer I, no CRC, bitrate and rate
// indices, padding, mode, original bit.
TEST(Layer1Header, PacksFieldsIntoTheirBits) {
    const HeaderCase cases[] = {
        // MPEG-1 44.1 kHz, 128 kbit/s (index 4), stereo.
        {{false, 4, 0, false, false}, {0xFF, 0xFF, 0x40, 0x04}},
        // MPEG-1 44.1 kHz, padded frame.
        {{false, 4, 0, true, false}, {0xFF, 0xFF, 0x42, 0x04}},
        // MPEG-1 48 kHz, 448 kbit/s (index 14), stereo.
        {{false, 14, 1, false, false}, {0xFF, 0xFF, 0xE4, 0x04}},
        // MPEG-1 32 kHz, 32 kbit/s (index 1), single channel.
        {{false, 1, 2, false, true}, {0xFF, 0xFF, 0x18, 0xC4}},
        // MPEG-2 22.05 kHz, 32 kbit/s, padded, single channel.
        {{true, 1, 0, true, true}, {0xFF, 0xF7, 0x12, 0xC4}},
        // MPEG-2 16 kHz, 256 kbit/s (index 14), stereo.
        {{true, 14, 2, false, false}, {0xFF, 0xF7, 0xE8, 0x04}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(packFrameHeader(c.header), c.bytes)
            << "mpeg2 " << c.header.mpeg2 << " bitrate index " << c.header.bitrateIndex;
    }
}

// Table lookups behind the header: bitrate indices of both tables, rate indices.
TEST(Layer1Tables, MapBitratesAndRatesToIndices) {
    EXPECT_EQ(bitrateIndex(false, 32), 1);
    EXPECT_EQ(bitrateIndex(false, 320), 10);
    EXPECT_EQ(bitrateIndex(false, 448), 14);
    EXPECT_EQ(bitrateIndex(false, 48), -1);
    EXPECT_EQ(bitrateIndex(true, 48), 2);
    EXPECT_EQ(bitrateIndex(true, 256), 14);
    EXPECT_EQ(bitrateIndex(true, 320), -1);
    EXPECT_EQ(bitrateIndex(true, 40), -1);
    EXPECT_EQ(bitrateIndex(false, 40), -1);
    EXPECT_EQ(sampleRateIndex(44100), 0);
    EXPECT_EQ(sampleRateIndex(48000), 1);
    EXPECT_EQ(sampleRateIndex(32000), 2);
    EXPECT_EQ(sampleRateIndex(22050), 0);
    EXPECT_EQ(sampleRateIndex(24000), 1);
    EXPECT_EQ(sampleRateIndex(16000), 2);
    EXPECT_EQ(sampleRateIndex(11025), -1);
}

struct PacerCase {
    int sampleRate;
    int bitrateKbps;
    int baseSlots;
    bool pads;
};

// Frame lengths: every frame has the base or one more slot, and the first n frames always
// hold floor(n * 12 * bitrate / rate) slots, so the average bitrate is exact.
TEST(Layer1FramePacer, PaddingKeepsTheAverageBitrateExact) {
    const PacerCase cases[] = {
        {44100, 32, 8, true},   {44100, 128, 34, true},  {44100, 448, 121, true},
        {22050, 32, 17, true},  {22050, 256, 139, true}, {48000, 128, 32, false},
        {32000, 32, 12, false}, {24000, 56, 28, false},  {16000, 144, 108, false},
    };
    for (const auto& c : cases) {
        FramePacer pacer(c.sampleRate, c.bitrateKbps);
        EXPECT_EQ(pacer.baseSlots(), c.baseSlots) << c.sampleRate << " " << c.bitrateKbps;
        std::int64_t total = 0;
        bool padded = false;
        for (std::int64_t n = 1; n <= 20000; ++n) {
            const int frameSlots = pacer.nextFrameSlots();
            ASSERT_TRUE(frameSlots == c.baseSlots || frameSlots == c.baseSlots + 1);
            padded = padded || frameSlots > c.baseSlots;
            total += frameSlots;
            ASSERT_EQ(total, n * 12 * c.bitrateKbps * 1000 / c.sampleRate)
                << c.sampleRate << " " << c.bitrateKbps << " frame " << n;
        }
        EXPECT_EQ(padded, c.pads) << c.sampleRate << " " << c.bitrateKbps;
    }
}

// Scale factors are 2^(1 - i/3); the chosen index is the smallest factor not below the peak.
TEST(Layer1Tables, ScaleFactorIsTheSmallestNotBelowThePeak) {
    const auto table = scaleFactors();
    ASSERT_EQ(table.size(), 63u);
    EXPECT_FLOAT_EQ(table[0], 2.0f);
    EXPECT_FLOAT_EQ(table[3], 1.0f);
    EXPECT_FLOAT_EQ(table[62], static_cast<float>(std::exp2(1.0 - 62.0 / 3.0)));

    EXPECT_EQ(scaleFactorIndex(0.0f), 62);
    EXPECT_EQ(scaleFactorIndex(3.0f), 0);
    EXPECT_EQ(scaleFactorIndex(2.0f), 0);
    EXPECT_EQ(scaleFactorIndex(1.0f), 3);
    EXPECT_EQ(scaleFactorIndex(std::nextafter(1.0f, 2.0f)), 2);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> exponent(-21.0f, 1.2f);
    for (int i = 0; i < 20000; ++i) {
        const float peak = std::exp2(exponent(random));
        const int index = scaleFactorIndex(peak);
        if (peak <= 2.0f) {
            ASSERT_GE(table[index], peak) << peak;
        }
        if (index < 62) {
            ASSERT_LT(table[index + 1], peak) << peak;
        }
    }
}

// Bit fields are written most significant bit first and the last byte is zero-filled.
TEST(Layer1BitWriter, WritesFieldsMsbFirst) {
    std::vector<std::uint8_t> out{0xAA};
    BitWriter writer(out);
    writer.write(0b1011, 4);
    writer.write(0b0110, 4);
    writer.write(0x3F, 6);
    writer.write(0xFFFFFFFF, 1);
    writer.write(0x12345678, 32);
    writer.flush();
    const std::vector<std::uint8_t> expected{0xAA, 0xB6, 0xFE, 0x24, 0x68, 0xAC, 0xF0};
    EXPECT_EQ(out, expected);
}

// The greedy allocation spends at most the budget, stops only when no step fits, and gives
// a subband with a higher signal-to-mask ratio at least the bits of one with a lower ratio.
TEST(Layer1BitAllocation, SpendsTheBudgetInOrderOfMaskToNoise) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> smrDist(-20.0f, 60.0f);
    for (const int channels : {1, 2}) {
        for (const int budget : {0, 29, 30, 100, 700, 3000, 6000, 12000}) {
            std::vector<float> smr(32 * channels);
            for (auto& v : smr) v = smrDist(random);
            std::vector<int> allocation(smr.size(), -1);
            const int left = allocateBits(smr, budget, allocation);

            int spent = 0;
            for (const int a : allocation) {
                ASSERT_GE(a, 0);
                ASSERT_LE(a, kMaxAllocation);
                spent += allocationCostBits(a);
            }
            EXPECT_EQ(spent + left, budget);
            for (const int a : allocation) {
                if (a < kMaxAllocation) {
                    EXPECT_GT(allocationCostBits(a + 1) - allocationCostBits(a), left);
                }
            }
            for (std::size_t i = 0; i < smr.size(); ++i) {
                for (std::size_t j = 0; j < smr.size(); ++j) {
                    if (smr[i] > smr[j]) {
                        EXPECT_GE(allocation[i], allocation[j]) << "budget " << budget;
                    }
                }
            }
        }
    }
}

// The allocation is the plain greedy rule, step by step: of the subbands whose next step
// fits, the one with the lowest quantiserSnrDb - smrDb gets it, the first one on a tie.
// Ratios are drawn from a few values so that ties are common; odd field counts too.
TEST(Layer1BitAllocation, MakesTheGreedyChoicesInOrder) {
    const auto greedy = [](const std::vector<float>& smr, int budget, std::vector<int>& alloc) {
        alloc.assign(smr.size(), 0);
        for (;;) {
            std::size_t best = smr.size();
            for (std::size_t i = 0; i < smr.size(); ++i) {
                if (alloc[i] == kMaxAllocation) continue;
                const int step = allocationCostBits(alloc[i] + 1) - allocationCostBits(alloc[i]);
                if (step > budget) continue;
                const float mnr = quantiserSnrDb(alloc[i]) - smr[i];
                if (best == smr.size() || mnr < quantiserSnrDb(alloc[best]) - smr[best]) best = i;
            }
            if (best == smr.size()) return budget;
            budget -= allocationCostBits(alloc[best] + 1) - allocationCostBits(alloc[best]);
            ++alloc[best];
        }
    };
    std::mt19937 random(5);
    std::uniform_int_distribution<int> smrStep(-8, 30);
    for (const std::size_t fields : {1u, 3u, 32u, 64u, 100u}) {
        for (const int budget : {0, 30, 31, 400, 1700, 4000, 20000}) {
            std::vector<float> smr(fields);
            for (auto& v : smr) v = 2.5f * static_cast<float>(smrStep(random));
            std::vector<int> expected;
            const int expectedLeft = greedy(smr, budget, expected);
            std::vector<int> allocation(fields, -1);
            EXPECT_EQ(allocateBits(smr, budget, allocation), expectedLeft)
                << fields << " fields, budget " << budget;
            EXPECT_EQ(allocation, expected) << fields << " fields, budget " << budget;
        }
    }
}

}  // namespace
}  // namespace tarvo::layer1
