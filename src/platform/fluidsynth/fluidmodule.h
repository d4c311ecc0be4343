#pragma once

#include "platform/mci/sequencer.h"

namespace tarvo::platform::fluidsynth {

// The module tarvo-fluidsynth and its entry point: a new FluidSequencerBackend with the
// default sound fonts, owned by the caller.
inline constexpr const char* kNewSequencer = "tarvo_fluidsynth_new_sequencer";
using NewSequencer = mci::SequencerBackend*();

}  // namespace tarvo::platform::fluidsynth
