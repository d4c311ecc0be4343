#include "session/session.h"

#include "encode/encoderwindow.h"
#include "session/encodingsaver.h"
#include "session/savenames.h"
#include "settings/settings.h"
#include "visualiser/visualiser.h"

namespace tarvo {
namespace {

constexpr const char* kTitle = "Tarvo";
constexpr const char* kUnsavedQuestion = "You are recording,Stop recording and Quit?";
constexpr const char* kUnsavedSaveFilter = "WAVE Files (*.wav)|*.wav|All Files (*.*)|*.*";
constexpr const char* kWaveFilesFilter = "Wave Files (*.WAV)|*.wav|All Files (*.*)|*.*";
constexpr const char* kSaveButtonFilter = "Wave Files (*.WAV)|*.wav|";
constexpr const char* kOptionsWarning = "If you continue,Tarvo options will be lost!";
constexpr std::int32_t kEmptyRecordingMaximum = 10;

}  // namespace

Session::Session(CaptureEngine& wave, CompressedSaver& saver, SharedValues& values,
                 SessionState& state, platform::Dialogs& dialogs, platform::Sound& sound,
                 platform::Clock& clock, platform::SettingsStore& store,
                 platform::FileSystem& files, SessionView& view, const DateText& dates,
                 std::string iniPath, std::string workingFolder)
    : wave_(wave),
      saver_(saver),
      values_(values),
      state_(state),
      dialogs_(dialogs),
      sound_(sound),
      clock_(clock),
      store_(store),
      files_(files),
      view_(view),
      dates_(dates),
      iniPath_(std::move(iniPath)),
      workingFolder_(std::move(workingFolder)) {}

Session::~Session() {
    if (playEndAwaited_) sound_.stop();
}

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
    forgetPlayEnd(false);
    state_.Unsaved = true;
    recordingNotSaved_ = true;
    growing_ = true;
    wave_.OpenCapture();
    wave_.SetCaptureFormat();
    startRecordingOrArm();
    values_.StartTime = clock_.now();
    setRecordingButtons();
    visualiserOn();
    return outcomeSince(before);
}

void Session::Pause() {
    if (view_.sliderPosition() == 0) {
        wave_.PauseCapture();
        growing_ = false;
        view_.setSliderPosition(1);
        visualiserOff();
    } else {
        recordingNotSaved_ = true;
        growing_ = true;
        wave_.StartRecording();
        view_.setSliderPosition(0);
        visualiserOn();
    }
}

