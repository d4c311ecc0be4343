#pragma once

#include <cstdint>

namespace tarvo {

// What a level meter shows, without any drawing: the peak and RMS level in dBFS with the
// usual meter ballistics, a peak hold, and a clip warning that stays lit until reset.
// Readings come in as they are measured (each covering the time since the one before);
// times are milliseconds of any steady clock.
//
// The peak bar rises at once and falls by kFallDbPerSecond; the RMS bar is the power
// average over about kRmsWindowMs (the readings' RMS is the plain root mean square, so a
// full-scale sine shows -3 dBFS); the hold mark keeps the highest peak for kHoldMs, then
// falls like the bar. Levels below kFloorDbfs show as the floor.
class LevelMeterModel {
public:
    static constexpr double kFloorDbfs = -60.0;
    static constexpr double kFallDbPerSecond = 24.0;
    static constexpr double kRmsWindowMs = 300.0;
    static constexpr std::int64_t kHoldMs = 1500;

    void show(double peakDbfs, double rmsDbfs, bool clipped, std::int64_t nowMs);
    // The input closed: the bars and the hold drop to the floor, the clip warning stays.
    void clear();
    // Puts the clip warning out; false when it was not lit.
    bool resetClip();

    double peakDbfs() const { return peak_; }
    double rmsDbfs() const { return rms_; }
    double holdDbfs() const { return hold_; }
    bool clipLit() const { return clipLit_; }
    bool active() const { return active_; }

    // Where a level sits on the scale: 0 at the floor, 1 at 0 dBFS.
    static double ScalePosition(double dbfs);

private:
    double peak_ = kFloorDbfs;
    double rms_ = kFloorDbfs;
    double meanSquare_ = 0;  // the RMS bar's power average, full scale = 1
    double hold_ = kFloorDbfs;
    std::int64_t holdSetMs_ = 0;
    std::int64_t lastMs_ = 0;
    bool active_ = false;
    bool clipLit_ = false;
};

}  // namespace tarvo
