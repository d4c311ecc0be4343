#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/sound.h"

class QObject;

namespace tarvo::platform::mci {
class AudioBackend;
class PlaybackStream;
}  // namespace tarvo::platform::mci

namespace tarvo::platform::pulse {

// Plays WAVE files (PCM, 8 or 16 bits, 1 or 2 channels, any rate from 1000 to 192000)
// to the default PulseAudio sink, one at a time, read from the file as they play.
// Thread-safe; the end callbacks are posted to the thread that made the object, which runs a
// Qt event loop.
class PulseSound : public platform::Sound {
public:
    // Plays through its own connection to the server.
    PulseSound();
    // Plays through `audio` (which must outlive this object).
    explicit PulseSound(mci::AudioBackend& audio);
    ~PulseSound() override;

    using platform::Sound::play;
    bool play(const std::string& fileName, std::function<void()> ended) override;
    bool isPlaying() override;
    bool waitFinished(int timeoutMs) override;
    void stop() override;

private:
    // The end callbacks run in this object's thread; with it go the ones still posted.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<mci::AudioBackend> ownAudio_;
    mci::AudioBackend& audio_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::unique_ptr<mci::PlaybackStream> stream_;
    std::uint64_t generation_ = 0;  // which play() the running stream belongs to
    bool playing_ = false;
};

}  // namespace tarvo::platform::pulse
