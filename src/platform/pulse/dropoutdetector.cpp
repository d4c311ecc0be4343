#include "platform/pulse/dropoutdetector.h"

#include <algorithm>
#include <cmath>

namespace tarvo::platform::pulse {

DropoutDetector::DropoutDetector(std::uint32_t samplesPerSec, double thresholdSec, double maxDrift)
    : rate_(samplesPerSec), thresholdFrames_(thresholdSec * samplesPerSec), maxDrift_(maxDrift) {}

std::uint64_t DropoutDetector::observe(double nowSec, std::uint64_t receivedFrames,
                                       std::int64_t queuedFrames) {
    const double actual = static_cast<double>(receivedFrames) + static_cast<double>(queuedFrames);
    if (!anchored_) {
        anchored_ = true;
        anchorSec_ = lastSec_ = nowSec;
        anchorFrames_ = actual;
        baselineFrames_ = 0;
        return 0;
    }
    const double elapsed = std::max(0.0, nowSec - lastSec_);
    lastSec_ = std::max(lastSec_, nowSec);
    const double deficit = anchorFrames_ + (lastSec_ - anchorSec_) * rate_ - actual;
    if (deficit < baselineFrames_) {
        baselineFrames_ = deficit;
    } else {
        baselineFrames_ = std::min(deficit, baselineFrames_ + maxDrift_ * elapsed * rate_);
    }
    const double gap = deficit - baselineFrames_;
    if (gap < thresholdFrames_) return 0;
    return static_cast<std::uint64_t>(std::llround(gap));
}

}  // namespace tarvo::platform::pulse
