#include "encode/layer1/bitallocation.h"

#include <algorithm>
#include <array>
#include <limits>

namespace tarvo::layer1 {

namespace {

// A uniform quantiser of 2^(a+1) - 1 levels over a sine that fills its scale factor;
// about 6 dB per bit, less for the coarsest steps.
constexpr std::array<float, kMaxAllocation + 1> kSnrDb{0.00f,  7.00f,  16.00f, 25.28f, 31.59f,
                                                       37.75f, 43.84f, 49.89f, 55.93f, 61.96f,
                                                       67.98f, 74.01f, 80.03f, 86.05f, 92.01f};

}  // namespace

float quantiserSnrDb(int allocation) {
    return kSnrDb[allocation];
}

int allocationCostBits(int allocation) {
    return allocation == 0 ? 0 : kScaleFactorBits + kSamplesPerSubband * (allocation + 1);
}

int allocateBits(std::span<const float> smrDb, int availableBits, std::span<int> allocation) {
    std::fill(allocation.begin(), allocation.end(), 0);
    const std::size_t count = std::min(smrDb.size(), allocation.size());
    for (;;) {
        std::size_t best = count;
        float bestMnr = std::numeric_limits<float>::infinity();
        for (std::size_t i = 0; i < count; ++i) {
            const int a = allocation[i];
            if (a == kMaxAllocation) continue;
            const int step = allocationCostBits(a + 1) - allocationCostBits(a);
            if (step > availableBits) continue;
            const float mnr = kSnrDb[a] - smrDb[i];
            if (mnr < bestMnr) {
                bestMnr = mnr;
                best = i;
            }
        }
        if (best == count) return availableBits;
        availableBits -=
            allocationCostBits(allocation[best] + 1) - allocationCostBits(allocation[best]);
        ++allocation[best];
    }
}

}  // namespace tarvo::layer1
