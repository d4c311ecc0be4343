/*
 * Builds the program's MCI service. PulseAudio handles recording and playing and FluidSynth
 * handles MIDI, and both are handed to an MciInterpreter that parses the command strings. Each Mci
 * call is passed straight to the interpreter.
 */
#include "platform/mci/mciservice.h"

#include "platform/fluidsynth/lazysequencer.h"
#include "platform/mci/mciinterpreter.h"
#include "platform/pulse/pulseaudiobackend.h"

namespace tarvo::platform::mci {
namespace {

class MciService : public platform::Mci {
public:
    // Members are built in declaration order, not in the order of this list, so audio_ and
    // sequencer_ exist before interpreter_ is given them. Destruction runs the other way, so the
    // interpreter and its devices go before the backends they use.
    MciService(std::string spoolFolder, pulse::SelectedSource* selected)
        : audio_("Tarvo", 0, selected), interpreter_(audio_, sequencer_, std::move(spoolFolder)) {}

    std::uint32_t mciSendString(std::string_view command, char* reply,
                                std::uint32_t replyLength) override {
        return interpreter_.mciSendString(command, reply, replyLength);
    }
    std::shared_ptr<MciRecording> heldRecording(std::string_view alias) override {
        return interpreter_.heldRecording(alias);
    }

private:
    pulse::PulseAudioBackend audio_;
    fluidsynth::LazySequencerBackend sequencer_;  // FluidSynth, loaded for the first MIDI file
    MciInterpreter interpreter_;                  // last: its devices use the backends
};

}  // namespace

std::unique_ptr<platform::Mci> makeMciService(std::string spoolFolder,
                                              pulse::SelectedSource* selected) {
    return std::make_unique<MciService>(std::move(spoolFolder), selected);
}

}  // namespace tarvo::platform::mci
