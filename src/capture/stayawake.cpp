/*
 * Reads the capture device's mode through an MCI status string and holds the sleep inhibitor with
 * a reason that matches it. Recording and armed states come first, then a programmed recording
 * that has neither run nor finished; otherwise the inhibitor is released.
 */
#include "capture/stayawake.h"

#include <array>

namespace tarvo {

void StayAwake::Tick() {
    std::array<char, 256> reply{};
    const bool known = mci_.mciSendString("status capture mode", reply.data(), 255) == 0;
    const std::string mode = known ? reply.data() : "";
    const bool waiting =
        !values_.RecordImmediately && !session_.ProgrammedRunning && !session_.ProgrammedDone;
    if (mode == "recording") {
        inhibitor_.hold("Recording");
    } else if (mode == "armed") {
        inhibitor_.hold("Waiting for sound to record");
    } else if (waiting) {
        inhibitor_.hold("Waiting for a programmed recording");
    } else {
        inhibitor_.release();
    }
}

}  // namespace tarvo
