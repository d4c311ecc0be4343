#include "cli/consolesessionview.h"

#include <algorithm>

namespace tarvo::cli {

ConsoleSessionView::ConsoleSessionView(SharedValues& values, StatusDisplay& statistics)
    : values_(values), statistics_(statistics) {
    for (SessionButton button : {SessionButton::Record, SessionButton::Pause, SessionButton::Stop,
                                 SessionButton::Play, SessionButton::Save}) {
        buttons_[button] = true;
    }
}

void ConsoleSessionView::setButtonEnabled(SessionButton button, bool enabled) {
    buttons_[button] = enabled;
}

bool ConsoleSessionView::buttonEnabled(SessionButton button) const {
    return buttons_.at(button);
}

void ConsoleSessionView::setSliderPosicion(std::int32_t positionMs) {
    sliderPosicionMs_ = std::clamp(positionMs, 0, sliderMaximoMs_);
}

void ConsoleSessionView::setSliderMaximo(std::int32_t lengthMs) {
    sliderMaximoMs_ = std::max(lengthMs, 0);
    sliderPosicionMs_ = std::min(sliderPosicionMs_, sliderMaximoMs_);
}

void ConsoleSessionView::setStatisticsText(const std::string& text) {
    statisticsText_ = text;
    statistics_.show(TextLines(text));
}

void ConsoleSessionView::optionsSelectImmediateRecording() {
    if (values_.RecordImmediately) return;
    values_.RecordImmediately = true;
    buttons_[SessionButton::Record] = true;
}

}  // namespace tarvo::cli
