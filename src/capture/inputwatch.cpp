#include "capture/inputwatch.h"

#include <array>
#include <cstdlib>

namespace tarvo {
namespace {

constexpr std::uint32_t kQueryBuffer = 255;

}  // namespace

InputStatus InputWatch::poll() {
    std::array<char, kQueryBuffer + 1> reply{};
    InputStatus status;
    if (mci_.mciSendString("status capture input", reply.data(), kQueryBuffer) == 0)
        status.waiting = std::string(reply.data()) == "waiting";
    reply.fill(0);
    if (mci_.mciSendString("status capture source", reply.data(), kQueryBuffer) == 0)
        status.source = reply.data();
    if (!status.source.empty()) {
        if (firstSource_.empty()) firstSource_ = status.source;
        if (status.source != firstSource_) movedFrom_ = firstSource_;
    }
    status.movedFrom = movedFrom_;
    reply.fill(0);
    if (mci_.mciSendString("status capture spaceleft", reply.data(), kQueryBuffer) == 0 &&
        reply[0] >= '0' && reply[0] <= '9') {
        const std::uint64_t seconds = std::strtoull(reply.data(), nullptr, 10);
        reply.fill(0);
        if (seconds < kSpaceWarningSec &&
            mci_.mciSendString("status capture spoolfolder", reply.data(), kQueryBuffer) == 0) {
            status.secondsLeft = seconds;
            status.spoolFolder = reply.data();
        }
    }
    return status;
}

void InputWatch::reset() {
    firstSource_.clear();
    movedFrom_.clear();
}

std::string InputWatch::text(const InputStatus& status) {
    std::string text;
    if (status.waiting)
        text += "Sound server gone: waiting for it to return (the wait is recorded as silence)\r\n";
    if (!status.movedFrom.empty() && !status.source.empty())
        text += "Source " + status.movedFrom + " went away: recording goes on from " +
                status.source + "\r\n";
    if (status.secondsLeft)
        text += "Disk space left for " + MinutesText(*status.secondsLeft) + " of recording in " +
                status.spoolFolder + "\r\n";
    return text;
}

std::string MinutesText(std::uint64_t seconds) {
    const std::uint64_t minutes = seconds / 60;
    if (minutes == 0) return "less than a minute";
    return "about " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

}  // namespace tarvo
