#pragma once

#include <span>

namespace tarvo::layer1 {

// Layer I allocation codes: 0 leaves a subband out; code a in 1..14 codes each of its 12
// samples with a + 1 bits (2^(a+1) - 1 levels) after a 6-bit scale factor.
inline constexpr int kMaxAllocation = 14;
inline constexpr int kSamplesPerSubband = 12;
inline constexpr int kScaleFactorBits = 6;

// Signal-to-noise ratio in dB of a full-scale sine quantised with allocation code a (0..14).
float quantiserSnrDb(int allocation);

// Bits of scale factor and samples that allocation code a costs one subband of one frame.
int allocationCostBits(int allocation);

// Greedy allocation by mask-to-noise ratio: while a step fits in availableBits, the subband
// (of any channel) with the lowest quantiserSnrDb - smrDb gets the next code, the first in
// order on a tie; a subband whose step no longer fits gets no more. smrDb and
// allocation hold one value per subband and channel, in the same order; returns the bits
// left over.
int allocateBits(std::span<const float> smrDb, int availableBits, std::span<int> allocation);

}  // namespace tarvo::layer1
