#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audiolibrary.h"

namespace tarvo::platform::ffmpeg {

// One audio file decoded with libavformat/libavcodec and converted with libswresample to
// signed 16-bit (or 32-bit, setSampleBits) interleaved PCM in the output format (the source's
// own rate and channels unless changed before the first read). A big-endian WAVE file (RIFX)
// is decoded with the big-endian PCM decoder of its sample format.
class AudioDecoder {
public:
    // Opens the first audio stream of the file; nullptr and error (AudioError) on failure.
    static std::unique_ptr<AudioDecoder> open(const std::string& path, std::int32_t& error);
    // The same for samples the program holds, read as a WAVE file of them.
    static std::unique_ptr<AudioDecoder> open(std::shared_ptr<const PcmSamples> samples,
                                              std::int32_t& error);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    PcmFormat outputFormat() const;
    // False once data was read or for a format out of range (1..8 channels, 1..384000 Hz).
    bool setOutputFormat(PcmFormat format);
    // 16 or 32; false once data was read or for another depth.
    bool setSampleBits(int bits);
    // The source's sample depth, stated length and decoded frames (AudioLibrary::
    // channelGetSource).
    SourceSamples source() const;
    // Estimated from the container's duration; exact (equal to the position) after the end.
    std::int64_t lengthBytes() const;
    std::int64_t positionBytes() const;
    bool ended() const;
    // Up to maxBytes (rounded down to whole sample frames); 0 at the end, -1 on a failure.
    std::int64_t read(std::uint8_t* buffer, std::int64_t maxBytes);

private:
    struct Impl;
    // Finds the audio stream of the opened input and its decoder; `path` is the input's file
    // (its WAVE header is read for the byte order), empty for samples the program holds.
    static std::unique_ptr<AudioDecoder> openStream(std::unique_ptr<Impl> impl,
                                                    const std::string& path, std::int32_t& error);
    explicit AudioDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvo::platform::ffmpeg
