/*
 * Polls the capture device with four status queries, plus a fifth when disk space runs short, into
 * one InputStatus, and turns that status into Messages-panel lines. Each poll starts from
 * defaults, so a failed or unparsable query leaves its fields empty and yields no line.
 */
#include "capture/inputwatch.h"

#include <array>
#include <cstdlib>

namespace tarvo {
namespace {

// Queries get this length while replies hold one byte more, so the last byte stays zero and ends
// the text.
constexpr std::uint32_t kQueryBuffer = 255;

// "COUNT KIND FROM", e.g. "2 gone tarvo_mic"; "0" before any change.
void readSourceChange(const std::string& reply, InputStatus& status) {
    const std::size_t kindAt = reply.find(' ');
    status.sourceChanges = std::strtoull(reply.c_str(), nullptr, 10);
    // A zero count, or no blank after it, leaves change at None; an unknown kind word does too.
    if (status.sourceChanges == 0 || kindAt == std::string::npos) return;
    const std::size_t fromAt = reply.find(' ', kindAt + 1);
    // Without a FROM word fromAt is npos, so kind takes the rest of the reply and changedFrom
    // stays empty.
    const std::string kind = reply.substr(kindAt + 1, fromAt - kindAt - 1);
    if (kind == "gone") status.change = SourceChange::Gone;
    if (kind == "moved") status.change = SourceChange::Moved;
    if (kind == "back") status.change = SourceChange::Back;
    if (kind == "chosen") status.change = SourceChange::Chosen;
    if (fromAt != std::string::npos) status.changedFrom = reply.substr(fromAt + 1);
}

}  // namespace

InputStatus InputWatch::poll() {
    std::array<char, kQueryBuffer + 1> reply{};
    InputStatus status;
    if (mci_.mciSendString("status capture input", reply.data(), kQueryBuffer) == 0)
        status.waiting = std::string(reply.data()) == "waiting";
    reply.fill(0);
    if (mci_.mciSendString("status capture source", reply.data(), kQueryBuffer) == 0)
        status.source = reply.data();
    reply.fill(0);
    if (mci_.mciSendString("status capture sourcechange", reply.data(), kQueryBuffer) == 0)
        readSourceChange(reply.data(), status);
    reply.fill(0);
    // Only replies starting with a digit count; "420" is under kSpaceWarningSec, so the folder is
    // asked for and text reports about 7 minutes.
    if (mci_.mciSendString("status capture spaceleft", reply.data(), kQueryBuffer) == 0 &&
        reply[0] >= '0' && reply[0] <= '9') {
        const std::uint64_t seconds = std::strtoull(reply.data(), nullptr, 10);
        reply.fill(0);
        if (seconds < kSpaceWarningSec &&
            mci_.mciSendString("status capture spoolfolder", reply.data(), kQueryBuffer) == 0) {
            // Both fields are set only when the folder query succeeded, so secondsLeft and
            // spoolFolder stay paired.
            status.secondsLeft = seconds;
            status.spoolFolder = reply.data();
        }
    }
    return status;
}

std::string InputWatch::text(const InputStatus& status) {
    std::string text;
    if (status.waiting)
        text += "Sound server gone: waiting for it to return (the wait is recorded as silence)\r\n";
    if (!status.source.empty()) {
        text += "Recording from " + status.source + "\r\n";
        // Chosen and None add no line beyond the current source.
        switch (status.change) {
            case SourceChange::Gone:
                text += "Source " + status.changedFrom + " went away: recording goes on from " +
                        status.source + "\r\n";
                break;
            case SourceChange::Moved:
                text += "The recording now comes from " + status.source +
                        " (moved by another program)\r\n";
                break;
            case SourceChange::Back:
                text += "Source " + status.source + " is back: recording goes on from it\r\n";
                break;
            case SourceChange::None:
            case SourceChange::Chosen:
                break;
        }
    }
    if (status.secondsLeft)
        text += "Disk space left for " + MinutesText(*status.secondsLeft) + " of recording in " +
                status.spoolFolder + "\r\n";
    return text;
}

std::string MinutesText(std::uint64_t seconds) {
    // Whole minutes, rounded down: 119 seconds gives "about 1 minute", 59 gives "less than a
    // minute".
    const std::uint64_t minutes = seconds / 60;
    if (minutes == 0) return "less than a minute";
    return "about " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

}  // namespace tarvo
