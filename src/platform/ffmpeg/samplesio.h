#pragma once

// Include after the FFmpeg headers.

#include <memory>

#include "platform/audiolibrary.h"

namespace tarvo::platform::ffmpeg {

// Custom input of libavformat that reads PcmSamples as a RIFF WAVE file: a 44-byte header
// stating the samples' format and length (a length beyond what WAVE can state is left open,
// and read to the end), then the samples through PcmSamples::read. Seekable.
struct SamplesIoFreer {
    void operator()(AVIOContext* io) const;
};
using SamplesIo = std::unique_ptr<AVIOContext, SamplesIoFreer>;

// Null when out of memory.
SamplesIo OpenSamplesIo(std::shared_ptr<const PcmSamples> samples);

}  // namespace tarvo::platform::ffmpeg
