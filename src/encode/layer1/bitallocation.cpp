#include "encode/layer1/bitallocation.h"

#include <algorithm>
#include <array>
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

// A subband's next step: its mask-to-noise ratio after the step it has, and its index.
struct Candidate {
    float mnr;
    int field;
};

// Orders a min-heap by mnr, the lower index first among equal ratios.
bool after(const Candidate& a, const Candidate& b) {
    return a.mnr > b.mnr || (a.mnr == b.mnr && a.field > b.field);
}

int allocate(std::span<const float> smrDb, int availableBits, std::span<int> allocation,
             std::span<Candidate> heap) {
    // Every round gives the next step to the subband with the lowest ratio among those whose
    // step still fits. A step that does not fit never will (the budget only shrinks and the
    // subband's step stays as it is), so such a subband leaves the heap for good.
    std::size_t size = heap.size();
    for (std::size_t i = 0; i < size; ++i) heap[i] = {kSnrDb[0] - smrDb[i], static_cast<int>(i)};
    std::make_heap(heap.begin(), heap.begin() + size, after);
    while (size > 0) {
        std::pop_heap(heap.begin(), heap.begin() + size, after);
        const int field = heap[size - 1].field;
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
        heap[size - 1] = {kSnrDb[a] - smrDb[field], field};
        std::push_heap(heap.begin(), heap.begin() + size, after);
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
        std::array<Candidate, kFrameFields> heap;
        return allocate(smrDb, availableBits, allocation, std::span(heap.data(), count));
    }
    std::vector<Candidate> heap(count);
    return allocate(smrDb, availableBits, allocation, heap);
}

}  // namespace tarvo::layer1
