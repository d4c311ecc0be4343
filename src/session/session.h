#pragma once

#include <string>

#include "capture/captureengine.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/eventpump.h"
#include "platform/filesystem.h"
#include "platform/settingsstore.h"
#include "platform/sound.h"
#include "session/sessionview.h"
#include "settings/datetext.h"
#include "settings/sharedvalues.h"

namespace tarvo {

// The main window's recording session: start-up, the recording commands, the 200 ms timer
// tick with programmed recording and automatic saving, and shutdown. Drives the capture
// engine and keeps the view's buttons, slider, visualiser and statistics in step. Each
// command runs to its end on the user-interface thread; failures reach the user as the
// capture engine's messages.
class Session {
public:
    // `iniPath` is the INI file read at start-up and written at shutdown. Automatic saves go
    // to `workingFolder` (no trailing separator; empty: the process's current folder).
    Session(CaptureEngine& wave, SharedValues& values, SessionState& state,
            platform::Dialogs& dialogs, platform::Sound& sound, platform::Clock& clock,
            platform::EventPump& events, platform::SettingsStore& store,
            platform::FileSystem& files, SessionView& view, const DateText& dates,
            std::string iniPath, std::string workingFolder);

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Window load: opens the capture device, reads the settings, sets the session values,
    // the capture format, the programmed times (15 and 30 minutes ahead), caption and
    // position, reads the INI file, refreshes language and font, and the label's font size.
    void StartUp();

    void Record();
    // Toggle: pauses when the slider's value is 0 (value becomes 1), resumes otherwise.
    void Pause();
    void Stop();
    // Plays the recording from the slider's position, then the opened file; returns when the
    // opened file has ended (events other than the user's input keep being processed).
    void Play();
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
    // and then stopped as by the Stop button.
    void Tick();

    // Window close and Exit: the question about an unsaved recording, closing the capture
    // device, writing the settings and the INI file. Ticks after it do nothing.
    void ShutDown();
    bool closed() const { return closed_; }
    // True from the start of ShutDown (its question may still be open) to its end.
    bool shuttingDown() const { return shuttingDown_; }

    // The file an automatic save writes for `fileName` (the working folder joined with it).
    std::string automaticSavePath(const std::string& fileName) const;

private:
    void setButtons(std::initializer_list<std::pair<SessionButton, bool>> states);
    // A recording starts, on demand or programmed: Stop on; Play, Save and Record off.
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
    // Save-file dialog (empty name, first filter, overwrite prompt); a chosen name becomes
    // SaveName and is saved. A failed save leaves the recording unsaved.
    enum class SaveOutcome { Saved, Cancelled, Failed };
    SaveOutcome saveThroughDialog(const char* filter, const char* defaultExt);
    void programmedStart();
    void programmedStop();
    std::string timesText() const;

    CaptureEngine& wave_;
    SharedValues& values_;
    SessionState& state_;
    platform::Dialogs& dialogs_;
    platform::Sound& sound_;
    platform::Clock& clock_;
    platform::EventPump& events_;
    platform::SettingsStore& store_;
    platform::FileSystem& files_;
    SessionView& view_;
    const DateText& dates_;
    std::string iniPath_;
    std::string workingFolder_;

    bool closed_ = false;
    bool shuttingDown_ = false;
    // A tick that runs inside another tick's message box: it skips the statistics while the
    // outer one waits in them, and the programmed steps while the outer one runs them.
    bool inStatistics_ = false;
    bool inProgrammedSteps_ = false;
};

}  // namespace tarvo
