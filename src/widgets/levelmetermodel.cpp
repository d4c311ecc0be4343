/*
 * Folds each reading into the peak, the RMS power average and the hold mark, and keeps the clip
 * warning; clear() drops the levels but not the warning.
 */
#include "widgets/levelmetermodel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvo {

void LevelMeterModel::show(double peakDbfs, double rmsDbfs, bool clipped, std::int64_t nowMs) {
    peakDbfs = std::max(peakDbfs, kFloorDbfs);
    rmsDbfs = std::max(rmsDbfs, kFloorDbfs);
    const double seconds = active_ ? std::max<std::int64_t>(nowMs - lastMs_, 0) / 1000.0 : 0;
    // The peak falls linearly: a peak of -10 followed 500 ms later by a reading of -30 gives
    // max(-30, -10 - 12) = -22.
    const double fallen = peak_ - kFallDbPerSecond * seconds;
    peak_ = active_ ? std::max(peakDbfs, fallen) : peakDbfs;

    const double meanSquare = rmsDbfs <= kFloorDbfs ? 0 : std::pow(10.0, rmsDbfs / 10.0);
    // This is an exponential average with a 300 ms time constant; the first reading after clear()
    // has weight 1 and replaces the average outright.
    const double weight = active_ ? 1.0 - std::exp(-seconds * 1000.0 / kRmsWindowMs) : 1.0;
    meanSquare_ += weight * (meanSquare - meanSquare_);
    rms_ = meanSquare_ > 0 ? std::max(10.0 * std::log10(meanSquare_), kFloorDbfs) : kFloorDbfs;

    if (peakDbfs >= hold_ || !active_) {
        hold_ = peakDbfs;
        holdSetMs_ = nowMs;
    } else if (nowMs - holdSetMs_ > kHoldMs) {
        const double falling = (nowMs - holdSetMs_ - kHoldMs) / 1000.0;
        hold_ = std::max({peakDbfs, peak_, hold_ - kFallDbPerSecond * falling, kFloorDbfs});
        // Moving the set time to the end of the hold makes the next reading fall only from here,
        // not again from the start.
        holdSetMs_ = nowMs - kHoldMs;
    }
    if (clipped) clipLit_ = true;
    lastMs_ = nowMs;
    active_ = true;
}

void LevelMeterModel::clear() {
    peak_ = rms_ = hold_ = kFloorDbfs;
    meanSquare_ = 0;
    active_ = false;
}

bool LevelMeterModel::resetClip() {
    return std::exchange(clipLit_, false);
}

double LevelMeterModel::ScalePosition(double dbfs) {
    return std::clamp((dbfs - kFloorDbfs) / -kFloorDbfs, 0.0, 1.0);
}

}  // namespace tarvo
