/*
 * Defers loading the FluidSynth module until the first open. std::call_once looks up its entry
 * point once, even when opens race, and keeps the backend it makes; every open then forwards to
 * that backend or fails.
 */
#include "platform/fluidsynth/lazysequencer.h"

#include "platform/dl/backendmodule.h"
#include "platform/fluidsynth/fluidmodule.h"
#include "platform/mci.h"

// The module, described by the build (tarvo_backend_module).
extern const tarvo::platform::dl::Module tarvo_module_fluidsynth;

namespace tarvo::platform::fluidsynth {
namespace {
const dl::Module& kModule = ::tarvo_module_fluidsynth;
}  // namespace

LazySequencerBackend::LazySequencerBackend() = default;
LazySequencerBackend::~LazySequencerBackend() = default;

mci::SequencerBackend::Opened LazySequencerBackend::open(const std::string& fileName) {
    std::call_once(made_, [this] {
        if (auto* make = dl::moduleFunction<NewSequencer>(kModule, kNewSequencer))
            backend_.reset(make());
    });
    // The lookup is not retried: after the once flag is spent with no backend, every later open
    // fails.
    if (backend_) return backend_->open(fileName);
    Opened failed;
    failed.error = MCIERR_CANNOT_LOAD_DRIVER;
    return failed;
}

}  // namespace tarvo::platform::fluidsynth
