#include "widgets/sliderbarmodel.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

std::int32_t cueLeftFor(std::int32_t trackWidth, std::int32_t cueWidth, std::int32_t posicion,
                        std::int32_t maximo) {
    if (maximo <= 0) return 0;
    const std::int64_t span = static_cast<std::int64_t>(trackWidth) - cueWidth;
    return static_cast<std::int32_t>(span * posicion / maximo);
}

std::int32_t dragLeftFor(double cueLeft, double x, std::int32_t trackWidth, std::int32_t cueWidth) {
    const double left = cueLeft + x;
    if (left <= 1) return 0;
    const double limit = static_cast<double>(trackWidth) - cueWidth;
    return static_cast<std::int32_t>(std::min(std::nearbyint(left), limit));
}

std::int32_t dragPosicionFor(std::int32_t maximo, std::int32_t cueLeft, std::int32_t trackWidth) {
    if (trackWidth <= 0) return 0;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(maximo) * cueLeft / trackWidth);
}

bool SliderBarModel::setPosicion(std::int32_t value) {
    if (dragging_ || value < minimo_ || value > maximo_) return false;
    posicion_ = value;
    placeCue();
    return true;
}

bool SliderBarModel::setMaximo(std::int32_t value) {
    if (value <= minimo_ || value <= 1) return false;
    maximo_ = value;
    return true;
}

bool SliderBarModel::setMinimo(std::int32_t value) {
    if (value <= 1 || value >= maximo_) return false;
    minimo_ = value;
    return true;
}

void SliderBarModel::readProperties(const SliderBarProperties& properties) {
    maximo_ = properties.maximo.value_or(100);
    minimo_ = properties.minimo.value_or(1);
    posicion_ = properties.posicion.value_or(50);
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
    posicion_ = dragPosicionFor(maximo_, cueLeft_, trackWidth_);
}

void SliderBarModel::release() {
    dragging_ = false;
}

bool SliderBarModel::keyDrag(int direction) {
    if (dragging_) return false;
    const std::int32_t step = std::max<std::int32_t>(1, trackWidth_ / 20);
    press();
    dragTo(static_cast<double>(direction) * step);
    return true;
}

void SliderBarModel::placeCue() {
    if (dragging_) return;
    cueLeft_ = cueLeftFor(trackWidth_, cueWidth_, posicion_, maximo_);
}

}  // namespace tarvo
