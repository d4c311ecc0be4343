/*
 * Keeps the session view's state in plain members, and sends the statistics text to a status
 * display each time it changes, with an optional level line under it.
 */
#include "cli/consolesessionview.h"

namespace tarvo::cli {

ConsoleSessionView::ConsoleSessionView(SharedValues& values, StatusDisplay& statistics)
    : values_(values), statistics_(statistics) {
    // All five buttons start enabled; buttonEnabled() reads them with at(), which throws for a
    // button never put in the map.
    for (SessionButton button : {SessionButton::Record, SessionButton::Pause, SessionButton::Stop,
                                 SessionButton::Play, SessionButton::Save}) {
        buttons_[button] = true;
    }
    slider_.readProperties({.maximum = 10, .minimum = 0, .position = 0});
}

void ConsoleSessionView::setButtonEnabled(SessionButton button, bool enabled) {
    buttons_[button] = enabled;
}

bool ConsoleSessionView::buttonEnabled(SessionButton button) const {
    return buttons_.at(button);
}

void ConsoleSessionView::setStatisticsText(const std::string& text) {
    statisticsText_ = text;
    showStatistics();
}

void ConsoleSessionView::setLevelLine(const std::string& line) {
    levelLine_ = line;
    showStatistics();
}

void ConsoleSessionView::showStatistics() {
    // Blank lines are dropped from the statistics; the update is unforced, so off a terminal it is
    // throttled.
    std::vector<std::string> lines = TextLines(statisticsText_);
    if (!levelLine_.empty()) lines.push_back(levelLine_);
    statistics_.show(lines);
}

void ConsoleSessionView::optionsSelectImmediateRecording() {
    if (values_.RecordImmediately) return;
    values_.RecordImmediately = true;
    buttons_[SessionButton::Record] = true;
}

}  // namespace tarvo::cli
