#pragma once

#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/consoledialogs.h"
#include "session/savewithfallbacks.h"

namespace tarvo::cli {

// The capture engine's message boxes in a console run: each one is a line on standard error,
// "tarvo-cli: " and its lines joined into one (lines that end a sentence followed by a blank,
// others by "; "). While held they wait, so that the run can tell a failed step in one line
// of its own (drop), or let them through when the step went well (release).
class RecordDialogs : public ConsoleDialogs, public HeldMessages {
public:
    explicit RecordDialogs(Console& console);

    int messageBox(const std::string& text, int style, const std::string& title) override;
    void hold() override;
    void release() override;
    // What was held, joined into one text (empty when nothing was).
    std::string drop() override;

private:
    Console& console_;
    bool holding_ = false;
    std::vector<std::string> held_;
};

}  // namespace tarvo::cli
