#pragma once

#include <string>

#include "capture/inputwatch.h"

namespace tarvo::cli {

// Says on the console, once each time it happens, that the sound server went away or came
// back, that the recording went on from another source (its source gone, moved by another
// program, or back), and when the disk's room ahead fell under 10 minutes and again under
// 1 minute.
class InputNotes {
public:
    // The notes `status` calls for, given what was said before; empty when nothing is new.
    std::string update(const InputStatus& status);

private:
    bool waiting_ = false;
    std::uint64_t sourceChanges_ = 0;  // the changes of the source told so far
    std::uint64_t spaceWarnedBelowSec_ = kSpaceWarningSec + 1;  // the last threshold told
};

}  // namespace tarvo::cli
