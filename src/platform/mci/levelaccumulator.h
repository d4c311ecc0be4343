#pragma once

#include <atomic>
#include <cstdint>

#include "platform/mci/blocklevel.h"

namespace tarvo::platform::mci {

// The input level between two readings: one thread (the audio thread) adds the level of
// each block, another takes what came since its last reading. Neither ever waits for a
// lock or allocates; add() is a handful of atomic operations.
class LevelAccumulator {
public:
    // What came since the previous take(): peak and RMS of the magnitudes (0 to 1, as in
    // BlockLevel; both 0 when nothing came), the samples measured and how many of them
    // were clipped.
    struct Reading {
        double peak = 0;
        double rms = 0;
        std::uint64_t samples = 0;
        std::uint64_t clippedSamples = 0;
    };

    // Producer side; one thread at a time.
    void add(const BlockLevel& block);
    // Consumer side; one thread at a time.
    Reading take();

private:
    // Magnitudes are kept in units of 1/32768 of full scale, which both sample sizes hit
    // exactly; squares in units of 1/32768². The totals only grow (wrapping around), the
    // reader keeps the totals of its last reading and takes the difference.
    std::atomic<std::uint32_t> peak_{0};  // since the last take(); reset by it
    std::atomic<std::uint32_t> sequence_{0};  // odd while add() changes the totals
    std::atomic<std::uint64_t> squares_{0};
    std::atomic<std::uint64_t> samples_{0};
    std::atomic<std::uint64_t> clipped_{0};
    // The reader's totals at its last take().
    std::uint64_t readSquares_ = 0;
    std::uint64_t readSamples_ = 0;
    std::uint64_t readClipped_ = 0;
};

}  // namespace tarvo::platform::mci
