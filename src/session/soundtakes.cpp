// The sound-activated recording steps of Session (see session.h).

#include <filesystem>

#include "session/savenames.h"
#include "session/session.h"
#include "session/takenames.h"

namespace tarvo {
namespace {

// How many saved takes the Messages panel lists (the newest).
constexpr std::size_t kTakeLinesShown = 3;

}  // namespace

void Session::startRecordingOrArm() {
    takeLines_.clear();
    soundEndLine_.clear();
    takesSaved_ = 0;
    lastTakeNumber_ = 0;
    takeUnderWay_ = false;
    soundActivated_ = values_.Trigger.Enabled;
    if (!soundActivated_) {
        wave_.StartRecording();
        return;
    }
    armedAt_ = clock_.now();
    if (wave_.ArmRecording(values_.Trigger) == CaptureOutcome::Failed) soundActivated_ = false;
}

std::string Session::takeBase() const {
    if (!takeFile_.empty()) return takeFile_;
    return automaticSavePath(WithSaveExtension(
        TakesBaseName(armedAt_, dates_, values_.AutoSaveFileName), values_.AutoSaveFormat));
}

int Session::nextTakeNumber() const {
    return NextFreeTakeNumber(takeBase(), lastTakeNumber_,
                              [this](const std::string& path) { return files_.exists(path); });
}

std::string Session::nextTakePath() const {
    return NumberedTakePath(takeBase(), nextTakeNumber());
}

void Session::followSoundRecording(TickOutcome& outcome) {
    if (!soundActivated_ || closed_ || encoding_) return;
    const CaptureMode mode = wave_.Mode();
    // Paused: a take goes on after the pause, a wait goes on waiting; nothing changes.
    if (mode == CaptureMode::Recording) {
        if (!takeUnderWay_) {
            // The take began at most a tick ago, its pre-roll before that.
            takeUnderWay_ = true;
            state_.Unsaved = true;
            recordingNotSaved_ = true;
            const std::int64_t lengthMs = wave_.GetPosition();
            values_.StartTime = clock_.now().addMSecs(-lengthMs);
        }
        return;
    }
    if (mode != CaptureMode::Stopped) return;
    // Stopped by itself: the take ended on silence (faults were handled before).
    const std::int64_t lengthMs = wave_.GetPosition();
    if (lengthMs <= 0 && wave_.RecordedFrames().value_or(0) == 0) return;
    values_.StopTime = clock_.now();
    if (!takeUnderWay_) values_.StartTime = values_.StopTime.addMSecs(-lengthMs);
    takeUnderWay_ = false;
    saveTake(outcome);
}

void Session::saveTake(TickOutcome& outcome) {
    const bool split = values_.Trigger.Split;
    const int number = split ? nextTakeNumber() : 0;
    std::string target = takeFile_;
    if (split) {
        target = NumberedTakePath(takeBase(), number);
    } else if (target.empty()) {
        target = automaticSavePath(
            automaticSaveName(values_.StartTime, values_.StopTime, dates_, values_.AutoSaveFormat));
    }
    const SaveFormat format = SaveFormatOfName(target).value_or(SaveFormat::Wave);
    if (saveRecording(target, format) != CaptureOutcome::Done) {
        // The engine has shown why; the take stays in the device for Save.
        outcome.takeSaveFailed = true;
        soundActivated_ = false;
        if (closed_) return;
        Stop();
        state_.Unsaved = true;
        return;
    }
    if (closed_) return;
    recordingNotSaved_ = false;
    state_.Unsaved = false;
    ++takesSaved_;
    lastTakeNumber_ = number;
    // The file's name only: a whole path would widen the window.
    takeLines_.push_back("Take " + std::to_string(takesSaved_) +
                         " saved: " + std::filesystem::path(target).filename().string());
    if (takeLines_.size() > kTakeLinesShown) takeLines_.erase(takeLines_.begin());
    outcome.takesSaved.push_back(target);
    if (split && wave_.ArmRecording(values_.Trigger, false) == CaptureOutcome::Done) return;
    // One take (or the wait could not begin again): the session stops as by Stop.
    soundActivated_ = false;
    if (closed_) return;
    Stop();
}

bool Session::endSoundRecording(const char* when) {
    const bool wasActive = soundActivated_;
    soundActivated_ = false;
    takeUnderWay_ = false;
    if (!wasActive || wave_.RecordedFrames().value_or(1) != 0) return false;
    soundEndLine_ = std::string(when) + " while waiting for sound: nothing " +
                    (takesSaved_ > 0 ? "more " : "") + "was recorded.";
    recordingNotSaved_ = false;
    state_.Unsaved = false;
    return true;
}

std::string Session::soundText() const {
    std::string text;
    if (soundActivated_ && !takeUnderWay_)
        text += WaitingForSoundText(values_.Trigger.ThresholdDbfs) + "\r\n";
    if (takesSaved_ > static_cast<int>(takeLines_.size()))
        text += std::to_string(takesSaved_) + " takes saved; the last:\r\n";
    for (const std::string& line : takeLines_) text += line + "\r\n";
    if (!soundEndLine_.empty()) text += soundEndLine_ + "\r\n";
    return text;
}

}  // namespace tarvo
