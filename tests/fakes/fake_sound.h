#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sound.h"

namespace tarvo::fakes {

// Logs every file played ("" for a stop). A started file plays until the test calls
// finish(), which runs its end callback as the real service does from the event loop; stop()
// and a later play() drop it.
class FakeSound : public platform::Sound {
public:
    using platform::Sound::play;
    bool play(const std::string& fileName, std::function<void()> ended) override {
        played.push_back(fileName);
        playing_ = !fileName.empty() && result;
        ended_ = playing_ ? std::move(ended) : nullptr;
        return result;
    }
    bool isPlaying() override { return playing_; }
    bool waitFinished(int) override { return !playing_; }
    void stop() override {
        stops++;
        playing_ = false;
        ended_ = nullptr;
    }
    // The playing file reaches its end.
    void finish() {
        playing_ = false;
        if (auto ended = std::exchange(ended_, nullptr)) ended();
    }

    std::vector<std::string> played;
    int stops = 0;
    bool result = true;

private:
    bool playing_ = false;
    std::function<void()> ended_;
};

}  // namespace tarvo::fakes
