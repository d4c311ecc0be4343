#pragma once

#include "platform/mci/pcmformat.h"

struct pa_sample_spec;
struct pa_stream;

namespace tarvo::platform::pulse {

// What the capture and the playback streams share.

// The server's sample format for `format`: 8-bit unsigned or 16-bit signed little-endian.
pa_sample_spec sampleSpec(const mci::PcmFormat& format);

// Ends a stream, with the main loop's lock held: no callback runs after this.
void endStream(pa_stream* stream);

}  // namespace tarvo::platform::pulse
