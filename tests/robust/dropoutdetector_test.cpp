#include "platform/pulse/dropoutdetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using tarvo::platform::pulse::DropoutDetector;

namespace {

constexpr std::uint32_t kRate = 44100;

// A simulated input: the source produces `rate * (1 + driftPpm / 1e6)` frames per second;
// the client receives in 20 ms steps, 0 to 10 ms behind, except while stalled (everything stays
// queued) or while the server drops (produced frames vanish).
struct Scenario {
    const char* name;
    double seconds;
    double driftPpm;
    double stallFrom, stallTo;  // client does not read
    double dropFrom, dropTo;    // server loses what is produced
    std::uint64_t expectedDropouts;
    double expectedLostSec;
};

struct Outcome {
    std::uint64_t dropouts = 0;
    std::uint64_t filledFrames = 0;
};

Outcome run(const Scenario& s) {
    DropoutDetector detector(kRate);
    const double sourceRate = kRate * (1 + s.driftPpm / 1e6);
    double produced = 0;  // frames that reached the stream (not dropped)
    std::uint64_t received = 0;
    Outcome out;
    for (double t = 0; t < s.seconds; t += 0.02) {
        const double step = sourceRate * 0.02;
        if (!(t >= s.dropFrom && t < s.dropTo)) produced += step;
        if (t >= s.stallFrom && t < s.stallTo) continue;
        // Deliveries lag the source by a varying 0 to 10 ms, as fragments do.
        const double lag = (static_cast<int>(t * 50) * 7 % 11) / 10.0 * 0.01 * kRate;
        const auto available = static_cast<std::uint64_t>(std::max(0.0, produced - lag));
        const DropoutDetector::Fill fill = detector.observe(t, available);
        received = available;
        if (fill.frames > 0) {
            if (!fill.continuesLast) ++out.dropouts;
            out.filledFrames += fill.frames;
            produced += static_cast<double>(fill.frames);
        }
    }
    (void)received;
    return out;
}

// Drops are found and filled with their own length; stalls of the reader, clock drift of
// a sound card and a faster source are not dropouts.
TEST(DropoutDetector, FindsLossButNotStallsOrDrift) {
    const std::vector<Scenario> scenarios = {
        {"steady", 60, 0, -1, -1, -1, -1, 0, 0},
        {"reader stalls 3 s", 60, 0, 10, 13, -1, -1, 0, 0},
        {"half a second dropped", 60, 0, -1, -1, 20, 20.5, 1, 0.5},
        {"dropped during a stall", 60, 0, 10, 14, 11, 13, 1, 2.0},
        {"slow card, 200 ppm, 2 h", 7200, -200, -1, -1, -1, -1, 0, 0},
        {"fast card, 300 ppm, 2 h", 7200, 300, -1, -1, -1, -1, 0, 0},
        {"slow card and a drop", 3600, -200, -1, -1, 1800, 1800.3, 1, 0.3},
        {"below the threshold", 60, 0, -1, -1, 5, 5.01, 0, 0},
    };
    for (const Scenario& s : scenarios) {
        const Outcome out = run(s);
        EXPECT_EQ(out.dropouts, s.expectedDropouts) << s.name;
        EXPECT_NEAR(out.filledFrames / double(kRate), s.expectedLostSec, 0.025) << s.name;
    }
}

// After restart() (a pause) the time before is not missing input.
TEST(DropoutDetector, RestartAfterPause) {
    DropoutDetector detector(kRate);
    std::uint64_t received = 0;
    for (double t = 0; t < 3; t += 0.02) EXPECT_EQ(detector.observe(t, received += 882).frames, 0u);
    // Paused for a minute, then running again.
    detector.restart();
    for (double t = 63; t < 66; t += 0.02)
        EXPECT_EQ(detector.observe(t, received += 882).frames, 0u);
}

}  // namespace
