#pragma once

#include <memory>
#include <mutex>

#include "platform/mci/sequencer.h"

namespace tarvo::platform::fluidsynth {

// The synthesiser as the programs use it: FluidSequencerBackend in the module
// tarvo-fluidsynth that this library loads (platform/dl/backendmodule.h), loaded and made
// when the first MIDI file is opened, so that FluidSynth and its libraries are only loaded for MIDI
// files. When the module cannot be loaded, every open fails with MCIERR_CANNOT_LOAD_DRIVER.
class LazySequencerBackend : public mci::SequencerBackend {
public:
    LazySequencerBackend();
    ~LazySequencerBackend() override;

    Opened open(const std::string& fileName) override;

private:
    std::once_flag made_;
    std::unique_ptr<mci::SequencerBackend> backend_;
};

}  // namespace tarvo::platform::fluidsynth
