#pragma once

#include <cstdint>
#include <string>

#include "capture/captureengine.h"
#include "platform/dialogs.h"
#include "platform/filesystem.h"
#include "platform/sound.h"
#include "session/sessionview.h"
#include "settings/sharedvalues.h"

namespace tarvo {

// The session's playback: Open chooses the WAVE file Play plays beside the recording, and
// Play plays both and awaits the file's end without blocking (the sound service tells the
// user-interface thread). User-interface thread only.
class Playback {
public:
    // `closed` is the session's flag that is true once its shutdown has closed it: a file's
    // end or a message box that comes after that changes nothing.
    Playback(CaptureEngine& wave, SessionState& state, platform::Dialogs& dialogs,
             platform::Sound& sound, platform::FileSystem& files, SessionView& view,
             const bool& closed);
    // Stops an opened file that still plays.
    ~Playback();

    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // Plays the recording from the slider's position and the opened file, and returns at
    // once: Stop on, Play and Pause off. Its end (see Session::Play) comes when the opened
    // file has played to its end, or at once without an opened file.
    void play();
    // The open dialog (existing WAVE files), or `file` already chosen: a file that does not
    // exist is refused with a message. Either way Play on and the visualiser off, reset.
    void open();
    void openFile(const std::string& file);
    // Nothing waits for the opened file's end any more; with `stopSound`, a file still
    // playing stops.
    void forgetEnd(bool stopSound);

private:
    // The opened file of the Play numbered `play` has played to its end.
    void ended(std::uint64_t play);
    // The end of a Play: the visualiser on, or for an empty recording the Stop, Play and
    // Pause buttons of before the Play given back.
    void finish();
    void opened();

    CaptureEngine& wave_;
    SessionState& state_;
    platform::Dialogs& dialogs_;
    platform::Sound& sound_;
    platform::FileSystem& files_;
    SessionView& view_;
    const bool& closed_;
    // The number of the last Play, whether its end is still awaited, and the Stop, Play and
    // Pause buttons before it.
    std::uint64_t count_ = 0;
    bool endAwaited_ = false;
    bool stopBefore_ = false;
    bool playBefore_ = false;
    bool pauseBefore_ = false;
};

}  // namespace tarvo
