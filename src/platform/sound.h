#pragma once

#include <functional>
#include <string>

namespace tarvo::platform {

// Plays WAVE files to the default output, one at a time.
class Sound {
public:
    virtual ~Sound() = default;

    // Stops any sound of the program's, then starts playing `fileName` asynchronously.
    // An empty name only stops. Returns false when the file cannot be read or played.
    // When the file has played to its end, `ended` (when given) runs once, later, on the
    // thread that made the service (the user-interface thread) from its event loop, never
    // from inside this call; never for a play that stop() or a later play() ended first,
    // and never after the service is destroyed.
    virtual bool play(const std::string& fileName, std::function<void()> ended) = 0;
    bool play(const std::string& fileName) { return play(fileName, {}); }

    // True while a started file is still playing.
    virtual bool isPlaying() = 0;

    // Blocks up to `timeoutMs` for the current file to end; true when nothing is playing.
    virtual bool waitFinished(int timeoutMs) = 0;

    // Stops any sound of the program's.
    virtual void stop() = 0;
};

}  // namespace tarvo::platform
