#include "cli/recordcommand.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "capture/captureengine.h"
#include "capture/stayawake.h"
#include "cli/consoledialogs.h"
#include "cli/consolesessionview.h"
#include "cli/inputnotes.h"
#include "cli/sourcescommand.h"
#include "mixer/sourcechoice.h"
#include "platform/dbus/logindinhibitor.h"
#include "platform/mci/mciservice.h"
#include "platform/pulse/pulsesound.h"
#include "platform/pulse/selectedsource.h"
#include "platform/qt/qtclock.h"
#include "platform/qt/qteventpump.h"
#include "platform/qt/qtsettingsstore.h"
#include "platform/stdfs/stdfilesystem.h"
#include "session/savenames.h"
#include "session/session.h"
#include "session/workingfolder.h"
#include "settings/inilocation.h"
#include "settings/settings.h"

namespace tarvo::cli {
namespace {

constexpr int kTickMs = 200;
// A source that has not delivered the requested length this long after it should have is
// given up on.
constexpr std::int64_t kStallGraceMs = 5000;

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

class RecordRun {
public:
    RecordRun(const RecordRequest& request, Console& console, const Interrupts& interrupts)
        : request_(request),
          console_(console),
          interrupts_(interrupts),
          dialogs_(console),
          store_(settingsStorePath(files_)),
          spoolFolder_(files_.cacheFolder()),
          mci_(platform::mci::makeMciService(spoolFolder_, &selected_)),
          wave_(*mci_, dialogs_, files_, values_, state_),
          view_(values_, console.statistics()),
          session_(wave_, values_, state_, dialogs_, sound_, clock_, events_, store_, files_, view_,
                   dates_, iniFilePath(files_),
                   automaticSaveFolder(files_, QDir::currentPath().toStdString(),
                                       QDir::homePath().toStdString())) {}

    int exec();

private:
    bool programmed() const { return request_.start.has_value(); }
    // A programmed recording that has not started yet.
    bool waiting() const {
        return programmed() && !state_.ProgrammedRunning && !state_.ProgrammedDone;
    }
    void tick();
    // --seconds: stops once the recording holds the length asked for (the device itself
    // stops taking samples there).
    void checkLength();
    // Stops the session and saves the recording; `status` is the exit status when the save
    // goes where it was asked to.
    void stopAndSave(int status);
    // A programmed recording has ended in the session's timer step.
    void programmedEnded(const TickOutcome& outcome);
    // Where the recording goes when `failed` cannot be written: the generated name in the
    // automatic-save folder, then in the home folder (without repeats).
    std::vector<std::string> fallbacks(const std::string& failed) const;
    // Saves to `primary`, else to the first of its fallbacks that takes the recording, and
    // finishes the run with `status` (1 when it went elsewhere or nowhere).
    void saveAndFinish(const std::string& primary, int status);
    // Saves to the first target that takes the recording; the one written, or empty.
    std::string saveToFirst(const std::vector<std::string>& targets);
    // Shows the final statistics and the file written (`asAsked`: where the command line
    // said) and ends the run. With nothing written the process ends at once, keeping the
    // recording's spool files.
    void finish(const std::string& written, bool asAsked, int status);
    void end(int status);

    const RecordRequest& request_;
    Console& console_;
    const Interrupts& interrupts_;
    ConsoleDialogs dialogs_;
    platform::StdFileSystem files_;
    platform::QtSettingsStore store_;
    platform::QtClock clock_;
    platform::QtEventPump events_;
    platform::pulse::PulseSound sound_;
    const DateText dates_;
    std::string spoolFolder_;
    platform::pulse::SelectedSource selected_;  // what --source or the options chose
    std::unique_ptr<platform::Mci> mci_;
    SharedValues values_;
    SessionState state_;
    CaptureEngine wave_;
    ConsoleSessionView view_;
    Session session_;

