#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audiolibrary.h"

namespace tarvo::platform::ffmpeg {

// An audio file written with one of libavcodec's encoders and libavformat's muxers from 16-bit
// interleaved PCM (32-bit for a 24-bit FLAC file): WMA version 2 in ASF, FLAC in its own
// container, Opus (libopus) in Ogg. Channels are labelled with the layout the format's own
// mapping gives their count (Opus: the Vorbis order that its multichannel mapping takes).
// Samples are collected into the encoder's frames; the last frame goes out short where the
// encoder takes that (FLAC, Opus: no padding reaches the file) and padded with silence
// otherwise (WMA). The header (with the tags) is written when the tag section is closed or the
// first audio arrives.
class FileWriter {
public:
    // nullptr and error (AudioError) when the encoder is missing or refuses the encoding, or
    // the file cannot be created.
    static std::unique_ptr<FileWriter> open(const FileEncoding& encoding, const std::string& path,
                                            std::int32_t& error);
    ~FileWriter();  // closes the file (without completing it when close() was not called)
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool setTag(const std::string& tag, const std::string& text);
    // `frames` sample frames of sampleBytes() a sample.
    bool write(const void* interleaved, std::int64_t frames);
    // Encodes what is buffered, drains the encoder and writes the trailer.
    bool close();
    int channels() const;
    int sampleBytes() const;  // 2, or 4 for a 24-bit FLAC file

private:
    struct Impl;
    explicit FileWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvo::platform::ffmpeg
