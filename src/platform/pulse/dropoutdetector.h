#pragma once

#include <cstdint>
#include <deque>
#include <utility>

namespace tarvo::platform::pulse {

// Finds input that was lost between the sound source and the program, which a record
// stream does not report. The shortfall of what was received against the clock (seconds
// since the stream ran times the rate) moves with the queues on the way (and jumps while
// the program is held up), but its floor over a window of a second stays put unless input
// was lost. A floor that rose by the threshold or more is a dropout of that many frames; a
// floor that creeps up is the source's clock running slower than the system's and is
// absorbed up to `maxDrift` (a ratio, 500e-6 = 500 ppm); a floor that sinks (a faster
// source) is followed at once. A dropout is found about a second after it happened, so its
// silence lands that much later than the gap itself; the length overall stays right.
// Findings within two seconds of the last continue that dropout.
class DropoutDetector {
public:
    explicit DropoutDetector(std::uint32_t samplesPerSec, double thresholdSec = 0.02,
                             double maxDrift = 500e-6);

    // Starts afresh, as after the stream was started or resumed: the time before does not
    // count as missing input.
    void restart();

    struct Fill {
        std::uint64_t frames = 0;    // silence to insert now; 0: nothing is missing
        bool continuesLast = false;  // part of the dropout filled just before
    };
    // `nowSec` on a monotonic clock; `receivedFrames` delivered so far, including silence
    // inserted for earlier dropouts. Call after each delivery.
    Fill observe(double nowSec, std::uint64_t receivedFrames);

private:
    const double rate_;
    const double thresholdFrames_;
    const double maxDrift_;
    bool anchored_ = false;
    double anchorSec_ = 0;
    double anchorFrames_ = 0;
    bool haveBaseline_ = false;
    double baselineFrames_ = 0;  // the settled shortfall: queues and clock drift
    double lastEvalSec_ = 0;
    double lastFillSec_ = -1e300;
    // The readings of the last second, as (seconds, number); the number counts readings
    // since the start.
    std::deque<std::pair<double, std::uint64_t>> window_;
    std::uint64_t readings_ = 0;
    // The window's floor candidates, as (number, shortfall): each later and larger than the
    // one before, so the first is the window's floor (a sliding minimum, O(1) a reading).
    std::deque<std::pair<std::uint64_t, double>> floors_;
};

}  // namespace tarvo::platform::pulse
