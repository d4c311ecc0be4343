/*
 * Runs the session's commands against the capture engine and the view, and hands saves, takes,
 * programmed start and stop, and playback to its parts, which all read the same closed_ flag by
 * reference. Commands that return an outcome note wave_.failures() on entry and compare it on
 * exit. After each step that can show a message box, closed_ is checked again, since a shutdown
 * without questions may run inside that box. state_.Unsaved decides whether to ask; holdsUnsaved
 * decides whether the spool keeps the samples.
 */
#include "session/session.h"

#include "settings/settings.h"
#include "visualiser/visualiser.h"

namespace tarvo {
namespace {

constexpr const char* kTitle = "Tarvo";
constexpr const char* kWaveFilesFilter = "Wave Files (*.WAV)|*.wav|All Files (*.*)|*.*";
constexpr const char* kOptionsWarning = "If you continue,Tarvo options will be lost!";
constexpr std::int32_t kEmptyRecordingMaximum = 10;

}  // namespace

// Members are built in declaration order (playback_, saves_, takes_, programmed_), so saves_
// exists before takes_ and programmed_ bind to it. takes_ gets a callback that runs the full Stop
// command.
Session::Session(CaptureEngine& wave, CompressedSaver& saver, SharedValues& values,
                 SessionState& state, platform::Dialogs& dialogs, platform::Sound& sound,
                 platform::Clock& clock, platform::SettingsStore& store,
                 platform::FileSystem& files, SessionView& view, const DateText& dates,
                 std::string iniPath, std::string workingFolder)
    : wave_(wave),
      values_(values),
      state_(state),
      dialogs_(dialogs),
      sound_(sound),
      clock_(clock),
      store_(store),
      view_(view),
      iniPath_(std::move(iniPath)),
      playback_(wave, state, dialogs, sound, files, view, closed_),
      saves_(wave, saver, values, state, dialogs, files, view, dates, std::move(workingFolder),
             closed_),
      takes_(wave, values, state, clock, files, dates, saves_, closed_, [this] { Stop(); }),
      programmed_(values, state, clock, dialogs, view, dates, saves_, *this) {}

// Compares the engine's failure count with the one taken at a command's start: 3 before and 4 now
// gives Failed, 3 and 3 gives Done.
CaptureOutcome Session::outcomeSince(int failuresBefore) const {
    return wave_.failures() > failuresBefore ? CaptureOutcome::Failed : CaptureOutcome::Done;
}

CaptureOutcome Session::StartUp() {
    const int before = wave_.failures();
    reopenWithStoredSettings();
    state_.Unsaved = false;
    // An end signal during a message box of the capture engine shut the session down.
    if (closed_) return outcomeSince(before);
    wave_.SetCaptureFormat();
    if (closed_) return outcomeSince(before);
    setProgrammedTimesFrom(clock_.now(), values_);
    values_.MidiFile.clear();
    state_.SavedUnderShortName = false;
    view_.setCaption(kTitle);
    view_.centreOnScreen();
    LoadIniFile(iniPath_, values_);
    iniRead_ = true;
    view_.refreshLanguageAndFont();
    if (closed_) return outcomeSince(before);
    view_.setStatisticsFontSize(9);
    return outcomeSince(before);
}

CaptureOutcome Session::Record() {
    const int before = wave_.failures();
    // false: unlike Reset, Options and shutdown, this does not stop the opened file's sound.
    playback_.forgetEnd(false);
    state_.Unsaved = true;
    startRecordingOrArm();
    values_.StartTime = clock_.now();
    setRecordingButtons();
    visualiserOn();
    return outcomeSince(before);
}

void Session::Pause() {
    // The slider value doubles as the pause flag: pausing sets it to 1 and resuming sets it back
    // to 0. recordingHalts keeps the unsaved mark; recordingGrows sets it.
    if (view_.sliderPosition() == 0) {
        wave_.PauseCapture();
        saves_.recordingHalts();
        view_.setSliderPosition(1);
        visualiserOff();
    } else {
        saves_.recordingGrows();
        wave_.StartRecording();
        view_.setSliderPosition(0);
        visualiserOn();
    }
}

CaptureOutcome Session::Stop() {
    const int before = wave_.failures();
    playback_.forgetEnd(false);
    wave_.StopRecording();
    saves_.recordingHalts();
    // A wait for sound that ended with nothing recorded leaves nothing to save.
    const bool nothingRecorded = takes_.end("Stopped");
    SetButtons(view_, {{SessionButton::Save, !nothingRecorded},
                       {SessionButton::Play, true},
                       {SessionButton::Record, true},
                       {SessionButton::Stop, false}});
    // Slider range after a stop: an empty recording gets 10. Otherwise it is the recorded
    // position, taken for recording on demand only when nothing plays and for a programmed
    // recording always. Any other case keeps the range.
    if (wave_.GetPosition() == 0) {
        view_.setSliderMaximum(kEmptyRecordingMaximum);
    } else if (values_.RecordImmediately) {
        if (!state_.Playing) view_.setSliderMaximum(wave_.GetPosition());
    } else if (state_.ProgrammedRunning) {
        view_.setSliderMaximum(wave_.GetPosition());
    }
    if (state_.ProgrammedRunning) state_.ProgrammedDone = true;
    values_.StopTime = clock_.now();
    state_.ProgrammedRunning = false;
    state_.Playing = false;
    view_.optionsSelectImmediateRecording();
    view_.optionsHideTimesLabel();
    sound_.play("");
    visualiserOffReinitialised();
    return outcomeSince(before);
}

void Session::SaveMenu() {
    // Cleared first: a cancelled dialog leaves the recording counted as saved, while a failed save
    // sets Unsaved again inside saveThroughDialog.
    state_.Unsaved = false;
    Stop();
    saves_.saveThroughDialog(kWaveFilesFilter, "WAV");
}

void Session::Reset() {
    // The question can lead into dialogs during which a shutdown runs; the check below then leaves
    // everything to that shutdown.
    if (state_.Unsaved) askToSaveUnsaved();
    if (closed_) return;
    playback_.forgetEnd(true);
    state_.Unsaved = false;
    returnToEmptyRecording();
    values_.MidiFile.clear();
    wave_.SetCaptureFormat();
    saves_.moveShortNameSave();
    visualiserOffReinitialised();
}

void Session::Options() {
    if (dialogs_.messageBox(kOptionsWarning, platform::MB_OKCANCEL, kTitle) != platform::IDOK ||
        closed_)
        return;
    playback_.forgetEnd(true);
    // The new device discards the recording it held: one that no save has written stays in
    // the spool for the recovery question, exactly as quitting keeps it.
    if (saves_.holdsUnsaved()) wave_.KeepRecordingForRecovery();
    // Reopening the device clears SaveFlow's unsaved mark (newDevice), so the keep above has to
    // come before this.
    returnToEmptyRecording();
    wave_.SetCaptureFormat();
    // The dialog shows the format in force: the one just read from the store.
    view_.optionsReload();
    view_.optionsSelectImmediateRecording();
    view_.refreshLanguageAndFont();
    view_.showOptionsModal();
    visualiserOffReinitialised();
}

void Session::returnToEmptyRecording() {
    view_.setSliderMaximum(kEmptyRecordingMaximum);
    view_.setSliderPosition(0);
    SetButtons(view_, {{SessionButton::Record, true},
                       {SessionButton::Pause, true},
                       {SessionButton::Stop, false},
                       {SessionButton::Play, false},
                       {SessionButton::Save, false}});
    reopenWithStoredSettings();
}

void Session::reopenWithStoredSettings() {
    wave_.OpenCapture();
    // Right after OpenCapture: the fresh device holds nothing, so it is neither unsaved nor
    // growing.
    saves_.newDevice();
    LoadSettingsStore(store_, values_);
    values_.Trigger = LoadSoundTrigger(store_);
    takes_.forget();
    storeRead_ = true;
    values_.RecordImmediately = true;
    state_.ProgrammedDone = false;
    state_.ProgrammedRunning = false;
    state_.Playing = false;
}

void Session::OpeningDraw() {
    visualiserOn();
}

void Session::ClosingDraw() {
    visualiserOffReinitialised();
}

TickOutcome Session::Tick() {
    TickOutcome outcome;
    if (closed_ || inStatistics_) return outcome;
    const int before = wave_.failures();
    const std::string times = programmed_.timesText();
    // Set around the engine calls that can show a message box and cleared before the fault
    // handling, so ticks nested in later boxes run fully.
    inStatistics_ = true;
    wave_.BuildStatistics();
    state_.StatisticsText += wave_.DropoutText();
    state_.StatisticsText += wave_.ClippedBlocksText();
    // A recording that stopped by itself (full disk, lost input) is stopped here too, so
    // the buttons offer saving what was kept. A programmed recording runs its own stop, so
    // that what was kept is saved automatically or marked unsaved.
    outcome.stoppedByFault = wave_.CheckCaptureFault();
    inStatistics_ = false;
    if (outcome.stoppedByFault) {
        // stopAfterFault gives a value when the programmed recording handled the stop itself.
        // Otherwise a running programmed recording is marked Unsaved, and the recording is stopped
        // as by the button.
        if (const auto stopped = programmed_.stopAfterFault()) {
            outcome.programmedStop = *stopped;
        } else {
            if (state_.ProgrammedRunning) state_.Unsaved = true;
            Stop();
        }
    }
    // Takes follow the tick only while no programmed step is in progress.
    if (!programmed_.stepping()) takes_.follow(outcome);
    // A shutdown may have run during the stops or takes above; in that case the panel is not
    // updated.
    if (closed_) return outcome;
    state_.StatisticsText += takes_.panelText();
    state_.StatisticsText += programmed_.panelText(times);
    view_.setStatisticsText(state_.StatisticsText);
    if (view_.optionsTimesLabel() != times) view_.setOptionsTimesLabel(times);
    const auto due = programmed_.runDue();
    // A due programmed stop replaces the fault's value; None keeps it.
    if (due != TickOutcome::ProgrammedStop::None) outcome.programmedStop = due;
    outcome.capture = outcomeSince(before);
    return outcome;
}

void Session::ShutDown() {
    shutDown(true);
}

void Session::ShutDownWithoutQuestions() {
    shutDown(false);
}

void Session::shutDown(bool ask) {
    // A second asking shutdown while the first one's question is open is ignored. One without
    // questions runs through and sets closed_, so the outer call stops at the check below.
    if (closed_ || (ask && shuttingDown_)) return;
    shuttingDown_ = true;
    if (ask && state_.Unsaved) askToSaveUnsaved();
    // A shutdown without questions may have run while the question was open.
    if (closed_) return;
    // Set before the device closes and the settings are written, so ticks and save dialogs nested
    // in these steps do nothing.
    closed_ = true;
    playback_.forgetEnd(true);
    // Asked before CloseCapture, while the device still holds the samples.
    if (saves_.holdsUnsaved()) wave_.KeepRecordingForRecovery();
    wave_.CloseCapture();
    if (storeRead_) {
        SaveSettingsStore(store_, values_);
        SaveSoundTrigger(store_, values_.Trigger);
    }
    if (iniRead_) SaveIniFile(iniPath_, values_);
    shuttingDown_ = false;
}

void Session::startProgrammedRecording() {
    startRecordingOrArm();
    setRecordingButtons();
}

bool Session::stopProgrammedRecording() {
    wave_.StopRecording();
    saves_.recordingHalts();
    SetButtons(
        view_,
        {{SessionButton::Save, true}, {SessionButton::Play, true}, {SessionButton::Stop, false}});
    // True when the take ended with nothing recorded: the slider goes back to the empty range, and
    // the caller is told so.
    if (takes_.end("Programmed recording ended")) {
        view_.setSliderMaximum(kEmptyRecordingMaximum);
        return true;
    }
    const std::int32_t position = wave_.GetPosition();
    view_.setSliderMaximum(position > 0 ? position : kEmptyRecordingMaximum);
    return false;
}

void Session::startRecordingOrArm() {
    saves_.recordingGrows();
    wave_.OpenCapture();
    wave_.SetCaptureFormat();
    takes_.startRecordingOrArm();
}

void Session::setRecordingButtons() {
    SetButtons(view_, {{SessionButton::Stop, true},
                       {SessionButton::Play, false},
                       {SessionButton::Save, false},
                       {SessionButton::Record, false}});
}

void Session::visualiserOn() {
    view_.visualiser().setVis(true);
}

void Session::visualiserOff() {
    view_.visualiser().setVis(false);
}

void Session::visualiserOffReinitialised() {
    view_.visualiser().setVis(false);
    view_.visualiser().Init();
}

void Session::askToSaveUnsaved() {
    // No or Cancel ends here. Stop comes before the dialog so the saved file holds the whole
    // recording, which no longer grows.
    if (!saves_.askToSave()) return;
    Stop();
    saves_.saveUntilWrittenOrCancelled();
}

}  // namespace tarvo
