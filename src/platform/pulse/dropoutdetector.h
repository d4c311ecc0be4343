#pragma once

#include <cstdint>

namespace tarvo::platform::pulse {

// Finds input that was lost between the sound source and the program, which a record
// stream does not report: the audio that exists by the clock (seconds since the stream ran
// times the rate) is compared with what was received plus what is still queued on its way.
// A shortfall that appears at once and reaches the threshold is a dropout; a slow one is
// the source's clock running slower than the system's and is absorbed up to `maxDrift`
// (a ratio, 500e-6 = 500 ppm). A surplus (a faster source clock) is absorbed at once.
class DropoutDetector {
public:
    explicit DropoutDetector(std::uint32_t samplesPerSec, double thresholdSec = 0.1,
                             double maxDrift = 500e-6);

    // Starts afresh, as after the stream was started or resumed: the next observe() only
    // takes its reference.
    void restart() { anchored_ = false; }

    // `nowSec` on a monotonic clock; `receivedFrames` delivered so far (including silence
    // inserted for earlier dropouts); `queuedFrames` captured but not yet received (the
    // stream's latency, may be negative). Returns the frames of silence to insert now for a
    // dropout, or 0.
    std::uint64_t observe(double nowSec, std::uint64_t receivedFrames, std::int64_t queuedFrames);

private:
    const double rate_;
    const double thresholdFrames_;
    const double maxDrift_;
    bool anchored_ = false;
    double anchorSec_ = 0;
    double anchorFrames_ = 0;
    double lastSec_ = 0;
    double baselineFrames_ = 0;  // the shortfall explained by clock drift
};

}  // namespace tarvo::platform::pulse