CaptureOutcome Session::Stop() {
    const int before = wave_.failures();
    playEndAwaited_ = false;
    wave_.StopRecording();
    growing_ = false;
    // A wait for sound that ended with nothing recorded leaves nothing to save.
    const bool nothingRecorded = endSoundRecording("Stopped");
    setButtons({{SessionButton::Save, !nothingRecorded},
                {SessionButton::Play, true},
                {SessionButton::Record, true},
                {SessionButton::Stop, false}});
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

void Session::Play() {
    forgetPlayEnd(false);
    stopBeforePlay_ = view_.buttonEnabled(SessionButton::Stop);
    playBeforePlay_ = view_.buttonEnabled(SessionButton::Play);
    pauseBeforePlay_ = view_.buttonEnabled(SessionButton::Pause);
    wave_.PlayFromPosition(view_.sliderPosition());
    state_.Playing = true;
    setButtons(
        {{SessionButton::Stop, true}, {SessionButton::Play, false}, {SessionButton::Pause, false}});
    const std::string file = state_.OpenedFile;
    if (file.empty()) {
        sound_.play("", {});
        finishPlay();
        return;
    }
    const std::uint64_t play = ++playCount_;
    playEndAwaited_ = true;
    if (!sound_.play(file, [this, play] { playEnded(play); })) {
        playEndAwaited_ = false;
        dialogs_.messageBox("Playing file failed, file name was: " + file + "\r\n" +
                                "Choose a WAVE file with Open.",
                            platform::MB_OK, kTitle);
        // The box may have outlived the session (an end signal while it was open).
        if (!closed_) finishPlay();
    }
}

void Session::playEnded(std::uint64_t play) {
    if (play != playCount_ || !playEndAwaited_ || closed_) return;
    playEndAwaited_ = false;
    finishPlay();
}

void Session::forgetPlayEnd(bool stopSound) {
    if (playEndAwaited_ && stopSound) sound_.stop();
    playEndAwaited_ = false;
}

void Session::finishPlay() {
    if (wave_.RecordedFrames() == std::uint64_t{0}) {
        state_.Playing = false;
        setButtons({{SessionButton::Stop, stopBeforePlay_},
                    {SessionButton::Play, playBeforePlay_},
                    {SessionButton::Pause, pauseBeforePlay_}});
        return;
    }
    visualiserOn();
}

void Session::Open() {
    forgetPlayEnd(false);
    if (auto chosen = dialogs_.openFile(
            platform::fileRequest(kWaveFilesFilter, "WAV", platform::OFN_FILEMUSTEXIST)))
        state_.OpenedFile = *chosen;
    setButtons({{SessionButton::Play, true}});
    visualiserOffReinitialised();
}

void Session::OpenFile(const std::string& file) {
    forgetPlayEnd(false);
    if (files_.exists(file))
        state_.OpenedFile = file;
    else
        dialogs_.messageBox(file + "\r\nFile not found.\r\nCheck the file name and try again.",
                            platform::MB_OK | platform::MB_ICONEXCLAMATION, kTitle);
    setButtons({{SessionButton::Play, true}});
    visualiserOffReinitialised();
}

void Session::SaveButton() {
    state_.Unsaved = false;
    state_.SaveName = values_.MidiFile.empty()
                          ? recordingDefaultName(values_.StartTime, values_.StopTime, dates_)
                          : midiDefaultName(values_.MidiFile);
    saveThroughDialog(kSaveButtonFilter, "WAV");
    view_.refreshLanguageAndFont();
    if (EncoderWindow* encoder = view_.encoderWindow()) encoder->showForSave(state_.SaveName);
}

void Session::SaveMenu() {
    state_.Unsaved = false;
    Stop();
    saveThroughDialog(kWaveFilesFilter, "WAV");
}

void Session::Reset() {
    if (state_.Unsaved) askToSaveUnsaved();
    if (closed_) return;
    forgetPlayEnd(true);
    state_.Unsaved = false;
    returnToEmptyRecording();
    values_.MidiFile.clear();
    wave_.SetCaptureFormat();
    if (state_.SavedUnderShortName) {
        if (state_.ShortSaveName != state_.LongSaveName &&
            !files_.rename(state_.ShortSaveName, state_.LongSaveName)) {
            dialogs_.messageBox("Renaming the saved file failed: " + state_.ShortSaveName +
                                    " could not be renamed to " + state_.LongSaveName +
                                    "\r\nThe recording is kept under the first name.",
                                platform::MB_OK, kTitle);
        }
        state_.ShortSaveName.clear();
        state_.SavedUnderShortName = false;
    }
    visualiserOffReinitialised();
}

void Session::Options() {
    if (dialogs_.messageBox(kOptionsWarning, platform::MB_OKCANCEL, kTitle) != platform::IDOK ||
        closed_)
        return;
    forgetPlayEnd(true);
    // The new device discards the recording it held: one that no save has written stays in
    // the spool for the recovery question, exactly as quitting keeps it.
    if (recordingNotSaved_) wave_.KeepRecordingForRecovery();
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
    setButtons({{SessionButton::Record, true},
                {SessionButton::Pause, true},
                {SessionButton::Stop, false},
                {SessionButton::Play, false},
                {SessionButton::Save, false}});
    reopenWithStoredSettings();
}

void Session::reopenWithStoredSettings() {
    wave_.OpenCapture();
    recordingNotSaved_ = false;
    growing_ = false;
    LoadSettingsStore(store_, values_);
    values_.Trigger = LoadSoundTrigger(store_);
    soundActivated_ = takeUnderWay_ = false;
    takeLines_.clear();
    soundEndLine_.clear();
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
    const std::string times = timesText();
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
        if (state_.ProgrammedRunning && !inProgrammedSteps_ && !encoding_) {
            inProgrammedSteps_ = true;
            outcome.programmedStop = programmedStop();
            inProgrammedSteps_ = false;
        } else {
            if (state_.ProgrammedRunning) state_.Unsaved = true;
            Stop();
        }
    }
    if (!inProgrammedSteps_) followSoundRecording(outcome);
    if (closed_) return outcome;
    state_.StatisticsText += soundText();
    if (!values_.RecordImmediately) {
        state_.StatisticsText += std::string("Programmed recording") +
                                 (values_.AutoSave ? " 『Automatic save』" : " 『Manual save』") +
                                 "\r\n\r\n" + times;
    }
    view_.setStatisticsText(state_.StatisticsText);
    if (view_.optionsTimesLabel() != times) view_.setOptionsTimesLabel(times);
    // The clock is read only for a programmed recording still to start or stop: a local
    // time costs a look at the time zone file.
    if (!inProgrammedSteps_ && !encoding_ && !values_.RecordImmediately && !state_.ProgrammedDone) {
        inProgrammedSteps_ = true;
        const QDateTime now = clock_.now();
        if (now > values_.StartTime && !state_.ProgrammedRunning) programmedStart();
        // The start may have ended the programmed recording or switched it off.
        if (now > values_.StopTime && !state_.ProgrammedDone && !values_.RecordImmediately)
            outcome.programmedStop = programmedStop();
        inProgrammedSteps_ = false;
    }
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
    if (closed_ || (ask && shuttingDown_)) return;
    shuttingDown_ = true;
    if (ask && state_.Unsaved) askToSaveUnsaved();
    // A shutdown without questions may have run while the question was open.
    if (closed_) return;
    closed_ = true;
    forgetPlayEnd(true);
    if (recordingNotSaved_) wave_.KeepRecordingForRecovery();
    wave_.CloseCapture();
    if (storeRead_) {
        SaveSettingsStore(store_, values_);
        SaveSoundTrigger(store_, values_.Trigger);
    }
    if (iniRead_) SaveIniFile(iniPath_, values_);
    shuttingDown_ = false;
}

