#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/captureengine.h"
#include "capture/compressedsaver.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/filesystem.h"
#include "platform/settingsstore.h"
#include "platform/sound.h"
#include "session/sessionview.h"
#include "settings/datetext.h"
#include "settings/sharedvalues.h"

namespace tarvo {

// What one timer tick came to, for callers that act on it (the window ignores it).
struct TickOutcome {
    // Failed when a capture command of the tick failed (its message has been shown).
    CaptureOutcome capture = CaptureOutcome::Done;
    // The recording had stopped by itself (full disk, lost input) and was stopped here.
    bool stoppedByFault = false;
    // The programmed stop ran in this tick: the automatic save was written, the automatic
    // save failed, (manual save) the reminder was shown, or the device was still waiting
    // for sound, so nothing was recorded (and nothing saved or reminded).
    enum class ProgrammedStop { None, Saved, SaveFailed, Reminded, NothingRecorded };
    ProgrammedStop programmedStop = ProgrammedStop::None;
    // Sound-activated recording: the takes saved in this tick (the files written), and
    // whether a take that ended could not be saved (it stays in the device, unsaved, and
    // the session has stopped).
    std::vector<std::string> takesSaved;
    bool takeSaveFailed = false;
};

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
// Sound-activated recording (SharedValues::Trigger enabled): Record and the programmed
// start arm the device instead of recording; the Messages panel says «Waiting for sound
// above −30 dBFS» while it waits. A take that ends on its own (a silence time set) is saved
// at the next tick: with Split to the next free numbered file of the take base
// (setTakeFile(), or in the window the automatic-save folder and TakesBaseName) after which
// the device waits again; without, to the take file or the automatic-save name of its
// times, and the session stops as by Stop. Each take saved is listed in the Messages panel
// («Take 2 saved: birds-002.wav», the newest three);
// a take that cannot be saved stops the session with the take kept, unsaved. Stop (or the
// programmed stop) while waiting records and saves nothing and says so in the panel.
//
// Saves write the format the chosen name's extension asks for (SaveFormatOfName; WAVE for
// any other name), the automatic save the format of AutoSaveFormat. WAVE goes through the
// capture engine; FLAC, Opus, Ogg Vorbis and MP3 through `saver`, which keeps the window
// responsive while it encodes. A compressed save that fails or is cancelled tells the user
// what happened and that the recording is kept; it then counts as not saved (Unsaved, kept
// at shutdown), exactly as a failed WAVE save.
class Session {
public:
    // `iniPath` is the INI file read at start-up and written at shutdown. Automatic saves go
    // to `workingFolder` (no trailing separator; empty: the process's current folder).
    Session(CaptureEngine& wave, CompressedSaver& saver, SharedValues& values, SessionState& state,
            platform::Dialogs& dialogs, platform::Sound& sound, platform::Clock& clock,
            platform::SettingsStore& store, platform::FileSystem& files, SessionView& view,
            const DateText& dates, std::string iniPath, std::string workingFolder);
    // Stops an opened file that still plays.
    ~Session();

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
    void Play();
    // Open with `file` already chosen (a file handed to the program at start): the same
    // steps as Open after its dialog. A file that does not exist is not taken and is told
    // as "<file>\r\nFile not found.\r\nCheck the file name and try again.", as the
    // dialog would refuse it.
    void OpenFile(const std::string& file);
    void Open();
    // Save button: default name, save dialog, then the encoder dialog with the name.
    void SaveButton();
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
    std::string automaticSavePath(const std::string& fileName) const;

