/*
 * Opens capture and playback streams on the one PulseContext the backend owns. Capture gets the
 * configured buffer length and the selected-source object; playback gets its source and finish
 * callback.
 */
#include "platform/pulse/pulseaudiobackend.h"

#include <utility>

#include "platform/pulse/pulsecapture.h"
#include "platform/pulse/pulsecontext.h"
#include "platform/pulse/pulseplayback.h"

namespace tarvo::platform::pulse {

PulseAudioBackend::PulseAudioBackend(std::string clientName, std::uint32_t captureBufferMs,
                                     SelectedSource* selected)
    : context_(std::make_unique<PulseContext>(std::move(clientName))),
      captureBufferMs_(captureBufferMs),
      selected_(selected) {}

// Defined here, where PulseContext is a complete type, as std::unique_ptr's deleter requires.
PulseAudioBackend::~PulseAudioBackend() = default;

std::unique_ptr<mci::CaptureStream> PulseAudioBackend::openCapture(const mci::PcmFormat& format,
                                                                   mci::CaptureSink& sink) {
    return openPulseCapture(*context_, format, sink, captureBufferMs_, selected_);
}

std::unique_ptr<mci::PlaybackStream> PulseAudioBackend::openPlayback(
    const mci::PcmFormat& format, std::unique_ptr<mci::PlaybackSource> source,
    std::function<void()> onFinished) {
    return openPulsePlayback(*context_, format, std::move(source), std::move(onFinished));
}

}  // namespace tarvo::platform::pulse