std::string Session::automaticSavePath(const std::string& fileName) const {
    if (workingFolder_.empty()) return fileName;
    if (workingFolder_.back() == '/') return workingFolder_ + fileName;
    return workingFolder_ + "/" + fileName;
}

void Session::programmedStart() {
    recordingNotSaved_ = true;
    growing_ = true;
    wave_.OpenCapture();
    wave_.SetCaptureFormat();
    startRecordingOrArm();
    state_.ProgrammedRunning = true;
    setRecordingButtons();
}

TickOutcome::ProgrammedStop Session::programmedStop() {
    wave_.StopRecording();
    growing_ = false;
    setButtons(
        {{SessionButton::Save, true}, {SessionButton::Play, true}, {SessionButton::Stop, false}});
    if (endSoundRecording("Programmed recording ended")) {
        view_.setSliderMaximum(kEmptyRecordingMaximum);
        state_.ProgrammedRunning = false;
        state_.ProgrammedDone = true;
        view_.optionsSelectImmediateRecording();
        return TickOutcome::ProgrammedStop::NothingRecorded;
    }
    if (wave_.GetPosition() > 0)
        view_.setSliderMaximum(wave_.GetPosition());
    else
        view_.setSliderMaximum(kEmptyRecordingMaximum);
    state_.ProgrammedRunning = false;
    state_.ProgrammedDone = true;
    const std::string reminder = "Recording is ready\r\nDon't forget to Save WAV file.....";
    auto outcome = TickOutcome::ProgrammedStop::Reminded;
    if (values_.AutoSave) {
        values_.WaveFileName =
            automaticSaveName(values_.StartTime, values_.StopTime, dates_, values_.AutoSaveFormat);
        if (saveRecording(automaticSavePath(values_.WaveFileName), values_.AutoSaveFormat) ==
            CaptureOutcome::Done) {
            recordingNotSaved_ = false;
            outcome = TickOutcome::ProgrammedStop::Saved;
            dialogs_.messageBox("Recording has been saved\r\nFilename: " + values_.WaveFileName,
                                platform::MB_OK, kTitle);
        } else {
            outcome = TickOutcome::ProgrammedStop::SaveFailed;
            // The user has been shown why the file was not written; the recording is still
            // in the device and must not be discarded without a question.
            state_.Unsaved = true;
            dialogs_.messageBox(reminder, platform::MB_OK, kTitle);
        }
    } else {
        // Manual save: the recording waits for the user's Save; Reset and Exit ask first.
        state_.Unsaved = true;
        dialogs_.messageBox(reminder, platform::MB_OK, kTitle);
    }
    view_.optionsSelectImmediateRecording();
    return outcome;
}

