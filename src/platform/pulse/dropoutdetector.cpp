/*
 * Carries out the header's dropout detection: observe() turns each delivery into a shortfall
 * against the clock, keeps a sliding minimum of it over the last second, and compares that floor
 * with a slowly drifting baseline. restart() clears the anchor, the baseline and both deques, so
 * the next observe() anchors afresh at its own time and count.
 */
#include "platform/pulse/dropoutdetector.h"

#include <algorithm>
#include <cmath>

namespace tarvo::platform::pulse {
namespace {

constexpr double kWindowSec = 1.0;
constexpr double kSameDropoutSec = 2.0;

}  // namespace

// At 48000 samples a second, the default 0.02 s threshold is 960 frames.
DropoutDetector::DropoutDetector(std::uint32_t samplesPerSec, double thresholdSec, double maxDrift)
    : rate_(samplesPerSec), thresholdFrames_(thresholdSec * samplesPerSec), maxDrift_(maxDrift) {}

void DropoutDetector::restart() {
    anchored_ = false;
    haveBaseline_ = false;
    window_.clear();
    floors_.clear();
}

DropoutDetector::Fill DropoutDetector::observe(double nowSec, std::uint64_t receivedFrames) {
    if (!anchored_) {
        anchored_ = true;
        anchorSec_ = nowSec;
        anchorFrames_ = static_cast<double>(receivedFrames);
        lastEvalSec_ = nowSec;
    }
    // Example at 48000 a second: anchored at 0 s with 0 frames, 70000 received at 1.5 s gives
    // 72000 - 70000 = 2000 frames short.
    const double shortfall =
        anchorFrames_ + (nowSec - anchorSec_) * rate_ - static_cast<double>(receivedFrames);
    const std::uint64_t number = readings_++;
    window_.emplace_back(nowSec, number);
    while (!floors_.empty() && floors_.back().second >= shortfall) floors_.pop_back();
    floors_.emplace_back(number, shortfall);
    // Judge only a full window: the last second of readings, none older.
    if (nowSec - window_.front().first < kWindowSec) return {};
    while (window_.size() > 1 && nowSec - window_[1].first >= kWindowSec) window_.pop_front();
    while (floors_.front().first < window_.front().second) floors_.pop_front();
    const double floor = floors_.front().second;

    const double elapsed = std::max(0.0, nowSec - lastEvalSec_);
    lastEvalSec_ = nowSec;
    // The first full window sets the baseline, and a lower floor replaces it at once.
    if (!haveBaseline_ || floor < baselineFrames_) {
        haveBaseline_ = true;
        baselineFrames_ = floor;
        return {};
    }
    const double rise = floor - baselineFrames_;
    if (rise < thresholdFrames_) {
        // Drift is capped: with 500e-6, 0.01 s elapsed and 48000 a second, the baseline rises by
        // at most 0.24 frames.
        baselineFrames_ += std::min(rise, maxDrift_ * elapsed * rate_);
        return {};
    }
    const auto frames = static_cast<std::uint64_t>(std::llround(rise));
    // The silence is received from now on: the readings so far are short by that much less.
    for (auto& candidate : floors_) candidate.second -= static_cast<double>(frames);
    // lastFillSec_ starts far in the past, so the first fill never continues one.
    const bool continues = nowSec - lastFillSec_ <= kSameDropoutSec;
    lastFillSec_ = nowSec;
    return {frames, continues};
}

}  // namespace tarvo::platform::pulse
