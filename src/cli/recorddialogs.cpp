/*
 * Routes the capture engine's message boxes to console notes: each is printed at once, or queued
 * while held. Hold is followed by either release, which prints the queued lines one by one, or
 * drop, which hands them back joined so the caller can report them itself.
 */
#include "cli/recorddialogs.h"

#include <utility>

namespace tarvo::cli {

RecordDialogs::RecordDialogs(Console& console) : ConsoleDialogs(console), console_(console) {}

int RecordDialogs::messageBox(const std::string& text, int style, const std::string&) {
    std::string line;
    for (const std::string& part : TextLines(text)) {
        if (!line.empty())
            line += std::string(".!?:").find(line.back()) != std::string::npos ? " " : "; ";
        line += part;
    }
    if (holding_)
        held_.push_back(line);
    else
        console_.note(line);
    return DefaultAnswer(style);
}

void RecordDialogs::hold() {
    holding_ = true;
}

void RecordDialogs::release() {
    holding_ = false;
    for (const std::string& line : std::exchange(held_, {})) console_.note(line);
}

std::string RecordDialogs::drop() {
    holding_ = false;
    std::string joined;
    for (const std::string& line : std::exchange(held_, {}))
        joined += (joined.empty() ? "" : " ") + line;
    return joined;
}

}  // namespace tarvo::cli
