#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/audiolibrary.h"

namespace tarvo::platform::ffmpeg {

// The FFmpeg audio library as the programs use it: FfmpegAudioLibrary in the module
// tarvo-ffmpeg that this library loads (platform/dl/backendmodule.h), loaded and made at
// the first call, so that
// FFmpeg's libraries are only loaded when something is decoded or encoded. Every call goes to
// that library. When the module cannot be loaded, init() fails, errorGetCode() says
// kAudioErrorModule, errorDetail() why (the module or library missing and the Debian package
// to install), and every other call fails as for an unknown handle.
class LazyAudioLibrary : public AudioLibrary {
public:
    LazyAudioLibrary();
    ~LazyAudioLibrary() override;

    bool init() override;
    void free() override;
    std::int32_t errorGetCode() const override;
    std::string errorDetail() const override;
    AudioFileInfo fileInfo(const std::string& path) override;
    std::string outputCreate(const std::string& target) override;
    bool outputCommit(const std::string& temporary, const std::string& target) override;
    void outputDiscard(const std::string& temporary) override;

    AudioHandle streamCreateFile(const std::string& path) override;
    AudioHandle streamCreateSamples(std::shared_ptr<const PcmSamples> samples) override;
    PcmFormat channelGetFormat(AudioHandle channel) override;
    bool channelSetFormat(AudioHandle channel, PcmFormat format) override;
    SourceSamples channelGetSource(AudioHandle channel) override;
    bool channelSetSampleBits(AudioHandle channel, int bits) override;
    std::int64_t streamGetLength(AudioHandle channel) override;
    bool channelIsActive(AudioHandle channel) override;
    std::int64_t channelGetData(AudioHandle channel, void* buffer, std::int64_t maxBytes) override;
    std::int64_t channelGetPosition(AudioHandle channel) override;
    bool channelStop(AudioHandle channel) override;
    bool streamFree(AudioHandle channel) override;

    bool encodeStart(AudioHandle channel, const std::vector<std::string>& argv,
                     unsigned flags) override;
    bool encodeIsActive(AudioHandle channel) override;
    EncoderExit encodeStop(AudioHandle channel) override;
    void encodeAbort(AudioHandle channel) override;

    AudioHandle fileEncodeOpen(const FileEncoding& encoding, const std::string& path) override;
    bool fileEncodeWrite(AudioHandle writer, const void* pcm, std::int64_t lengthBytes) override;
    bool fileEncodeClose(AudioHandle writer) override;
    bool wmaEncodeSetTag(AudioHandle writer, const std::string& tag,
                         const std::string& text) override;

private:
    // The library in the module, made on the first call; null when the module failed.
    AudioLibrary* library() const;

    mutable std::once_flag made_;
    mutable std::unique_ptr<AudioLibrary> library_;
    mutable std::string loadError_;
};

}  // namespace tarvo::platform::ffmpeg