    InputNotes inputNotes_;
    platform::LogindInhibitor inhibitor_;
    StayAwake awake_{*mci_, inhibitor_, values_, state_};
    QEventLoop loop_;
    QTimer timer_;
    bool finished_ = false;
    std::uint32_t wantedFrames_ = 0;  // --seconds, in sample frames
    std::chrono::steady_clock::time_point recordingStarted_;
};

bool failed(const TickOutcome& outcome) {
    return outcome.capture == CaptureOutcome::Failed || outcome.stoppedByFault;
}

int RecordRun::exec() {
    if (!request_.source.empty()) {
        if (const int status = ChooseSource(request_.source, selected_, console_)) return status;
    } else {
        // The source chosen in the window's options, when the server has it.
        selected_.setName(LoadChosenSource(store_));
    }
    // The window's start-up: the capture device opened with the stored format.
    const bool startFailed = session_.StartUp() == CaptureOutcome::Failed;
    if (request_.rateHz) values_.SampleRate = *request_.rateHz;
    if (request_.channels) values_.ChannelCount = static_cast<std::int16_t>(*request_.channels);
    if (request_.bits) values_.BitsPerSample = static_cast<std::int16_t>(*request_.bits);
    values_.AutoSave = request_.autoSave;
    if (wave_.SetCaptureFormat() == CaptureOutcome::Failed || startFailed) {
        console_.note("the sound device cannot record in this format; nothing was recorded.");
        return 1;
    }
    if (programmed()) {
        // What the options dialog's programmed choice and its two times set.
        values_.StartTime = *request_.start;
        values_.StopTime = *request_.stop;
        values_.RecordImmediately = false;
    } else {
        bool started = session_.Record() == CaptureOutcome::Done;
        recordingStarted_ = std::chrono::steady_clock::now();
        if (started && request_.lengthMs) {
            // Exactly the frames asked for: seconds x rate, rounded to a whole frame.
            wantedFrames_ =
                static_cast<std::uint32_t>((*request_.lengthMs * values_.SampleRate + 500) / 1000);
            started = wave_.RecordUntil(wantedFrames_) == CaptureOutcome::Done;
        }
        if (!started) {
            console_.note("the recording could not be started; nothing was recorded.");
            wave_.CloseCapture();
            return 1;
        }
    }
    awake_.Tick();
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start(kTickMs);
    QTimer::singleShot(0, &loop_, [this] { tick(); });
    return loop_.exec();
}

void RecordRun::tick() {
    if (finished_) return;
    if (interrupts_.count() > 0) {
        if (waiting()) {
            console_.note("interrupted before the programmed start; nothing was recorded.");
            wave_.CloseCapture();
            end(1);
            return;
        }
        console_.note("interrupted; saving what was recorded.");
        stopAndSave(0);
        return;
    }
    const TickOutcome outcome = session_.Tick();
    awake_.Tick();
    if (programmed() && state_.ProgrammedDone) {
        programmedEnded(outcome);
        return;
    }
    if (const std::string notes = inputNotes_.update(wave_.InputState()); !notes.empty())
        console_.note(notes);
    if (failed(outcome)) {
        if (waiting()) {
            console_.note(
                "the sound device failed before the programmed start; nothing was "
                "recorded.");
            end(1);
            return;
        }
        console_.note("the recording failed; saving what was recorded.");
        stopAndSave(1);
        return;
    }
    if (request_.lengthMs) checkLength();
}

void RecordRun::checkLength() {
    if (finished_) return;
    const std::optional<std::uint64_t> frames = wave_.RecordedFrames();
    if (!frames) {
        console_.note("the recording failed; saving what was recorded.");
        stopAndSave(1);
        return;
    }
    if (*frames >= wantedFrames_) {
        stopAndSave(0);
        return;
    }
    const std::int64_t rate = values_.SampleRate;
    const std::int64_t positionMs = static_cast<std::int64_t>(*frames) * 1000 / rate;
    const std::int64_t wantedMs = *request_.lengthMs;
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - recordingStarted_)
                               .count();
    if (elapsedMs >= wantedMs + kStallGraceMs) {
        console_.note("the sound source delivered only " + std::to_string(positionMs) +
                      " ms of audio in " + std::to_string(elapsedMs) +
                      " ms; stopping and saving what was recorded.");
        stopAndSave(1);
        return;
    }
    // The last part is timed to the length rather than to the next tick.
    const std::int64_t remainingMs =
        (static_cast<std::int64_t>(wantedFrames_ - *frames) * 1000 + rate - 1) / rate;
    if (remainingMs < kTickMs) {
        QTimer::singleShot(static_cast<int>(remainingMs), &loop_, [this] { checkLength(); });
    }
}

void RecordRun::stopAndSave(int status) {
    if (session_.Stop() == CaptureOutcome::Failed) status = 1;
    const std::string primary = request_.output.empty()
                                    ? session_.automaticSavePath(automaticSaveName(
                                          values_.StartTime, values_.StopTime, dates_))
                                    : request_.output;
    saveAndFinish(primary, status);
}

void RecordRun::programmedEnded(const TickOutcome& outcome) {
    const int status = failed(outcome) ? 1 : 0;
    if (request_.autoSave) {
        const std::string automatic = session_.automaticSavePath(values_.WaveFileName);
        if (outcome.programmedStop == TickOutcome::ProgrammedStop::Saved) {
            finish(automatic, true, status);
        } else {
            finish(saveToFirst(fallbacks(automatic)), false, 1);
        }
        return;
    }
    saveAndFinish(request_.output, status);
}

void RecordRun::saveAndFinish(const std::string& primary, int status) {
    std::vector<std::string> targets{primary};
    for (const std::string& fallback : fallbacks(primary)) targets.push_back(fallback);
    const std::string written = saveToFirst(targets);
    finish(written, written == primary, status);
}

std::vector<std::string> RecordRun::fallbacks(const std::string& failed) const {
    const std::string name = automaticSaveName(values_.StartTime, values_.StopTime, dates_);
    std::vector<std::string> paths;
    for (const std::string& path :
         {session_.automaticSavePath(name),
          (std::filesystem::path(QDir::homePath().toStdString()) / name).string()}) {
        const bool known = absolutePath(path) == absolutePath(failed) ||
                           (!paths.empty() && absolutePath(path) == absolutePath(paths.back()));
        if (!known) paths.push_back(path);
    }
    return paths;
}

std::string RecordRun::saveToFirst(const std::vector<std::string>& targets) {
    for (const std::string& target : targets)
        if (wave_.SaveCapture(target) == CaptureOutcome::Done) return target;
    return {};
}

void RecordRun::finish(const std::string& written, bool asAsked, int status) {
    finished_ = true;
    timer_.stop();
    wave_.BuildStatistics();
    state_.StatisticsText += wave_.DropoutText();
    console_.statistics().show(TextLines(state_.StatisticsText), true);
    if (written.empty()) {
        console_.note("the recording could not be saved anywhere; its samples stay in " +
                      spoolFolder_ +
                      " (the spool folder), where Tarvo finds recordings that were not saved.");
        // Ending without tearing the MCI service down keeps the spool files.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    if (!asAsked) {
        console_.note("the recording was saved to " + absolutePath(written) + " instead.");
        status = 1;
    }
    wave_.CloseCapture();
    console_.result("Saved " + absolutePath(written));
    end(status);
}

void RecordRun::end(int status) {
    finished_ = true;
    timer_.stop();
    loop_.exit(status);
}

}  // namespace

int RunRecord(const RecordRequest& request, Console& console, const Interrupts& interrupts) {
    RecordRun run(request, console, interrupts);
    return run.exec();
}

}  // namespace tarvo::cli
