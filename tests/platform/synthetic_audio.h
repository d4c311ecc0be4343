#pragma once

#include <memory>
#include <vector>

#include "platform/mci/audioio.h"

namespace tarvo::testing {

// An audio backend without a sound server: the test feeds the open capture stream by hand
// and pulls the open playback stream by hand, on its own thread.
class SyntheticAudio : public platform::mci::AudioBackend {
public:
    class Capture : public platform::mci::CaptureStream {
    public:
        Capture(SyntheticAudio& owner, platform::mci::CaptureSink& sink)
            : owner_(owner), sink_(sink) {}
        ~Capture() override { owner_.capture_ = nullptr; }
        bool failed() const override { return failed_; }
        void setPaused(bool paused) override { paused_ = paused; }

        SyntheticAudio& owner_;
        platform::mci::CaptureSink& sink_;
        bool failed_ = false;
        bool paused_ = false;
    };

    class Playback : public platform::mci::PlaybackStream {
    public:
        Playback(SyntheticAudio& owner, std::unique_ptr<platform::mci::PlaybackSource> source)
            : owner_(owner), source_(std::move(source)) {}
        ~Playback() override { owner_.playback_ = nullptr; }
        bool finished() const override { return finished_; }
        std::uint64_t playedBytes() const override { return played_; }

        // Reads up to `lengthBytes` from the source as the output would.
        std::vector<std::uint8_t> pull(std::size_t lengthBytes) {
            std::vector<std::uint8_t> data(lengthBytes);
            const std::size_t got = source_->read(data.data(), lengthBytes);
            data.resize(got);
            played_ += got;
            if (got < lengthBytes) finished_ = true;
            return data;
        }

        SyntheticAudio& owner_;
        std::unique_ptr<platform::mci::PlaybackSource> source_;
        std::uint64_t played_ = 0;
        bool finished_ = false;
    };

    std::unique_ptr<platform::mci::CaptureStream> openCapture(
        const platform::mci::PcmFormat& format, platform::mci::CaptureSink& sink) override {
        if (refuse) return nullptr;
        captureFormat = format;
        ++capturesOpened;
        auto stream = std::make_unique<Capture>(*this, sink);
        capture_ = stream.get();
        return stream;
    }

    std::unique_ptr<platform::mci::PlaybackStream> openPlayback(
        const platform::mci::PcmFormat& format,
        std::unique_ptr<platform::mci::PlaybackSource> source, std::function<void()>) override {
        if (refuse) return nullptr;
        playbackFormat = format;
        auto stream = std::make_unique<Playback>(*this, std::move(source));
        playback_ = stream.get();
        return stream;
    }

    // Delivers `bytes` to the open capture stream; false when none is open or it is paused.
    bool feed(const std::vector<std::uint8_t>& bytes) {
        if (!capture_ || capture_->paused_) return false;
        capture_->sink_.onCaptured(bytes.data(), bytes.size());
        return true;
    }

    // Reports a dropout of `lengthBytes` as a backend does: that much silence, then the
    // notice. False when no capture is open or it is paused.
    bool dropout(std::size_t lengthBytes, bool continuesLast) {
        if (!capture_ || capture_->paused_) return false;
        const std::vector<std::uint8_t> silence(lengthBytes, captureFormat.silenceByte());
        capture_->sink_.onCaptured(silence.data(), silence.size());
        capture_->sink_.onDropout(lengthBytes, continuesLast);
        return true;
    }

    Capture* capture() { return capture_; }
    Playback* playback() { return playback_; }

    bool refuse = false;
    int capturesOpened = 0;
    platform::mci::PcmFormat captureFormat, playbackFormat;

private:
    Capture* capture_ = nullptr;
    Playback* playback_ = nullptr;
};

// Bytes first, first+1, ... modulo 251, so a gap or a repeat shows at once.
inline std::vector<std::uint8_t> countingBytes(std::size_t first, std::size_t length) {
    std::vector<std::uint8_t> data(length);
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>((first + i) % 251);
    return data;
}

}  // namespace tarvo::testing
