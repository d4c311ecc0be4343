/*
 * Drives a level meter from the capture engine: follow() starts or stops a precise timer whenever
 * input openness or meter visibility changes, and each tick of that timer runs read().
 */
#include "app/levelmeterfeed.h"

#include "capture/captureengine.h"
#include "widgets/levelmeter.h"

namespace tarvo {

LevelMeterFeed::LevelMeterFeed(CaptureEngine& wave, LevelMeter& meter, QObject* parent)
    : QObject(parent), wave_(wave), meter_(meter) {
    timer_.setObjectName("LevelTimer");
    timer_.setInterval(kIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LevelMeterFeed::read);
}

void LevelMeterFeed::follow() {
    const bool open = wave_.InputOpen();
    const bool seen = meter_.isVisible() && !meter_.window()->isMinimized();
    if (open && seen && !timer_.isActive()) {
        wave_.ReadInputLevel();  // what came before belongs to no reading
        timer_.start();
    } else if (!(open && seen) && timer_.isActive()) {
        timer_.stop();
    }
    // Clearing depends on the input alone, so a hidden meter is still emptied once the input
    // closes; an already inactive meter is left untouched.
    if (!open && meter_.model().active()) meter_.clear();
}

void LevelMeterFeed::read() {
    if (const std::optional<InputLevel> level = wave_.ReadInputLevel())
        meter_.showLevel(level->peakDbfs, level->rmsDbfs, level->clipped);
}

}  // namespace tarvo
