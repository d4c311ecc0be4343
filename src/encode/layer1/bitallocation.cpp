#include "encode/layer1/bitallocation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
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

StepKey stepKey(float mnr, int field) {
    const auto bits = std::bit_cast<std::uint32_t>(mnr);
    const std::uint32_t ordered = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
    return StepKey{ordered} << 32 | static_cast<std::uint32_t>(field);
}

int allocate(std::span<const float> smrDb, int availableBits, std::span<int> allocation,
             std::span<StepKey> heap) {
    // Every round gives the next step to the subband with the lowest ratio among those whose
    // step still fits. A step that does not fit never will (the budget only shrinks and the
    // subband's step stays as it is), so such a subband leaves the heap for good.
    const auto later = std::greater<StepKey>();
    std::size_t size = heap.size();
    for (std::size_t i = 0; i < size; ++i) {
        heap[i] = stepKey(kSnrDb[0] - smrDb[i], static_cast<int>(i));
    }
    std::make_heap(heap.begin(), heap.begin() + size, later);
    while (size > 0) {
        std::pop_heap(heap.begin(), heap.begin() + size, later);
        const auto field = static_cast<std::uint32_t>(heap[size - 1]);
        int& a = allocation[field];
        const int step = a == 0 ? kFirstStepBits : kNextStepBits;
        if (step > availableBits) {
            --size;
            continue;
        }
        availableBits -= step;
        ++a;
        if (a == kMaxAllocation) {
            --size;
            continue;
        }
        heap[size - 1] = stepKey(kSnrDb[a] - smrDb[field], static_cast<int>(field));
        std::push_heap(heap.begin(), heap.begin() + size, later);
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
    constexpr std::size_t kFrameFields = 64;  // 32 subbands of two channels
    if (count <= kFrameFields) {
        std::array<StepKey, kFrameFields> heap;
        return allocate(smrDb, availableBits, allocation, std::span(heap.data(), count));
    }
    std::vector<StepKey> heap(count);
    return allocate(smrDb, availableBits, allocation, heap);
}

}  // namespace tarvo::layer1
