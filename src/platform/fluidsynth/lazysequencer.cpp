#include "platform/fluidsynth/lazysequencer.h"

#include "platform/dl/backendmodule.h"
#include "platform/fluidsynth/fluidmodule.h"
#include "platform/mci.h"

// The module's bytes, which the build puts into this library.
extern "C" const unsigned char tarvo_module_fluidsynth_start[];
extern "C" const unsigned char tarvo_module_fluidsynth_end[];

namespace tarvo::platform::fluidsynth {
namespace {
const dl::ModuleImage kModule{"tarvo-fluidsynth", tarvo_module_fluidsynth_start,
                              tarvo_module_fluidsynth_end};
}  // namespace

LazySequencerBackend::LazySequencerBackend() = default;
LazySequencerBackend::~LazySequencerBackend() = default;

mci::SequencerBackend::Opened LazySequencerBackend::open(const std::string& fileName) {
    std::call_once(made_, [this] {
        if (auto* make = dl::moduleFunction<NewSequencer>(kModule, kNewSequencer))
            backend_.reset(make());
    });
    if (backend_) return backend_->open(fileName);
    Opened failed;
    failed.error = MCIERR_CANNOT_LOAD_DRIVER;
    return failed;
}

}  // namespace tarvo::platform::fluidsynth
