/*
 * Plays the data chunk of one WAVE file at a time through an audio backend, either its own or one
 * passed in. A mutex guards the running stream, a playing flag and a generation counter, which
 * tells which play() the running stream belongs to. play() first stops any earlier play, then
 * raises the generation before it opens the stream. The stream's end callback counts only while
 * its generation is still current. stop() takes the stream out under the lock but destroys it
 * outside the lock.
 */
#include "platform/pulse/pulsesound.h"

#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <cstdio>

#include "platform/mci/audioio.h"
#include "platform/mci/wavefile.h"
#include "platform/pulse/pulseaudiobackend.h"

namespace tarvo::platform::pulse {
namespace {

// Reads the data chunk of a WAVE file.
class WaveFileSource : public mci::PlaybackSource {
public:
    WaveFileSource(std::FILE* file, std::uint64_t lengthBytes)
        : file_(file), remaining_(lengthBytes) {}
    ~WaveFileSource() override { std::fclose(file_); }

    // Reads no further than the bytes left in the data chunk, so chunks after it are never played;
    // a short fread only shortens the count returned.
    std::size_t read(std::uint8_t* data, std::size_t lengthBytes) override {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(lengthBytes, remaining_));
        const std::size_t got = want ? std::fread(data, 1, want, file_) : 0;
        remaining_ -= got;
        return got;
    }

private:
    std::FILE* file_;
    std::uint64_t remaining_;
};

}  // namespace

PulseSound::PulseSound()
    : context_(std::make_unique<QObject>()),
      ownAudio_(std::make_unique<PulseAudioBackend>("Tarvo sound")),
      audio_(*ownAudio_) {}

PulseSound::PulseSound(mci::AudioBackend& audio)
    : context_(std::make_unique<QObject>()), audio_(audio) {}

PulseSound::~PulseSound() {
    stop();
}

bool PulseSound::play(const std::string& fileName, std::function<void()> ended) {
    stop();
    // An empty name stops whatever plays and reports success, with nothing started.
    if (fileName.empty()) return true;
    const std::optional<mci::WaveInfo> info = mci::readWaveInfo(fileName);
    if (!info) return false;
    std::FILE* file = std::fopen(fileName.c_str(), "rbe");
    if (!file) return false;
    if (std::fseek(file, static_cast<long>(info->dataOffset), SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    auto source = std::make_unique<WaveFileSource>(file, info->dataBytes);

    // The generation is raised before the stream opens, so the end callback can tell whether a
    // stop or a later play came after it.
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        generation = ++generation_;
        playing_ = true;
    }
    // Only the end of the current generation clears playing_ and wakes waitFinished; the caller's
    // callback is posted to context_'s thread with a queued call, and it checks the generation
    // again there.
    auto stream = audio_.openPlayback(info->format, std::move(source), [this, generation, ended] {
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_) return;
            playing_ = false;
        }
        ended_.notify_all();
        if (!ended) return;
        // A stop or another play before the call arrives makes it a play that did not end.
        QMetaObject::invokeMethod(
            context_.get(),
            [this, generation, ended] {
                {
                    std::lock_guard lock(mutex_);
                    if (generation != generation_) return;
                }
                ended();
            },
            Qt::QueuedConnection);
    });
    std::lock_guard lock(mutex_);
    if (!stream) {
        // If the stream failed to open, playing_ is cleared only when no stop or later play has
        // already taken over.
        if (generation == generation_) playing_ = false;
        return false;
    }
    if (generation != generation_) return true;  // stopped meanwhile by another thread
    stream_ = std::move(stream);
    return true;
}

bool PulseSound::isPlaying() {
    std::lock_guard lock(mutex_);
    return playing_;
}

bool PulseSound::waitFinished(int timeoutMs) {
    std::unique_lock lock(mutex_);
    // A negative timeout counts as zero, so the call only checks; it returns false if playing has
    // not ended within the time.
    return ended_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                           [&] { return !playing_; });
}

void PulseSound::stop() {
    std::unique_ptr<mci::PlaybackStream> stream;
    {
        std::lock_guard lock(mutex_);
        stream = std::move(stream_);
        // Raising the generation disowns the stream's end callback, including one already posted,
        // so it neither clears a later play's flag nor calls `ended`.
        ++generation_;
        playing_ = false;
    }
    ended_.notify_all();
    // Destroyed without our lock: its end callback may be waiting for it.
    stream.reset();
}

}  // namespace tarvo::platform::pulse
