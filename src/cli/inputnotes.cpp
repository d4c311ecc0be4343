/*
 * Turns each InputStatus poll into console notes, remembering in its fields what was already told
 * so that each event is reported once: a change of the waiting flag, a new source-change count, or
 * a fall to a lower disk-room threshold. Notes from one call are joined with line breaks.
 */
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
    // A change counted while the source name is empty is not taken yet, so a later call tells it
    // once a source is known.
    if (status.sourceChanges != sourceChanges_ && !status.source.empty()) {
        sourceChanges_ = status.sourceChanges;
        std::string note;
        switch (status.change) {
            case SourceChange::Gone:
                note = "the source " + status.changedFrom + " went away; recording goes on from " +
                       status.source + ".";
                break;
            case SourceChange::Moved:
                note = "the recording now comes from " + status.source + " (moved there from " +
                       status.changedFrom + " by another program).";
                break;
            case SourceChange::Back:
                note = "the source " + status.source + " is back; recording goes on from it.";
                break;
            case SourceChange::None:
            case SourceChange::Chosen:
                break;
        }
        if (!note.empty()) notes += (notes.empty() ? "" : "\n") + note;
    }
    if (status.secondsLeft) {
        const std::uint64_t threshold = *status.secondsLeft < 60 ? 60 : kSpaceWarningSec;
        // The stored threshold only falls, starting just above kSpaceWarningSec, so each of the
        // two levels is told at most once.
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
