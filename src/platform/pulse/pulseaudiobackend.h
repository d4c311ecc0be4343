#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/mci/audioio.h"

namespace tarvo::platform::pulse {

class PulseContext;
class SelectedSource;

// Audio streams on the PulseAudio server named by $PULSE_SERVER (or the user's own):
// capture from the source `selected` names, which it follows (the default source without
// one), playback to the default sink. One server connection
// per backend, made on first use.
//
// Capture: the server queues up to `captureBufferMs` of input for the program (0: as much
// as the server allows, several seconds); input it had to drop meanwhile (found by
// DropoutDetector), or a hole it reports, reaches the sink as silence of the same length
// followed by onDropout().
//
// Opening a capture waits for the server a moment at most (0.15 s, in which a server that
// answers has the stream running): the connection (when there is none) and the stream are
// begun, and the capture records once the server made them ready. A server that is not
// there at all (its socket refuses) or refuses the stream makes openCapture return null. A
// first stream that takes longer than half a second to get ready (the server hangs) has the
// time from the open on delivered as silence, one dropout, so that the recording keeps
// wall-clock timing; a capture destroyed while its stream delivers nothing (a hung server)
// first delivers the time since its last input the same way.
//
// A capture outlives its server: when the stream breaks down (the server ended, the source
// went away) the capture waits and tries to connect a new stream at once, then after
// 0.25 s, 0.5 s, 1 s and from then on every 2 s; it goes on with the server's default
// source once that succeeds. The time without input reaches the sink as silence following
// the clock (every 100 ms while it lasts), reported as one dropout, so the recording keeps
// wall-clock timing; waitingForInput() holds meanwhile. A source that vanishes while the
// server runs usually has the server move the stream to its default source itself
// (sourceName() then names the new one).
//
// The capture goes on from another source (a new choice, its own source back) on a new
// stream, named, opened beside the running one, which records until the new one delivers;
// it never moves a stream, which the session manager would remember as where the program's
// streams belong.
//
// A playback does not wait for its server: when the server ends, the playback is over
// (finished() turns true), as if the sound had ended.
class PulseAudioBackend : public mci::AudioBackend {
public:
    explicit PulseAudioBackend(std::string clientName = "Tarvo", std::uint32_t captureBufferMs = 0,
                               SelectedSource* selected = nullptr);
    ~PulseAudioBackend() override;

    std::unique_ptr<mci::CaptureStream> openCapture(const mci::PcmFormat& format,
                                                    mci::CaptureSink& sink) override;
    std::unique_ptr<mci::PlaybackStream> openPlayback(const mci::PcmFormat& format,
                                                      std::unique_ptr<mci::PlaybackSource> source,
                                                      std::function<void()> onFinished) override;

private:
    std::unique_ptr<PulseContext> context_;
    const std::uint32_t captureBufferMs_;
    SelectedSource* const selected_;
};

}  // namespace tarvo::platform::pulse
