/*
 * Each command is answered by querying or driving the owned Sequence directly. The device keeps no
 * state of its own, so the result of play, resume and status mode depends only on isPlaying().
 */
#include "platform/mci/sequencerdevice.h"

#include "platform/mci.h"

namespace tarvo::platform::mci {

SequencerDevice::SequencerDevice(std::unique_ptr<Sequence> sequence)
    : sequence_(std::move(sequence)) {}

std::uint32_t SequencerDevice::execute(const MciCommand& command, std::string& reply) {
    switch (command.verb) {
        case MciVerb::Play:
            // A range would need seeking, which Sequence does not offer. While the file plays,
            // play returns 0 without calling play() again, so a repeated play does not restart it.
            if (command.from || command.to) return MCIERR_UNSUPPORTED_FUNCTION;
            return sequence_->isPlaying() ? 0 : sequence_->play();
        case MciVerb::Resume:
            return sequence_->isPlaying() ? 0 : sequence_->play();
        case MciVerb::Stop:
        case MciVerb::Pause:
            sequence_->stop();
            return 0;
        case MciVerb::Set:
            // Only wave format settings are refused. Any other set, such as a time format,
            // succeeds and changes nothing.
            if (command.alignment || command.bitsPerSample || command.samplesPerSec ||
                command.channels || command.bytesPerSec)
                return MCIERR_UNSUPPORTED_FUNCTION;
            return 0;
        case MciVerb::Status:
            if (command.item == StatusItem::Mode) {
                reply = sequence_->isPlaying() ? "playing" : "stopped";
                return 0;
            }
            // The device holds an opened sequence from construction, so it always reports ready.
            if (command.item == StatusItem::Ready) {
                reply = "true";
                return 0;
            }
            return MCIERR_UNSUPPORTED_FUNCTION;
        default:
            return MCIERR_UNSUPPORTED_FUNCTION;
    }
}

}  // namespace tarvo::platform::mci
