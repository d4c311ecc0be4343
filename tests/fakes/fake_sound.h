#pragma once

#include <string>
#include <vector>

#include "platform/sound.h"

namespace tarvo::fakes {

// Logs every file played ("" for a stop); a played file counts as playing for
// `playPolls` calls of isPlaying()/waitFinished() and then ends.
class FakeSound : public platform::Sound {
public:
    bool play(const std::string& fileName) override {
        played.push_back(fileName);
        remaining_ = fileName.empty() ? 0 : playPolls;
        return result;
    }
    bool isPlaying() override { return poll(); }
    bool waitFinished(int) override { return !poll(); }
    void stop() override {
        stops++;
        remaining_ = 0;
    }

    std::vector<std::string> played;
    int stops = 0;
    int playPolls = 0;
    bool result = true;

private:
    bool poll() {
        if (remaining_ == 0) return false;
        --remaining_;
        return true;
    }
    int remaining_ = 0;
};

}  // namespace tarvo::fakes
