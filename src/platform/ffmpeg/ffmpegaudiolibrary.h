/*
 * Declares the FFmpeg implementation of AudioLibrary. The public methods override the interface,
 * while the private part holds the handle tables and the shared error state they report through.
 * Channel is defined only in the source file, so it is declared here along with the decoder,
 * encoder and writer types the tables hold by pointer.
 */
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/audiolibrary.h"

namespace tarvo::platform::ffmpeg {

class AudioDecoder;
class EncoderProcess;
class FileWriter;

// The audio library over FFmpeg: decoding channels (AudioDecoder), encoder processes fed
// from channelGetData (EncoderProcess) and WMA, FLAC and Opus writers (FileWriter).
// Creating one routes FFmpeg's log through LibavLog (see libavlog.h).
class FfmpegAudioLibrary : public AudioLibrary {
public:
    FfmpegAudioLibrary();
    ~FfmpegAudioLibrary() override;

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
    // Defined in the source file; it pairs a decoder with an optional encoder and a stopped flag.
    struct Channel;
    std::shared_ptr<Channel> channel(AudioHandle handle);
    std::shared_ptr<EncoderProcess> encoderOf(AudioHandle handle);
    bool fail(std::int32_t code);  // records the code, returns false
    template <class T>
    T failWith(std::int32_t code, T result);
    // Callers must hold mutex_.
    AudioHandle nextHandle();

    mutable std::mutex mutex_;  // guards the tables (encodeAbort comes from other threads)
    bool initialised_ = false;
    // Set by nearly every call; errorGetCode reads it back.
    std::int32_t error_ = kAudioOk;
    // FFmpeg log text or a refusal reason. Stream creation and failed reads replace it, and other
    // calls leave it as it was.
    std::string errorDetail_;
    // The last handle given out, shared by channels_ and writers_.
    AudioHandle lastHandle_ = 0;
    // Held by shared_ptr so that callers keep a channel alive after releasing the lock.
    std::map<AudioHandle, std::shared_ptr<Channel>> channels_;
    std::map<AudioHandle, std::unique_ptr<FileWriter>> writers_;
};

}  // namespace tarvo::platform::ffmpeg
