#pragma once

#include <cstdint>
#include <string>

#include "capture/captureengine.h"
#include "capture/compressedsaver.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/filesystem.h"
#include "platform/settingsstore.h"
#include "platform/sound.h"
#include "session/playback.h"
#include "session/programmedrecording.h"
#include "session/saveflow.h"
#include "session/sessionview.h"
#include "session/soundtakes.h"
#include "session/tickoutcome.h"
#include "settings/datetext.h"
#include "settings/sharedvalues.h"

namespace tarvo {

// The main window's recording session: start-up, the recording commands, the 200 ms timer
// tick with programmed recording and automatic saving, and shutdown. Drives the capture
// engine and keeps the view's buttons, slider, visualiser and statistics in step. Each
// command runs to its end on the user-interface thread; failures reach the user as the
// capture engine's messages, and the commands that callers act on return the outcome
// (Failed when any capture command of theirs failed).
//
// A recording is never lost at shutdown: unless it was saved since it last grew, the
// capture device is told to keep it in the spool folder, where the next start offers it.
//
// The parts it owns: SaveFlow (the save dialogs, the automatic save, whether the device holds
// unsaved samples, the "recording saved" notice to the view), ProgrammedRecording (the
// programmed start and stop, fired from the tick), SoundTakes (sound-activated recording and
// its takes) and Playback (Open and Play; an opened file still playing is stopped when the
// session goes); the session keeps the commands, the tick and the shutdown.
class Session : private ProgrammedRecording::Recorder {
public:
    // `iniPath` is the INI file read at start-up and written at shutdown. Automatic saves go
    // to `workingFolder` (no trailing separator; empty: the process's current folder).
    Session(CaptureEngine& wave, CompressedSaver& saver, SharedValues& values, SessionState& state,
            platform::Dialogs& dialogs, platform::Sound& sound, platform::Clock& clock,
            platform::SettingsStore& store, platform::FileSystem& files, SessionView& view,
            const DateText& dates, std::string iniPath, std::string workingFolder);

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Window load: opens the capture device, reads the settings, sets the session values,
    // the capture format, the programmed times (15 and 30 minutes ahead), caption and
    // position, reads the INI file, refreshes language and font, and the label's font size.
    // A shutdown during one of its message boxes ends it there.
    CaptureOutcome StartUp();

    // A new recording. An opened file that still plays goes on (it may be what is recorded);
    // its end no longer changes the buttons or the visualiser.
    CaptureOutcome Record();
    // Toggle: pauses when the slider's value is 0 (value becomes 1), resumes otherwise.
    void Pause();
    CaptureOutcome Stop();
    // Plays the recording from the slider's position and the opened file, and returns at
    // once: Stop on, Play and Pause off. The play's end comes when the opened file has played
    // to its end (the sound service tells the user-interface thread), or at once without an
    // opened file: the visualiser on; but when the recording is empty, Stop, Play and Pause
    // return to their states before the Play and Playing is false. Stop ends the play at
    // once; Record, Open, Reset, Options and shutdown end the wait for its end (Reset,
    // Options and shutdown also stop the file's sound).
    void Play() { playback_.play(); }
    // Open with `file` already chosen (a file handed to the program at start): the same
    // steps as Open after its dialog. A file that does not exist is not taken and is told
    // as "<file>\r\nFile not found.\r\nCheck the file name and try again.", as the
    // dialog would refuse it.
    void OpenFile(const std::string& file) { playback_.openFile(file); }
    void Open() { playback_.open(); }
    // Save button: default name, save dialog, then the encoder dialog with the name.
    void SaveButton() { saves_.saveButton(); }
    // Save menu item: Stop, then the save dialog; no encoder dialog.
    void SaveMenu();
    void Reset();
    void Options();
    // "Opening Draw": visualiser on. "Closing Draw": visualiser off, re-initialised.
    void OpeningDraw();
    void ClosingDraw();

    // One tick of the 200 ms timer: statistics (with the dropout line when there were
    // dropouts), the options dialog's times label, and the programmed start and stop with
    // automatic or manual saving. A recording that stopped by itself is told about once
    // and then stopped as by the Stop button; a programmed recording as by the programmed
    // stop (automatic save where chosen, otherwise the reminder and Unsaved).
    TickOutcome Tick();

    // Window close and Exit: the question about an unsaved recording, closing the capture
    // device (keeping a recording not saved for the next start), writing the settings and
    // the INI file. Ticks after it do nothing.
    void ShutDown();
    // The desktop session ends (logout, SIGTERM, SIGHUP): the same shutdown without any
    // question; an unsaved recording is kept for the next start. Also ends a shutdown
    // whose question is still open.
    void ShutDownWithoutQuestions();
    bool closed() const { return closed_; }
    // True from the start of ShutDown (its question may still be open) to its end.
    bool shuttingDown() const { return shuttingDown_; }

    // The file an automatic save writes for `fileName` (the working folder joined with it).
    std::string automaticSavePath(const std::string& fileName) const {
        return saves_.automaticSavePath(fileName);
    }

    // Where a take of a sound-activated recording goes: `path` (tarvo-cli's FILE), or with
    // Split the base of the numbered names; empty (the window): the automatic-save names.
    void setTakeFile(std::string path) { takes_.setTakeFile(std::move(path)); }
    // The file the next take of a split recording is saved to.
    std::string nextTakePath() const { return takes_.nextTakePath(); }
    // Sound-activated recording under way: from arming until the session stops.
    bool soundActivated() const { return takes_.active(); }
    // Takes saved since the last Record or programmed start.
    int takesSaved() const { return takes_.saved(); }

private:
    // A recording starts, on demand or programmed, on a new capture device: it records, or
    // with the sound trigger on waits for sound.
    void startRecordingOrArm();
    // A recording started: Stop on; Play, Save and Record off.
    void setRecordingButtons();
    // Reset and Options: the slider and buttons of an empty recording, a new capture device,
    // the stored settings, recording on demand.
    void returnToEmptyRecording();
    // Start-up, Reset and Options: a new capture device, the stored settings, recording on
    // demand with no programmed recording under way and nothing playing.
    void reopenWithStoredSettings();
    void visualiserOn();
    void visualiserOff();
    void visualiserOffReinitialised();
    // Unsaved recording: the question; on Yes, Stop and the save dialog, offered again while
    // the chosen name cannot be written.
    void askToSaveUnsaved();
    void shutDown(bool ask);
    // Outcome of the capture commands sent since `failuresBefore` (wave_.failures()).
    CaptureOutcome outcomeSince(int failuresBefore) const;
    // ProgrammedRecording::Recorder
    void startProgrammedRecording() override;
    bool stopProgrammedRecording() override;

    CaptureEngine& wave_;
    SharedValues& values_;
    SessionState& state_;
    platform::Dialogs& dialogs_;
    platform::Sound& sound_;
    platform::Clock& clock_;
    platform::SettingsStore& store_;
    SessionView& view_;
    std::string iniPath_;

    bool closed_ = false;
    bool shuttingDown_ = false;
    // What start-up has read: shutdown writes back only what was read, so an early end
    // never overwrites the stored settings with defaults.
    bool storeRead_ = false;
    bool iniRead_ = false;
    // A tick that runs inside another tick's message box skips the statistics while the
    // outer one waits in them.
    bool inStatistics_ = false;

    Playback playback_;
    SaveFlow saves_;
    SoundTakes takes_;
    ProgrammedRecording programmed_;
};

}  // namespace tarvo
