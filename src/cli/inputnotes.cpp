#include "cli/inputnotes.h"

namespace tarvo::cli {

std::string InputNotes::update(const InputStatus& status) {
    std::string notes;
    if (status.waiting != waiting_) {
        waiting_ = status.waiting;
        notes += waiting_ ? "the sound server is gone; waiting for it to return (the wait is "
                            "recorded as silence)."
                          : "the sound server is back; recording goes on.";
    }
    if (!status.movedFrom.empty() && !status.source.empty() && status.source != movedTo_) {
        movedTo_ = status.source;
        if (!notes.empty()) notes += "\n";
        notes += "the source " + status.movedFrom + " went away; recording goes on from " +
                 status.source + ".";
    }
    if (status.secondsLeft) {
        const std::uint64_t threshold = *status.secondsLeft < 60 ? 60 : kSpaceWarningSec;
        if (threshold < spaceWarnedBelowSec_) {
            spaceWarnedBelowSec_ = threshold;
            if (!notes.empty()) notes += "\n";
            notes += "the disk of " + status.spoolFolder + " has room for " +
                     MinutesText(*status.secondsLeft) + " more of recording.";
        }
    }
    return notes;
}

}  // namespace tarvo::cli
