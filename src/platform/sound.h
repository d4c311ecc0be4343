#pragma once

#include <string>

namespace tarvo::platform {

// Plays WAVE files to the default output, one at a time.
class Sound {
public:
    virtual ~Sound() = default;

    // Stops any sound of the program's, then starts playing `fileName` asynchronously.
    // An empty name only stops. Returns false when the file cannot be read or played.
    virtual bool play(const std::string& fileName) = 0;

    // True while a started file is still playing.
    virtual bool isPlaying() = 0;

    // Blocks up to `timeoutMs` for the current file to end; true when nothing is playing.
    virtual bool waitFinished(int timeoutMs) = 0;

    // Stops any sound of the program's.
    virtual void stop() = 0;
};

}  // namespace tarvo::platform
