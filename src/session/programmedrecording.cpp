#include "session/programmedrecording.h"

namespace tarvo {
namespace {

constexpr const char* kTitle = "Tarvo";
constexpr const char* kReminder = "Recording is ready\r\nDon't forget to Save WAV file.....";

}  // namespace

ProgrammedRecording::ProgrammedRecording(SharedValues& values, SessionState& state,
                                         platform::Clock& clock, platform::Dialogs& dialogs,
                                         SessionView& view, const DateText& dates, SaveFlow& saves,
                                         Recorder& recorder)
    : values_(values),
      state_(state),
      clock_(clock),
      dialogs_(dialogs),
      view_(view),
      dates_(dates),
      saves_(saves),
      recorder_(recorder) {}

std::string ProgrammedRecording::timesText() const {
    // Both times are shown as local times, so equal instants give equal texts.
    if (!timesText_ || timesText_->start != values_.StartTime ||
        timesText_->stop != values_.StopTime || !(timesText_->dates == dates_)) {
        timesText_ = TimesText{values_.StartTime, values_.StopTime, dates_,
                               "Start time:  " + dates_.format(values_.StartTime) +
                                   "\r\nStop time:  " + dates_.format(values_.StopTime)};
    }
    return timesText_->text;
}

std::string ProgrammedRecording::panelText(const std::string& times) const {
    if (values_.RecordImmediately) return {};
    return std::string("Programmed recording") +
           (values_.AutoSave ? " 『Automatic save』" : " 『Manual save』") + "\r\n\r\n" + times;
}

TickOutcome::ProgrammedStop ProgrammedRecording::runDue() {
    auto outcome = TickOutcome::ProgrammedStop::None;
    if (stepping_ || saves_.busy() || values_.RecordImmediately || state_.ProgrammedDone)
        return outcome;
    stepping_ = true;
    // The clock is read only here: a local time costs a look at the time zone file.
    const QDateTime now = clock_.now();
    if (now > values_.StartTime && !state_.ProgrammedRunning) {
        recorder_.startProgrammedRecording();
        state_.ProgrammedRunning = true;
    }
    // The start may have ended the programmed recording or switched it off.
    if (now > values_.StopTime && !state_.ProgrammedDone && !values_.RecordImmediately)
        outcome = stop();
    stepping_ = false;
    return outcome;
}

std::optional<TickOutcome::ProgrammedStop> ProgrammedRecording::stopAfterFault() {
    if (!state_.ProgrammedRunning || stepping_ || saves_.busy()) return std::nullopt;
    stepping_ = true;
    const TickOutcome::ProgrammedStop outcome = stop();
    stepping_ = false;
    return outcome;
}

TickOutcome::ProgrammedStop ProgrammedRecording::stop() {
    const bool nothingRecorded = recorder_.stopProgrammedRecording();
    state_.ProgrammedRunning = false;
    state_.ProgrammedDone = true;
    if (nothingRecorded) {
        view_.optionsSelectImmediateRecording();
        return TickOutcome::ProgrammedStop::NothingRecorded;
    }
    auto outcome = TickOutcome::ProgrammedStop::Reminded;
    if (values_.AutoSave) {
        if (saves_.saveAutomatically() == CaptureOutcome::Done) {
            outcome = TickOutcome::ProgrammedStop::Saved;
            dialogs_.messageBox("Recording has been saved\r\nFilename: " + values_.WaveFileName,
                                platform::MB_OK, kTitle);
        } else {
            outcome = TickOutcome::ProgrammedStop::SaveFailed;
            // The user has been shown why the file was not written; the recording is still
            // in the device and must not be discarded without a question.
            state_.Unsaved = true;
            dialogs_.messageBox(kReminder, platform::MB_OK, kTitle);
        }
    } else {
        // Manual save: the recording waits for the user's Save; Reset and Exit ask first.
        state_.Unsaved = true;
        dialogs_.messageBox(kReminder, platform::MB_OK, kTitle);
    }
    view_.optionsSelectImmediateRecording();
    return outcome;
}

}  // namespace tarvo
