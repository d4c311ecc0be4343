#pragma once

#include <functional>
#include <memory>

#include "platform/mci/audioio.h"

namespace tarvo::platform::pulse {

class PulseContext;

// A playback on `context` to the default sink, as PulseAudioBackend describes it, connecting
// first when needed. Null when the server cannot be reached or refuses the stream.
std::unique_ptr<mci::PlaybackStream> openPulsePlayback(PulseContext& context,
                                                       const mci::PcmFormat& format,
                                                       std::unique_ptr<mci::PlaybackSource> source,
                                                       std::function<void()> onFinished);

}  // namespace tarvo::platform::pulse
