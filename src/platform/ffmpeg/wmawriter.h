#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tarvo::platform::ffmpeg {

// Windows Media Audio version 2 in an ASF file, encoded with libavcodec's wmav2 from 16-bit
// interleaved PCM. The header (with the tags) is written when the tag section is closed or
// the first audio arrives.
class WmaWriter {
public:
    // nullptr and error (AudioError) when the encoder refuses the format or the file cannot
    // be created.
    static std::unique_ptr<WmaWriter> open(int sampleRateHz, int channels, int bitrateBps,
                                           const std::string& path, std::int32_t& error);
    ~WmaWriter();  // closes the file (without completing it when close() was not called)
    WmaWriter(const WmaWriter&) = delete;
    WmaWriter& operator=(const WmaWriter&) = delete;

    bool setTag(const std::string& tag, const std::string& text);
    bool write(const std::int16_t* interleaved, std::int64_t frames);
    // Encodes what is buffered (the last frame padded with silence), writes the trailer.
    bool close();
    int channels() const;

private:
    struct Impl;
    explicit WmaWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvo::platform::ffmpeg
