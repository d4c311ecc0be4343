#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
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

        SyntheticAudio& owner_;
        platform::mci::CaptureSink& sink_;
        bool failed_ = false;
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

    // Delivers `bytes` to the open capture stream; false when none is open.
    bool feed(const std::vector<std::uint8_t>& bytes) {
        if (!capture_) return false;
        capture_->sink_.onCaptured(bytes.data(), bytes.size());
        return true;
    }

    // Reports a dropout of `lengthBytes` as a backend does: that much silence, then the
    // notice. False when no capture is open.
    bool dropout(std::size_t lengthBytes, bool continuesLast) {
        if (!capture_) return false;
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

// `frames` frames of a sine of `frequencyHz` whose peak is `peak` of full scale (the same
// in every channel), as the format's bytes; the phase starts at `firstFrame`.
inline std::vector<std::uint8_t> sineBytes(const platform::mci::PcmFormat& format, double peak,
                                           std::size_t frames, double frequencyHz = 1000,
                                           std::size_t firstFrame = 0) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(frames * format.blockAlign());
    for (std::size_t i = firstFrame; i < firstFrame + frames; ++i) {
        const double value =
            peak * std::sin(2 * std::numbers::pi * frequencyHz * static_cast<double>(i) /
                            format.samplesPerSec);
        for (int channel = 0; channel < format.channels; ++channel) {
            if (format.bitsPerSample == 16) {
                const auto sample = static_cast<std::int16_t>(
                    std::clamp(std::lround(value * 32768.0), -32768L, 32767L));
                bytes.push_back(static_cast<std::uint8_t>(sample & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
            } else {
                bytes.push_back(static_cast<std::uint8_t>(
                    std::clamp(std::lround(value * 128.0) + 128, 0L, 255L)));
            }
        }
    }
    return bytes;
}

}  // namespace tarvo::testing
