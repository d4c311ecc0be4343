/*
 * Exports the C-linkage entry point that makes a default FluidSequencerBackend, owned by its
 * caller.
 */
#include "platform/fluidsynth/fluidmodule.h"

#include "platform/fluidsynth/fluidsequencer.h"

extern "C" __attribute__((visibility("default"))) tarvo::platform::mci::SequencerBackend*
tarvo_fluidsynth_new_sequencer() {
    return new tarvo::platform::fluidsynth::FluidSequencerBackend;
}
