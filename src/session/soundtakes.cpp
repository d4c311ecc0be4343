/*
 * Runs sound-activated recording on top of the capture engine. startRecordingOrArm either starts
 * plain recording or arms the device and resets the run's counters. follow, called on each tick,
 * notices a take beginning and saves one that stopped on its own through SaveFlow, whose busy flag
 * holds it back. end clears the run when the session stops. The take's start and stop times go
 * into the shared values, and panelText renders the run for the Messages panel.
 */
#include "session/soundtakes.h"

#include <filesystem>

#include "session/savenames.h"
#include "session/takenames.h"

namespace tarvo {
namespace {

// How many saved takes the Messages panel lists (the newest).
constexpr std::size_t kTakeLinesShown = 3;

}  // namespace

SoundTakes::SoundTakes(CaptureEngine& wave, SharedValues& values, SessionState& state,
                       platform::Clock& clock, platform::FileSystem& files, const DateText& dates,
                       SaveFlow& saves, const bool& closed, std::function<void()> stopSession)
    : wave_(wave),
      values_(values),
      state_(state),
      clock_(clock),
      files_(files),
      dates_(dates),
      saves_(saves),
      closed_(closed),
      stopSession_(std::move(stopSession)) {}

void SoundTakes::startRecordingOrArm() {
    // Each start discards the previous run's lines, count and numbering, so the first take of a
    // split run looks for the first free number from 1.
    takeLines_.clear();
    endLine_.clear();
    saved_ = 0;
    lastTakeNumber_ = 0;
    takeUnderWay_ = false;
    active_ = values_.Trigger.Enabled;
    if (!active_) {
        wave_.StartRecording();
        return;
    }
    // Only this start sets the arming time, and takeBase names takes from it when no take file is
    // set, so the re-arms of a split run keep one base.
    armedAt_ = clock_.now();
    if (wave_.ArmRecording(values_.Trigger) == CaptureOutcome::Failed) active_ = false;
}

void SoundTakes::forget() {
    active_ = takeUnderWay_ = false;
    takeLines_.clear();
    endLine_.clear();
}

std::string SoundTakes::takeBase() const {
    if (!takeFile_.empty()) return takeFile_;
    return saves_.automaticSavePath(WithSaveExtension(
        TakesBaseName(armedAt_, dates_, values_.AutoSaveFileName), values_.AutoSaveFormat));
}

int SoundTakes::nextTakeNumber() const {
    return NextFreeTakeNumber(takeBase(), lastTakeNumber_,
                              [this](const std::string& path) { return files_.exists(path); });
}

std::string SoundTakes::nextTakePath() const {
    return NumberedTakePath(takeBase(), nextTakeNumber());
}

void SoundTakes::follow(TickOutcome& outcome) {
    // While a save is under way or after shutdown nothing is followed; a stopped take is picked up
    // at a later tick.
    if (!active_ || closed_ || saves_.busy()) return;
    const CaptureMode mode = wave_.Mode();
    // Paused: a take goes on after the pause, a wait goes on waiting; nothing changes.
    if (mode == CaptureMode::Recording) {
        if (!takeUnderWay_) {
            // The take began at most a tick ago, its pre-roll before that.
            takeUnderWay_ = true;
            state_.Unsaved = true;
            saves_.samplesAdded();
            // Backdating by the recorded length gives the time of the recording's first
            // millisecond: 4000 ms read at 12:00:04 gives 12:00:00.
            const std::int64_t lengthMs = wave_.GetPosition();
            values_.StartTime = clock_.now().addMSecs(-lengthMs);
        }
        return;
    }
    if (mode != CaptureMode::Stopped) return;
    // Stopped by itself: the take ended on silence (faults were handled before).
    const std::int64_t lengthMs = wave_.GetPosition();
    // A stop with no position and no frames (or no frame count) is not a take: nothing is saved
    // and the run stays active.
    if (lengthMs <= 0 && wave_.RecordedFrames().value_or(0) == 0) return;
    values_.StopTime = clock_.now();
    // A take that began and ended between two ticks was never seen recording, so its start is
    // derived from its length here.
    if (!takeUnderWay_) values_.StartTime = values_.StopTime.addMSecs(-lengthMs);
    takeUnderWay_ = false;
    saveTake(outcome);
}

void SoundTakes::saveTake(TickOutcome& outcome) {
    const bool split = values_.Trigger.Split;
    const int number = split ? nextTakeNumber() : 0;
    std::string target = takeFile_;
    if (split) {
        target = NumberedTakePath(takeBase(), number);
    } else if (target.empty()) {
        target = saves_.automaticSavePath(
            automaticSaveName(values_.StartTime, values_.StopTime, dates_, values_.AutoSaveFormat));
    }
    const SaveFormat format = SaveFormatOfName(target).value_or(SaveFormat::Wave);
    if (saves_.save(target, format) != CaptureOutcome::Done) {
        // The engine has shown why; the take stays in the device for Save.
        outcome.takeSaveFailed = true;
        active_ = false;
        if (closed_) return;
        // Unsaved is set after stopSession_ has run, so the session is left marked unsaved.
        stopSession_();
        state_.Unsaved = true;
        return;
    }
    if (closed_) return;
    saves_.allWritten();
    state_.Unsaved = false;
    ++saved_;
    lastTakeNumber_ = number;
    // The file's name only: a whole path would widen the window.
    takeLines_.push_back("Take " + std::to_string(saved_) +
                         " saved: " + std::filesystem::path(target).filename().string());
    // Only the newest kTakeLinesShown lines are kept: the fourth take drops the first.
    if (takeLines_.size() > kTakeLinesShown) takeLines_.erase(takeLines_.begin());
    outcome.takesSaved.push_back(target);
    // With Split the device is armed again and the run goes on; a failed re-arm ends it like a
    // single take.
    if (split && wave_.ArmRecording(values_.Trigger, false) == CaptureOutcome::Done) return;
    // One take (or the wait could not begin again): the session stops as by Stop.
    active_ = false;
    if (closed_) return;
    stopSession_();
}

bool SoundTakes::end(const char* when) {
    const bool wasActive = active_;
    active_ = false;
    takeUnderWay_ = false;
    // An unknown frame count counts as something recorded, so the line is written only when the
    // device reports zero frames.
    if (!wasActive || wave_.RecordedFrames().value_or(1) != 0) return false;
    // when "Stop" after two saved takes gives «Stop while waiting for sound: nothing more was
    // recorded.»
    endLine_ = std::string(when) + " while waiting for sound: nothing " +
               (saved_ > 0 ? "more " : "") + "was recorded.";
    saves_.allWritten();
    state_.Unsaved = false;
    return true;
}

std::string SoundTakes::panelText() const {
    std::string text;
    if (active_ && !takeUnderWay_)
        text += WaitingForSoundText(values_.Trigger.ThresholdDbfs) + "\r\n";
    // The count line appears only when takes have dropped out of the list: 5 saved with 3 listed
    // gives «5 takes saved; the last:».
    if (saved_ > static_cast<int>(takeLines_.size()))
        text += std::to_string(saved_) + " takes saved; the last:\r\n";
    for (const std::string& line : takeLines_) text += line + "\r\n";
    if (!endLine_.empty()) text += endLine_ + "\r\n";
    return text;
}

}  // namespace tarvo
