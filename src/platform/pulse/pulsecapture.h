#pragma once

#include <cstdint>
#include <memory>

#include "platform/mci/audioio.h"

namespace tarvo::platform::pulse {

class PulseContext;
class SelectedSource;

// A capture on `context` as PulseAudioBackend describes it: started on the source `selected`
// names (else the default), kept going by a keeper thread of its own. Null when the server is
// not there at all or refused the stream.
std::unique_ptr<mci::CaptureStream> openPulseCapture(PulseContext& context,
                                                     const mci::PcmFormat& format,
                                                     mci::CaptureSink& sink, std::uint32_t bufferMs,
                                                     SelectedSource* selected);

}  // namespace tarvo::platform::pulse
