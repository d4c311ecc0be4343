#include "cli/recordcommand.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "capture/captureengine.h"
#include "capture/stayawake.h"
#include "cli/consolesessionview.h"
#include "cli/inputnotes.h"
#include "cli/levelline.h"
#include "cli/recorddialogs.h"
#include "cli/sourcescommand.h"
#include "mixer/sourcechoice.h"
#include "session/encodingsaver.h"
#include "session/savenames.h"
#include "session/savewithfallbacks.h"
#include "session/session.h"
#include "session/workingfolder.h"
#include "settings/inilocation.h"
#include "settings/settings.h"

namespace tarvo::cli {
namespace {

constexpr int kTickMs = 200;
constexpr int kLevelLineMs = 100;
// How long a failed start waits for the sound server before saying it cannot be reached.
constexpr auto kServerProbe = std::chrono::seconds(3);
// A source that has not delivered the requested length this long after it should have is
// given up on.
constexpr std::int64_t kStallGraceMs = 5000;

class RecordRun {
public:
    RecordRun(const RecordRequest& request, Services& services, Console& console,
              const Interrupts& interrupts)
        : request_(request),
          services_(services),
          console_(console),
          interrupts_(interrupts),
          dialogs_(console),
          files_(services.files()),
          spoolFolder_(files_.cacheFolder()),
          wave_(services.mci(), dialogs_, files_, values_, state_),
          saver_(services.savingLibrary(), saveProgress_, files_.programFolder()),
          view_(values_, console.statistics()),
          session_(wave_, saver_, values_, state_, dialogs_, services.sound(), services.clock(),
                   services.settingsStore(), files_, view_, dates_, iniFilePath(files_),
                   automaticSaveFolder(files_, QDir::currentPath().toStdString(),
                                       QDir::homePath().toStdString())),
          saves_(
              wave_, saver_, dialogs_, values_, dates_,
              [this](const std::string& name) { return session_.automaticSavePath(name); },
              QDir::homePath().toStdString()),
          awake_(services.mci(), services.sleepInhibitor(), values_, state_) {}

    int exec();

private:
    bool programmed() const { return request_.start.has_value(); }
    // A programmed recording that has not started yet.
    bool waiting() const {
        return programmed() && !state_.ProgrammedRunning && !state_.ProgrammedDone;
    }
    void tick();
    // What a tick does.
    void step();
    // Sound-activated: the run waits until a take is saved (or, with --split, until Ctrl-C).
    bool soundActivated() const { return request_.trigger.Enabled; }
    // A tick saved a take (or could not).
    void takeEnded(const TickOutcome& outcome);
    // Ctrl-C while sound-activated: a take under way is saved, a wait ends with nothing.
    void stopSoundActivated();
    // Where a take stopped by Ctrl-C goes without --split.
    std::string takeTarget() const;
    // Ends a run whose takes were all saved and told.
    void finishTakes(int status);
    // --seconds: stops once the recording holds the length asked for (the device itself
    // stops taking samples there).
    void checkLength();
    // Stops the session and saves the recording; `status` is the exit status when the save
    // goes where it was asked to.
    void stopAndSave(int status);
    // A programmed recording has ended in the session's timer step.
    void programmedEnded(const TickOutcome& outcome);
    // Saves to `primary`, else to the first of its fallbacks that takes the recording, and
    // finishes the run with `status` (1 when it went elsewhere or nowhere).
    void saveAndFinish(const std::string& primary, int status);
    // Shows the final statistics and the file written (`wanted`: where the command line
    // said) and ends the run. With nothing written the process ends at once, keeping the
    // recording's spool files.
    void finish(const std::string& written, const std::string& wanted, int status);
    void end(int status);
    // On a terminal: the input level as a line under the statistics, redrawn every
    // kLevelLineMs while the input is open.
    void startLevelLine();
    void showLevelLine();
    // Why the recording did not start, and what to do, as one line; `engine` is what the
    // capture engine said.
    std::string startFailureText(const std::string& engine);

