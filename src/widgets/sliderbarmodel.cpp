/*
 * Keeps the slider's value and cue in step. Writes and stored properties place the cue from the
 * value through cueLeftFor. A drag works the other way: it moves the cue and derives the value
 * from it through dragPositionFor. placeCue does nothing during a drag, so neither writes nor
 * resizes move a dragged cue.
 */
#include "widgets/sliderbarmodel.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

std::int32_t cueLeftFor(std::int32_t trackWidth, std::int32_t cueWidth, std::int32_t position,
                        std::int32_t maximum) {
    if (maximum <= 0) return 0;
    const std::int64_t span = static_cast<std::int64_t>(trackWidth) - cueWidth;
    // The 64-bit product keeps span * position from overflowing; for example, track 300, cue 15,
    // value 50 and maximum 100 give 285 * 50 / 100 = 142.
    return static_cast<std::int32_t>(span * position / maximum);
}

std::int32_t dragLeftFor(double cueLeft, double x, std::int32_t trackWidth, std::int32_t cueWidth) {
    const double left = cueLeft + x;
    if (left <= 1) return 0;
    const double limit = static_cast<double>(trackWidth) - cueWidth;
    return static_cast<std::int32_t>(std::min(std::nearbyint(left), limit));
}

std::int32_t dragPositionFor(std::int32_t maximum, std::int32_t cueLeft, std::int32_t trackWidth) {
    if (trackWidth <= 0) return 0;
    // This divides by the whole track, not the cue's travel: a cue at the right end, left 285 on a
    // 300 track with maximum 100, gives 95.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(maximum) * cueLeft / trackWidth);
}

bool SliderBarModel::setPosition(std::int32_t value) {
    if (dragging_ || value < minimum_ || value > maximum_) return false;
    position_ = value;
    placeCue();
    return true;
}

bool SliderBarModel::setMaximum(std::int32_t value) {
    if (value <= minimum_ || value <= 1) return false;
    maximum_ = value;
    return true;
}

bool SliderBarModel::setMinimum(std::int32_t value) {
    if (value <= 1 || value >= maximum_) return false;
    minimum_ = value;
    return true;
}

void SliderBarModel::readProperties(const SliderBarProperties& properties) {
    maximum_ = properties.maximum.value_or(100);
    minimum_ = properties.minimum.value_or(1);
    position_ = properties.position.value_or(50);
    placeCue();
}

void SliderBarModel::setGeometry(std::int32_t trackWidth, std::int32_t cueWidth) {
    trackWidth_ = trackWidth;
    cueWidth_ = cueWidth;
    placeCue();
}

void SliderBarModel::press() {
    dragging_ = true;
}

void SliderBarModel::dragTo(double x) {
    if (!dragging_) return;
    cueLeft_ = dragLeftFor(cueLeft_, x, trackWidth_, cueWidth_);
    position_ = dragPositionFor(maximum_, cueLeft_, trackWidth_);
}

void SliderBarModel::release() {
    dragging_ = false;
}

bool SliderBarModel::keyDrag(int direction) {
    if (dragging_) return false;
    // On a 300-unit track a step is 15 units; on a track narrower than 40 units it is 1.
    const std::int32_t step = std::max<std::int32_t>(1, trackWidth_ / 20);
    press();
    dragTo(static_cast<double>(direction) * step);
    return true;
}

void SliderBarModel::placeCue() {
    if (dragging_) return;
    cueLeft_ = cueLeftFor(trackWidth_, cueWidth_, position_, maximum_);
}

}  // namespace tarvo