    // Where a take of a sound-activated recording goes: `path` (tarvo-cli's FILE), or with
    // Split the base of the numbered names; empty (the window): the automatic-save names.
    void setTakeFile(std::string path) { takeFile_ = std::move(path); }
    // The file the next take of a split recording is saved to.
    std::string nextTakePath() const;
    // Sound-activated recording under way: from arming until the session stops.
    bool soundActivated() const { return soundActivated_; }
    // Takes saved since the last Record or programmed start.
    int takesSaved() const { return takesSaved_; }

private:
    void setButtons(std::initializer_list<std::pair<SessionButton, bool>> states);
    // A recording starts, on demand or programmed: Stop on; Play, Save and Record off.
    void setRecordingButtons();
    // Reset and Options: the slider and buttons of an empty recording, a new capture device,
    // the stored settings, recording on demand.
    void returnToEmptyRecording();
    // Nothing waits for the opened file's end any more; with `stopSound`, a file still
    // playing stops.
    void forgetPlayEnd(bool stopSound);
    // The opened file of the Play numbered `play` has played to its end.
    void playEnded(std::uint64_t play);
    // Start-up, Reset and Options: a new capture device, the stored settings, recording on
    // demand with no programmed recording under way and nothing playing.
    void reopenWithStoredSettings();
    void visualiserOn();
    void visualiserOff();
    void visualiserOffReinitialised();
    // Unsaved recording: the question; on Yes, Stop and the save dialog, offered again while
    // the chosen name cannot be written.
    void askToSaveUnsaved();
    // Save-file dialog (empty name, first filter, overwrite prompt) offering `waveFilter`
    // followed by the compressed formats; a chosen name becomes SaveName and is saved. A
    // failed save leaves the recording unsaved.
    enum class SaveOutcome { Saved, Cancelled, Failed };
    SaveOutcome saveThroughDialog(const char* waveFilter, const char* defaultExt);
    // Writes the recording to `name` in `format`; Failed (the user has been told) when it was
    // not written.
    CaptureOutcome saveRecording(const std::string& name, SaveFormat format);
    void shutDown(bool ask);
    // Outcome of the capture commands sent since `failuresBefore` (wave_.failures()).
    CaptureOutcome outcomeSince(int failuresBefore) const;
    // The end of a Play: the visualiser on, or for an empty recording the Stop, Play and
    // Pause buttons of before the Play given back.
    void finishPlay();
    void programmedStart();
    TickOutcome::ProgrammedStop programmedStop();
    // "Start time:  …\r\nStop time:  …" of the programmed times, in the user's form.
    std::string timesText() const;

    // Sound-activated recording (soundtakes.cpp). Arms the device when the trigger is on,
    // otherwise starts recording; forgets the takes of before.
    void startRecordingOrArm();
    // From the tick: notes a take's start, saves one that ended, arms again with Split.
    void followSoundRecording(TickOutcome& outcome);
    void saveTake(TickOutcome& outcome);
    // The file name the numbered takes are made from, and the next take's number.
    std::string takeBase() const;
    int nextTakeNumber() const;
    // The session's sound-activated recording ends (Stop, programmed stop): when nothing was
    // recorded since the last wait began, the panel says so; returns whether it was so.
    bool endSoundRecording(const char* when);
    // The Messages panel's lines about it, CR LF after each.
    std::string soundText() const;

    CaptureEngine& wave_;
    CompressedSaver& saver_;
    SharedValues& values_;
    SessionState& state_;
    platform::Dialogs& dialogs_;
    platform::Sound& sound_;
    platform::Clock& clock_;
    platform::SettingsStore& store_;
    platform::FileSystem& files_;
    SessionView& view_;
    const DateText& dates_;
    // The times' text as last made and what it was made from: each tick shows it, and the
    // times and the date form seldom change.
    struct TimesText {
        QDateTime start;
        QDateTime stop;
        DateText dates;
        std::string text;
    };
    mutable std::optional<TimesText> timesText_;
    std::string iniPath_;
    std::string workingFolder_;

    bool closed_ = false;
    bool shuttingDown_ = false;
    // What start-up has read: shutdown writes back only what was read, so an early end
    // never overwrites the stored settings with defaults.
    bool storeRead_ = false;
    bool iniRead_ = false;
    // Play: the number of the last one, whether its end is still awaited, and the Stop,
    // Play and Pause buttons before it.
    std::uint64_t playCount_ = 0;
    bool playEndAwaited_ = false;
    bool stopBeforePlay_ = false;
    bool playBeforePlay_ = false;
    bool pauseBeforePlay_ = false;
    // The device holds samples that no save has written since they were recorded.
    bool recordingNotSaved_ = false;
    // The device is recording (not stopped or paused), so its recording grows.
    bool growing_ = false;
    // A tick that runs inside another tick's message box: it skips the statistics while the
    // outer one waits in them, and the programmed steps while the outer one runs them.
    bool inStatistics_ = false;
    bool inProgrammedSteps_ = false;

    // Sound-activated recording.
    bool soundActivated_ = false;  // armed by Record or the programmed start, not yet ended
    bool takeUnderWay_ = false;    // the device records a take
    std::string takeFile_;
    QDateTime armedAt_;
    int takesSaved_ = 0;
    int lastTakeNumber_ = 0;
    std::vector<std::string> takeLines_;  // the last takes saved, for the panel
    std::string soundEndLine_;            // why it ended, for the panel
    // A save is under way (copied on a worker or encoded): the programmed steps wait for its
    // end.
    bool encoding_ = false;
};

}  // namespace tarvo
