#pragma once

#include <string>
#include <vector>

#include "platform/mci/sequencer.h"

namespace tarvo::platform::fluidsynth {

// Plays MIDI files with FluidSynth through its PulseAudio driver (to the server named by
// $PULSE_SERVER, or the user's own), with the first sound font of `soundFonts` that
// exists. Each open file gets its own synthesiser.
class FluidSequencerBackend : public mci::SequencerBackend {
public:
    // The General MIDI sound fonts Debian installs.
    static std::vector<std::string> defaultSoundFonts();

    explicit FluidSequencerBackend(std::vector<std::string> soundFonts = defaultSoundFonts());

    Opened open(const std::string& fileName) override;

private:
    std::vector<std::string> soundFonts_;
};

}  // namespace tarvo::platform::fluidsynth
