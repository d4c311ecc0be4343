/*
 * Converts each block's peak and sum of squares to integers in steps of 1/32768, so the audio
 * thread can publish them through atomics, and gives the reader only what changed since its
 * previous take(). The peak is a running maximum kept by compare-and-swap and cleared by take().
 * The three totals are guarded by a sequence count that add() makes odd around its writes; take()
 * copies them until it sees an even, unchanged count.
 */
#include "platform/mci/levelaccumulator.h"

#include <cmath>

namespace tarvo::platform::mci {
namespace {

constexpr double kUnit = 32768.0;

}  // namespace

void LevelAccumulator::add(const BlockLevel& block) {
    // A peak of 1.0 becomes 32768, which fits in 32 bits; a peak of 0.5 becomes 16384.
    const auto peak = static_cast<std::uint32_t>(std::lround(block.peak * kUnit));
    std::uint32_t held = peak_.load(std::memory_order_relaxed);
    // The stored peak is raised only when this block's is larger. A failed exchange reloads
    // `held`, so the loop ends once the stored value is at least `peak`.
    while (peak > held && !peak_.compare_exchange_weak(held, peak, std::memory_order_relaxed)) {
    }
    // One full-scale sample adds 32768² = 1073741824 units.
    const auto squares = static_cast<std::uint64_t>(std::llround(block.sumSquares * kUnit * kUnit));
    // A sequence lock with a single writer: the reader retries while the count is odd or
    // changed under it.
    const std::uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    // If take() reads any of the new totals, this fence and its acquire fence make it see the odd
    // count afterwards, so it retries.
    std::atomic_thread_fence(std::memory_order_release);
    squares_.store(squares_.load(std::memory_order_relaxed) + squares, std::memory_order_relaxed);
    samples_.store(samples_.load(std::memory_order_relaxed) + block.samples,
                   std::memory_order_relaxed);
    clipped_.store(clipped_.load(std::memory_order_relaxed) + block.clippedSamples,
                   std::memory_order_relaxed);
    // The release store publishes the finished totals as the count becomes even again.
    sequence_.store(sequence + 2, std::memory_order_release);
}

LevelAccumulator::Reading LevelAccumulator::take() {
    // Taking and clearing the peak in one step means a concurrent add() either lands before the
    // exchange or retries its compare against 0.
    const std::uint32_t peak = peak_.exchange(0, std::memory_order_relaxed);
    std::uint64_t squares = 0, samples = 0, clipped = 0;
    for (;;) {
        const std::uint32_t before = sequence_.load(std::memory_order_acquire);
        squares = squares_.load(std::memory_order_relaxed);
        samples = samples_.load(std::memory_order_relaxed);
        clipped = clipped_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // The copy is kept only if no add() was underway (even count) and none started while
        // copying.
        if ((before & 1u) == 0 && sequence_.load(std::memory_order_relaxed) == before) break;
    }
    Reading reading;
    // Unsigned subtraction gives the right difference even after a total has wrapped.
    reading.samples = samples - readSamples_;
    reading.clippedSamples = clipped - readClipped_;
    const std::uint64_t newSquares = squares - readSquares_;
    readSquares_ = squares;
    readSamples_ = samples;
    readClipped_ = clipped;
    reading.peak = peak / kUnit;
    // With no samples the RMS stays 0, so nothing is divided by zero. Four samples at half scale
    // add 4 × 16384² units, giving sqrt(4 × 0.25 / 4) = 0.5.
    if (reading.samples > 0)
        reading.rms = std::sqrt(static_cast<double>(newSquares) / (kUnit * kUnit) /
                                static_cast<double>(reading.samples));
    return reading;
}

}  // namespace tarvo::platform::mci
