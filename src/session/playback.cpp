/*
 * Runs the session's Play and Open. Play starts the recording at the slider and the opened file
 * through the sound service, then finish() runs either at once or when the service calls back with
 * the file's end. A counter and endAwaited_ let only the latest Play's callback count, and open()
 * and openFile() drop any awaited end before choosing a new file.
 */
#include "session/playback.h"

#include "visualiser/visualiser.h"

namespace tarvo {
namespace {

constexpr const char* kTitle = "Tarvo";
constexpr const char* kWaveFilesFilter = "Wave Files (*.WAV)|*.wav|All Files (*.*)|*.*";

}  // namespace

Playback::Playback(CaptureEngine& wave, SessionState& state, platform::Dialogs& dialogs,
                   platform::Sound& sound, platform::FileSystem& files, SessionView& view,
                   const bool& closed)
    : wave_(wave),
      state_(state),
      dialogs_(dialogs),
      sound_(sound),
      files_(files),
      view_(view),
      closed_(closed) {}

// Only a file whose end is still awaited is stopped.
Playback::~Playback() {
    if (endAwaited_) sound_.stop();
}

void Playback::play() {
    // An earlier Play's end is no longer awaited; its sound is not stopped here.
    forgetEnd(false);
    // The buttons are remembered so that finish() can give them back when the recording is empty.
    stopBefore_ = view_.buttonEnabled(SessionButton::Stop);
    playBefore_ = view_.buttonEnabled(SessionButton::Play);
    pauseBefore_ = view_.buttonEnabled(SessionButton::Pause);
    wave_.PlayFromPosition(view_.sliderPosition());
    state_.Playing = true;
    SetButtons(
        view_,
        {{SessionButton::Stop, true}, {SessionButton::Play, false}, {SessionButton::Pause, false}});
    const std::string file = state_.OpenedFile;
    if (file.empty()) {
        // Without an opened file the sound service is still called with an empty name, and the
        // Play ends at once.
        sound_.play("", {});
        finish();
        return;
    }
    // Each Play gets a new number for its callback: if Play 3's end arrives after Play 4 began,
    // ended(3) sees count_ 4 and does nothing.
    const std::uint64_t play = ++count_;
    endAwaited_ = true;
    if (!sound_.play(file, [this, play] { ended(play); })) {
        // A refused file has no end to await.
        endAwaited_ = false;
        dialogs_.messageBox("Playing file failed, file name was: " + file + "\r\n" +
                                "Choose a WAVE file with Open.",
                            platform::MB_OK, kTitle);
        // The box may have outlived the session (an end signal while it was open).
        if (!closed_) finish();
    }
}

void Playback::ended(std::uint64_t play) {
    if (play != count_ || !endAwaited_ || closed_) return;
    endAwaited_ = false;
    finish();
}

void Playback::forgetEnd(bool stopSound) {
    if (endAwaited_ && stopSound) sound_.stop();
    endAwaited_ = false;
}

void Playback::finish() {
    // An empty recording has nothing to visualise, so Play's button changes are undone instead.
    if (wave_.RecordedFrames() == std::uint64_t{0}) {
        state_.Playing = false;
        SetButtons(view_, {{SessionButton::Stop, stopBefore_},
                           {SessionButton::Play, playBefore_},
                           {SessionButton::Pause, pauseBefore_}});
        return;
    }
    view_.visualiser().setVis(true);
}

void Playback::open() {
    forgetEnd(false);
    // A cancelled dialog leaves OpenedFile as it was, yet opened() still resets the buttons and
    // the visualiser.
    if (auto chosen = dialogs_.openFile(
            platform::fileRequest(kWaveFilesFilter, "WAV", platform::OFN_FILEMUSTEXIST)))
        state_.OpenedFile = *chosen;
    opened();
}

void Playback::openFile(const std::string& file) {
    forgetEnd(false);
    if (files_.exists(file))
        state_.OpenedFile = file;
    else
        dialogs_.messageBox(file + "\r\nFile not found.\r\nCheck the file name and try again.",
                            platform::MB_OK | platform::MB_ICONEXCLAMATION, kTitle);
    opened();
}

void Playback::opened() {
    SetButtons(view_, {{SessionButton::Play, true}});
    view_.visualiser().setVis(false);
    view_.visualiser().Init();
}

}  // namespace tarvo
