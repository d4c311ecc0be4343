#include "encode/layer1/bitallocation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace tarvo::layer1 {

namespace {

// A uniform quantiser of 2^(a+1) - 1 levels over a sine that fills its scale factor;
// about 6 dB per bit, less for the coarsest steps.
constexpr std::array<float, kMaxAllocation + 1> kSnrDb{0.00f,  7.00f,  16.00f, 25.28f, 31.59f,
                                                       37.75f, 43.84f, 49.89f, 55.93f, 61.96f,
                                                       67.98f, 74.01f, 80.03f, 86.05f, 92.01f};

constexpr int kFirstStepBits = kScaleFactorBits + kSamplesPerSubband * 2;
constexpr int kNextStepBits = kSamplesPerSubband;

// A subband's next step as one number that orders steps by their mask-to-noise ratio, the
// lower field index first among equal ratios: the ratio's bits mapped so that they compare
// as unsigned integers in the order of the floats (never NaN), above the field index.
using StepKey = std::uint64_t;
constexpr StepKey kNoStep = ~StepKey{0};  // above every key: a NaN ratio's place

StepKey stepKey(float mnr, int field) {
    const auto bits = std::bit_cast<std::uint32_t>(mnr);
    const std::uint32_t ordered = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
    return StepKey{ordered} << 32 | static_cast<std::uint32_t>(field);
}

// tree: 2 * leaves keys, leaves a power of two at least the field count. Leaf of field i at
// leaves + i; node n (1 <= n < leaves) holds the lower of nodes 2n and 2n + 1, so node 1
// holds the next step of all.
int allocate(std::span<const float> smrDb, int availableBits, std::span<int> allocation,
             std::span<StepKey> tree) {
    // Every round gives the next step to the subband with the lowest ratio among those whose
    // step still fits. A step that does not fit never will (the budget only shrinks and the
    // subband's step stays as it is), so such a subband leaves the tree for good.
    const std::size_t leaves = tree.size() / 2;
    const std::size_t count = smrDb.size();
    for (std::size_t i = 0; i < leaves; ++i) {
        tree[leaves + i] = i < count ? stepKey(kSnrDb[0] - smrDb[i], static_cast<int>(i)) : kNoStep;
    }
    for (std::size_t n = leaves - 1; n >= 1; --n) tree[n] = std::min(tree[2 * n], tree[2 * n + 1]);
    while (tree[1] != kNoStep) {
        const auto field = static_cast<std::uint32_t>(tree[1]);
        int& a = allocation[field];
        const int step = a == 0 ? kFirstStepBits : kNextStepBits;
        StepKey next = kNoStep;
        if (step <= availableBits) {
            availableBits -= step;
            ++a;
            if (a < kMaxAllocation) next = stepKey(kSnrDb[a] - smrDb[field], static_cast<int>(field));
        }
        // Up the path to the root, the new minimum carried along rather than read back.
        std::size_t n = leaves + field;
        tree[n] = next;
        for (; n > 1; n /= 2) {
            next = std::min(next, tree[n ^ 1]);
            tree[n / 2] = next;
        }
    }
    return availableBits;
}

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
    if (count == 0) return availableBits;
    constexpr std::size_t kFrameFields = 64;  // 32 subbands of two channels
    const std::size_t leaves = std::bit_ceil(count);
    if (leaves <= kFrameFields) {
        std::array<StepKey, 2 * kFrameFields> tree;
        return allocate(smrDb.first(count), availableBits, allocation,
                        std::span(tree.data(), 2 * leaves));
    }
    std::vector<StepKey> tree(2 * leaves);
    return allocate(smrDb.first(count), availableBits, allocation, tree);
}

}  // namespace tarvo::layer1