std::string Session::timesText() const {
    // Both times are shown as local times, so equal instants give equal texts.
    if (!timesText_ || timesText_->start != values_.StartTime ||
        timesText_->stop != values_.StopTime || !(timesText_->dates == dates_)) {
        timesText_ = TimesText{values_.StartTime, values_.StopTime, dates_,
                               "Start time:  " + dates_.format(values_.StartTime) +
                                   "\r\nStop time:  " + dates_.format(values_.StopTime)};
    }
    return timesText_->text;
}

void Session::setButtons(std::initializer_list<std::pair<SessionButton, bool>> states) {
    for (const auto& [button, enabled] : states) view_.setButtonEnabled(button, enabled);
}

void Session::setRecordingButtons() {
    setButtons({{SessionButton::Stop, true},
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
    const int answer = dialogs_.messageBox(
        kUnsavedQuestion, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION, "Confirm");
    if (answer != platform::IDYES || closed_) return;
    Stop();
    // The recording is about to be discarded: while a chosen name cannot be written, offer
    // the dialog again, so only the user's cancel gives the recording up.
    while (saveThroughDialog(kUnsavedSaveFilter, "wav") == SaveOutcome::Failed) {
    }
}

Session::SaveOutcome Session::saveThroughDialog(const char* waveFilter, const char* defaultExt) {
    if (closed_) return SaveOutcome::Cancelled;
    auto chosen = dialogs_.saveFile(platform::fileRequest(
        WithCompressedFilters(waveFilter), defaultExt, platform::OFN_OVERWRITEPROMPT));
    // A shutdown without questions may have run while the dialog was open.
    if (!chosen || closed_) return SaveOutcome::Cancelled;
    state_.SaveName = *chosen;
    const SaveFormat format = SaveFormatOfName(state_.SaveName).value_or(SaveFormat::Wave);
    if (saveRecording(state_.SaveName, format) == CaptureOutcome::Done) {
        // Save does not stop a running recording: what comes after is not in the file.
        recordingNotSaved_ = growing_;
        return SaveOutcome::Saved;
    }
    // The user has been shown why; the recording stays unsaved so nothing discards it unasked.
    state_.Unsaved = true;
    return closed_ ? SaveOutcome::Cancelled : SaveOutcome::Failed;
}

CaptureOutcome Session::saveRecording(const std::string& name, SaveFormat format) {
    if (format == SaveFormat::Wave) {
        // The copy runs on a worker while the event loop goes on: the timer's ticks skip the
        // steps that would save or start anything meanwhile.
        encoding_ = true;
        const CaptureOutcome outcome = wave_.SaveCapture(name);
        encoding_ = false;
        return outcome;
    }
    encoding_ = true;
    // Encoded straight from the spool; through a WAVE copy beside the target only where the
    // samples cannot be had so.
    const CompressedSaveResult result = SaveRecordingCompressed(wave_, saver_, format, name);
    encoding_ = false;
    if (result.saved()) return CaptureOutcome::Done;
    // The program is ending: the shutdown keeps the recording and says nothing more.
    if (closed_) return CaptureOutcome::Failed;
    if (result.status == CompressedSaveResult::Status::Cancelled) {
        dialogs_.messageBox("Saving file was cancelled, file name was: " + name +
                                "\r\nNothing was written; the recording is kept.",
                            platform::MB_OK, kTitle);
    } else {
        dialogs_.messageBox(CompressedSaveFailureText(name, result.reason) +
                                "\r\n\r\nThe recording is kept: save it again, as WAVE or "
                                "elsewhere, or quit without saving and Tarvo offers it at the "
                                "next start.",
                            platform::MB_OK | platform::MB_ICONEXCLAMATION, kTitle);
    }
    return CaptureOutcome::Failed;
}

}  // namespace tarvo
