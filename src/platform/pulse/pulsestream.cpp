/*
 * Helpers that the PulseAudio capture and playback streams share: building a sample spec and
 * ending a stream.
 */
#include "platform/pulse/pulsestream.h"

#include <pulse/pulseaudio.h>

namespace tarvo::platform::pulse {

pa_sample_spec sampleSpec(const mci::PcmFormat& format) {
    pa_sample_spec spec{};
    // Any depth other than 8 bits maps to 16-bit signed little-endian; the channel count is
    // narrowed to 8 bits.
    spec.format = format.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.rate = format.samplesPerSec;
    spec.channels = static_cast<std::uint8_t>(format.channels);
    return spec;
}

void endStream(pa_stream* stream) {
    // The callbacks are cleared before the disconnect, so the state change it causes runs no
    // handler.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

}  // namespace tarvo::platform::pulse