    const RecordRequest& request_;
    Services& services_;
    Console& console_;
    const Interrupts& interrupts_;
    RecordDialogs dialogs_;
    platform::FileSystem& files_;
    const DateText dates_;
    std::string spoolFolder_;
    SharedValues values_;
    SessionState state_;
    CaptureEngine wave_;
    QuietEncodingProgress saveProgress_;
    EncodingSaver saver_;
    ConsoleSessionView view_;
    Session session_;
    SaveWithFallbacks saves_;

    InputNotes inputNotes_;
    StayAwake awake_;
    QEventLoop loop_;
    QTimer timer_;
    QTimer levelTimer_;
    bool finished_ = false;
    // A tick, or a save it started, is under way: the event loop a compressed save waits in
    // runs no second one meanwhile.
    bool inStep_ = false;
    std::uint32_t wantedFrames_ = 0;  // --seconds, in sample frames
    std::chrono::steady_clock::time_point recordingStarted_;
};

bool failed(const TickOutcome& outcome) {
    return outcome.capture == CaptureOutcome::Failed || outcome.stoppedByFault;
}

int RecordRun::exec() {
    if (!request_.source.empty()) {
        if (const int status = ChooseSource(request_.source, services_.mixer(), console_))
            return status;
    } else {
        // The source chosen in the window's options, when the server has it.
        services_.setRecordingSource(LoadChosenSource(services_.settingsStore()));
    }
    // The window's start-up: the capture device opened with the stored format. A failure is
    // told in one line of the run's own.
    dialogs_.hold();
    const bool startFailed = session_.StartUp() == CaptureOutcome::Failed;
    if (request_.rateHz) values_.SampleRate = *request_.rateHz;
    if (request_.channels) values_.ChannelCount = static_cast<std::int16_t>(*request_.channels);
    if (request_.bits) values_.BitsPerSample = static_cast<std::int16_t>(*request_.bits);
    values_.AutoSave = request_.autoSave;
    // Only the command line's trigger counts: a run without --start-on-sound records at once.
    values_.Trigger = request_.trigger;
    if (soundActivated() && !request_.output.empty())
        session_.setTakeFile(AbsolutePath(request_.output));
    if (wave_.SetCaptureFormat() == CaptureOutcome::Failed || startFailed) {
        dialogs_.drop();
        console_.note(
            "the sound device cannot record in this format; nothing was recorded. Try another "
            "--rate, --channels or --bits.");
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
        started = started && (!soundActivated() || session_.soundActivated());
        if (!started) {
            wave_.CloseCapture();
            console_.note(startFailureText(dialogs_.drop()));
            return 1;
        }
    }
    dialogs_.release();
    awake_.Tick();
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start(kTickMs);
    if (console_.statistics().terminal()) startLevelLine();
    QTimer::singleShot(0, &loop_, [this] { tick(); });
    return loop_.exec();
}

void RecordRun::startLevelLine() {
    wave_.ReadInputLevel();  // what came before belongs to no reading
    QObject::connect(&levelTimer_, &QTimer::timeout, [this] { showLevelLine(); });
    levelTimer_.start(kLevelLineMs);
}

void RecordRun::showLevelLine() {
    if (finished_) return;
    const std::optional<InputLevel> level =
        wave_.InputOpen() ? wave_.ReadInputLevel() : std::nullopt;
    view_.setLevelLine(level ? LevelLine(*level) : std::string());
}

void RecordRun::tick() {
    if (finished_ || inStep_) return;
    inStep_ = true;
    step();
    inStep_ = false;
}

void RecordRun::step() {
    if (interrupts_.count() > 0) {
        if (waiting()) {
            console_.note("interrupted before the programmed start; nothing was recorded.");
            wave_.CloseCapture();
            end(1);
            return;
        }
        if (soundActivated()) {
            stopSoundActivated();
            return;
        }
        console_.note("interrupted; saving what was recorded.");
        stopAndSave(0);
        return;
    }
    // What the engine says in a tick that fails becomes part of the run's one line.
    dialogs_.hold();
    const TickOutcome outcome = session_.Tick();
    awake_.Tick();
    if (soundActivated() && (!outcome.takesSaved.empty() || outcome.takeSaveFailed)) {
        dialogs_.release();
        // The statistics with the takes listed, then each file written on a line of its own.
        console_.statistics().show(TextLines(state_.StatisticsText), true);
        for (const std::string& take : outcome.takesSaved)
            console_.result("Saved " + AbsolutePath(take));
        takeEnded(outcome);
        return;
    }
    if (programmed() && state_.ProgrammedDone) {
        // A failed automatic save: the run tells where the recording went instead.
        if (outcome.programmedStop == TickOutcome::ProgrammedStop::SaveFailed)
            dialogs_.drop();
        else
            dialogs_.release();
        programmedEnded(outcome);
        return;
    }
    const std::string told = failed(outcome) ? dialogs_.drop() : (dialogs_.release(), "");
    const std::string because = told.empty() ? std::string() : ": " + told;
    if (const std::string notes = inputNotes_.update(wave_.InputState()); !notes.empty())
        console_.note(notes);
    if (failed(outcome)) {
        if (waiting()) {
            console_.note("the sound device failed before the programmed start" + because +
                          "; nothing was recorded.");
            end(1);
            return;
        }
        console_.note("the recording failed" + because + "; saving what was recorded.");
        stopAndSave(1);
        return;
    }
    if (request_.lengthMs && !soundActivated()) checkLength();
}

void RecordRun::takeEnded(const TickOutcome& outcome) {
    if (outcome.takeSaveFailed) {
        // The take is still in the device: saved elsewhere, or kept for recovery.
        console_.note("the take could not be saved; saving it elsewhere.");
        saveAndFinish(session_.nextTakePath(), 1);
        return;
    }
    if (session_.soundActivated()) {
        // Split: waiting again; --seconds limits the next take too.
        if (request_.lengthMs && wave_.RecordUntil(wantedFrames_) == CaptureOutcome::Failed) {
            console_.note("the sound device did not wait for the next take; stopping.");
            wave_.CloseCapture();
            end(1);
        }
        return;
    }
    finishTakes(0);
}

void RecordRun::stopSoundActivated() {
    const bool armed = wave_.Mode() == CaptureMode::Armed;
    if (!armed && session_.soundActivated()) {
        // A take under way: saved as the take it is.
        console_.note("interrupted; saving the take recorded so far.");
        const std::string target = values_.Trigger.Split ? session_.nextTakePath() : takeTarget();
        session_.Stop();
        saveAndFinish(target, 0);
        return;
    }
    session_.Stop();
    if (session_.takesSaved() == 0) {
        console_.note("interrupted while waiting for sound; nothing was recorded.");
        wave_.CloseCapture();
        end(1);
        return;
    }
    const int takes = session_.takesSaved();
    console_.note("interrupted while waiting for sound; " + std::to_string(takes) +
                  (takes == 1 ? " take was" : " takes were") + " saved.");
    finishTakes(0);
}

std::string RecordRun::takeTarget() const {
    if (!request_.output.empty()) return request_.output;
    return session_.automaticSavePath(automaticSaveName(values_.StartTime, services_.clock().now(),
                                                        dates_, values_.AutoSaveFormat));
}

void RecordRun::finishTakes(int status) {
    wave_.CloseCapture();
    end(status);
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
        QTimer::singleShot(static_cast<int>(remainingMs), &loop_, [this] {
            if (inStep_) return;
            inStep_ = true;
            checkLength();
            inStep_ = false;
        });
    }
}

void RecordRun::stopAndSave(int status) {
    if (session_.Stop() == CaptureOutcome::Failed) status = 1;
    const std::string primary =
        request_.output.empty()
            ? session_.automaticSavePath(automaticSaveName(values_.StartTime, values_.StopTime,
                                                           dates_, values_.AutoSaveFormat))
            : request_.output;
    saveAndFinish(primary, status);
}

void RecordRun::programmedEnded(const TickOutcome& outcome) {
    const int status = failed(outcome) ? 1 : 0;
    if (outcome.programmedStop == TickOutcome::ProgrammedStop::NothingRecorded) {
        if (session_.takesSaved() > 0) {
            finishTakes(status);
            return;
        }
        console_.note("the programmed stop came while waiting for sound; nothing was recorded.");
        wave_.CloseCapture();
        end(1);
        return;
    }
    if (soundActivated() && values_.Trigger.Split && !request_.autoSave) {
        saveAndFinish(session_.nextTakePath(), status);
        return;
    }
    if (request_.autoSave) {
        const std::string automatic = session_.automaticSavePath(values_.WaveFileName);
        if (outcome.programmedStop == TickOutcome::ProgrammedStop::Saved) {
            finish(automatic, automatic, status);
        } else {
            finish(saves_.saveToFirst(saves_.fallbacks(automatic)), automatic, 1);
        }
        return;
    }
    saveAndFinish(request_.output, status);
}

void RecordRun::saveAndFinish(const std::string& primary, int status) {
    finish(saves_.save(primary), primary, status);
}

std::string RecordRun::startFailureText(const std::string& engine) {
    if (!services_.mixer().waitForServer(kServerProbe)) {
        const char* server = std::getenv("PULSE_SERVER");
        return std::string("no sound server can be reached") +
               (server && *server ? std::string(" at PULSE_SERVER=") + server : std::string()) +
               ", so nothing was recorded. Start PulseAudio or PipeWire (or correct "
               "PULSE_SERVER), then try again.";
    }
    if (!files_.isWritableFolder(spoolFolder_)) {
        return "the recording cannot be written to " + spoolFolder_ +
               " (the spool folder), so nothing was recorded. Make room there or make it "
               "writable (XDG_CACHE_HOME chooses it), then try again.";
    }
    return "the sound server did not start the recording" +
           (engine.empty() ? std::string() : " (" + engine + ")") +
           "; nothing was recorded. Check the source with 'tarvo-cli sources', then try again.";
}

void RecordRun::finish(const std::string& written, const std::string& wanted, int status) {
    finished_ = true;
    timer_.stop();
    levelTimer_.stop();
    wave_.BuildStatistics();
    state_.StatisticsText += wave_.DropoutText();
    state_.StatisticsText += wave_.ClippedBlocksText();
    console_.statistics().show(TextLines(state_.StatisticsText), true);
    const std::string& failure = saves_.failure();
    const std::string because = failure.empty() ? std::string() : " (" + failure + ")";
    if (written.empty()) {
        console_.note(
            "the recording could not be saved to " + AbsolutePath(wanted) + because +
            " nor anywhere else; its samples stay in " + spoolFolder_ + " (the spool folder). " +
            (failure.empty() ? "Make room on a disk, then save them with 'tarvo-cli recover'."
                             : "Save them with 'tarvo-cli recover' (as WAVE, or once that is "
                               "solved)."));
        // The device leaves the spool behind with every sample written and synced (a save
        // that failed early never drained its buffer); ending without tearing the MCI
        // service down keeps the spool files.
        wave_.KeepRecordingForRecovery();
        wave_.CloseCapture();
        std::fflush(nullptr);
        std::_Exit(1);
    }
    if (written != wanted) {
        console_.note("the recording could not be saved to " + AbsolutePath(wanted) + because +
                      "; it was saved to " + AbsolutePath(written) + " instead.");
        status = 1;
    }
    wave_.CloseCapture();
    console_.result("Saved " + AbsolutePath(written));
    end(status);
}

void RecordRun::end(int status) {
    finished_ = true;
    timer_.stop();
    levelTimer_.stop();
    loop_.exit(status);
}

}  // namespace

int RunRecord(const RecordRequest& request, Services& services, Console& console,
              const Interrupts& interrupts) {
    RecordRun run(request, services, console, interrupts);
    return run.exec();
}

}  // namespace tarvo::cli
