#include "capture/stayawake.h"

#include <array>

namespace tarvo {

void StayAwake::Tick() {
    std::array<char, 256> reply{};
    const bool recording = mci_.mciSendString("status capture mode", reply.data(), 255) == 0 &&
                           std::string(reply.data()) == "recording";
    const bool waiting =
        !values_.RecordImmediately && !session_.ProgrammedRunning && !session_.ProgrammedDone;
    if (recording) {
        inhibitor_.hold("Recording");
    } else if (waiting) {
        inhibitor_.hold("Waiting for a programmed recording");
    } else {
        inhibitor_.release();
    }
}

}  // namespace tarvo
