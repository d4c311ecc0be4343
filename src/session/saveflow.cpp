#include "session/saveflow.h"

#include "encode/encoderwindow.h"
#include "session/encodingsaver.h"
#include "session/savenames.h"

namespace tarvo {
namespace {

constexpr const char* kTitle = "Tarvo";
constexpr const char* kUnsavedQuestion = "You are recording,Stop recording and Quit?";
constexpr const char* kUnsavedSaveFilter = "WAVE Files (*.wav)|*.wav|All Files (*.*)|*.*";
constexpr const char* kSaveButtonFilter = "Wave Files (*.WAV)|*.wav|";

}  // namespace

SaveFlow::SaveFlow(CaptureEngine& wave, CompressedSaver& saver, SharedValues& values,
                   SessionState& state, platform::Dialogs& dialogs, platform::FileSystem& files,
                   SessionView& view, const DateText& dates, std::string workingFolder,
                   const bool& closed)
    : wave_(wave),
      saver_(saver),
      values_(values),
      state_(state),
      dialogs_(dialogs),
      files_(files),
      view_(view),
      dates_(dates),
      workingFolder_(std::move(workingFolder)),
      closed_(closed) {}

std::string SaveFlow::automaticSavePath(const std::string& fileName) const {
    if (workingFolder_.empty()) return fileName;
    if (workingFolder_.back() == '/') return workingFolder_ + fileName;
    return workingFolder_ + "/" + fileName;
}

CaptureOutcome SaveFlow::save(const std::string& name, SaveFormat format) {
    // What the file will hold, asked before the save: a running recording goes on growing.
    SavedRecording saved{name, format, values_.StartTime, 0, wave_.RecordedSource()};
    const std::optional<std::uint64_t> frames = wave_.RecordedFrames();
    if (frames && values_.SampleRate > 0)
        saved.lengthMs = static_cast<std::int64_t>(*frames * 1000 /
                                                   static_cast<std::uint64_t>(values_.SampleRate));
    if (format == SaveFormat::Wave) {
        // The copy runs on a worker while the event loop goes on: the timer's ticks skip the
        // steps that would save or start anything meanwhile.
        busy_ = true;
        const CaptureOutcome outcome = wave_.SaveCapture(name);
        busy_ = false;
        if (outcome == CaptureOutcome::Done) view_.recordingSaved(saved);
        return outcome;
    }
    busy_ = true;
    // Encoded straight from the spool; through a WAVE copy beside the target only where the
    // samples cannot be had so.
    const CompressedSaveResult result = SaveRecordingCompressed(wave_, saver_, format, name);
    busy_ = false;
    if (result.saved()) {
        view_.recordingSaved(saved);
        return CaptureOutcome::Done;
    }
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

SaveFlow::DialogOutcome SaveFlow::saveThroughDialog(const char* waveFilter,
                                                    const char* defaultExt) {
    if (closed_) return DialogOutcome::Cancelled;
    auto chosen = dialogs_.saveFile(platform::fileRequest(
        WithCompressedFilters(waveFilter), defaultExt, platform::OFN_OVERWRITEPROMPT));
    // A shutdown without questions may have run while the dialog was open.
    if (!chosen || closed_) return DialogOutcome::Cancelled;
    state_.SaveName = *chosen;
    const SaveFormat format = SaveFormatOfName(state_.SaveName).value_or(SaveFormat::Wave);
    if (save(state_.SaveName, format) == CaptureOutcome::Done) {
        // Save does not stop a running recording: what comes after is not in the file.
        notSaved_ = growing_;
        return DialogOutcome::Saved;
    }
    // The user has been shown why; the recording stays unsaved so nothing discards it unasked.
    state_.Unsaved = true;
    return closed_ ? DialogOutcome::Cancelled : DialogOutcome::Failed;
}

void SaveFlow::saveButton() {
    state_.Unsaved = false;
    state_.SaveName = values_.MidiFile.empty()
                          ? recordingDefaultName(values_.StartTime, values_.StopTime, dates_)
                          : midiDefaultName(values_.MidiFile);
    saveThroughDialog(kSaveButtonFilter, "WAV");
    view_.refreshLanguageAndFont();
    if (EncoderWindow* encoder = view_.encoderWindow()) encoder->showForSave(state_.SaveName);
}

bool SaveFlow::askToSave() {
    const int answer = dialogs_.messageBox(
        kUnsavedQuestion, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION, "Confirm");
    return answer == platform::IDYES && !closed_;
}

void SaveFlow::saveUntilWrittenOrCancelled() {
    while (saveThroughDialog(kUnsavedSaveFilter, "wav") == DialogOutcome::Failed) {
    }
}

CaptureOutcome SaveFlow::saveAutomatically() {
    values_.WaveFileName =
        automaticSaveName(values_.StartTime, values_.StopTime, dates_, values_.AutoSaveFormat);
    if (save(automaticSavePath(values_.WaveFileName), values_.AutoSaveFormat) !=
        CaptureOutcome::Done)
        return CaptureOutcome::Failed;
    notSaved_ = false;
    return CaptureOutcome::Done;
}

void SaveFlow::moveShortNameSave() {
    if (!state_.SavedUnderShortName) return;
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

}  // namespace tarvo
