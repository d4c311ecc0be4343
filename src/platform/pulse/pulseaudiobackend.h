#pragma once

#include <memory>
#include <string>

#include "platform/mci/audioio.h"

namespace tarvo::platform::pulse {

class PulseContext;

// Audio streams on the PulseAudio server named by $PULSE_SERVER (or the user's own):
// capture from the default source, playback to the default sink. One server connection
// per backend, made on first use.
class PulseAudioBackend : public mci::AudioBackend {
public:
    explicit PulseAudioBackend(std::string clientName = "Tarvo");
    ~PulseAudioBackend() override;

    std::unique_ptr<mci::CaptureStream> openCapture(const mci::PcmFormat& format,
                                                    mci::CaptureSink& sink) override;
    std::unique_ptr<mci::PlaybackStream> openPlayback(const mci::PcmFormat& format,
                                                      std::unique_ptr<mci::PlaybackSource> source,
                                                      std::function<void()> onFinished) override;

private:
    std::unique_ptr<PulseContext> context_;
};

}  // namespace tarvo::platform::pulse
