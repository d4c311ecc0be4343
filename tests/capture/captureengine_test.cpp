#include "capture/captureengine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <thread>

#include "fakes/fake_dialogs.h"
#include "fakes/fake_mci.h"
#include "platform/stdfs/stdfilesystem.h"
#include "platform/test_folder.h"

namespace tarvo {
namespace {

using fakes::FakeDialogs;
using fakes::FakeMci;
using testing::readText;
using testing::writeText;
using Strings = std::vector<std::string>;

constexpr std::uint32_t kFail = platform::MCIERR_INVALID_DEVICE_NAME;

// The engine over a scripted MCI, scripted dialogs and the real file system.
struct Engine {
    FakeMci mci;
    FakeDialogs dialogs;
    platform::StdFileSystem files;
    SharedValues values;
    SessionState session;
    CaptureEngine wave{mci, dialogs, files, values, session};
};

struct Step {
    std::string command;
    std::uint32_t replyLength;
    Strings failureMessages;  // shown, in order, when this command fails
    std::string reply = {};   // the reply when it succeeds
};

struct Operation {
    std::string name;
    std::function<void(SharedValues&)> setUp;
    std::function<void(CaptureEngine&)> run;
    Strings alwaysShown;  // messages shown before any command, failure or not
    std::vector<Step> steps;
};

const std::string kMidi = "/music/song.mid";
const std::string kSaveName = "/tmp/tarvo-captureengine-no-blank.wav";

std::vector<Operation> operations() {
    auto none = [](SharedValues&) {};
    auto withMidi = [](bool immediately) {
        return [immediately](SharedValues& v) {
            v.MidiFile = kMidi;
            v.RecordImmediately = immediately;
        };
    };
    const std::string defaultFormat =
        "set capture alignment 1 bitspersample 8 samplespersec 22050 channels 1 bytespersec 22050";
    return {
        {"OpenCapture",
         none,
         [](CaptureEngine& w) { w.OpenCapture(); },
         {},
         {{"close all", 260, {"Closing all MCI operations failed!"}},
          {"open new type waveaudio alias capture", 260, {"Opening new wave failed!"}}}},
        {"SetCaptureFormat",
         none,
         [](CaptureEngine& w) { w.SetCaptureFormat(); },
         {},
         {{"seek capture to start", 260, {"Starting recording failed!"}},
          {defaultFormat, 260, {"Settings for recording not consistent"}}}},
        {"StartRecording without MIDI",
         none,
         [](CaptureEngine& w) { w.StartRecording(); },
         {},
         {{"record capture", 260, {"Recording not possible, please restart your computer..."}}}},
        {"StartRecording with MIDI on demand",
         withMidi(true),
         [](CaptureEngine& w) { w.StartRecording(); },
         {"Midi file " + kMidi + " will be recorded"},
         {{"open " + kMidi + " type sequencer alias midi", 260, {"Opening midi file failed!"}},
          {"play midi", 260, {"Playing midi file failed!"}},
          {"record capture", 260, {"Recording not possible, please restart your computer..."}}}},
        {"StartRecording with MIDI programmed",
         withMidi(false),
         [](CaptureEngine& w) { w.StartRecording(); },
         {},
         {{"open " + kMidi + " type sequencer alias midi", 260, {"Opening midi file failed!"}},
          {"play midi", 260, {"Playing midi file failed!"}},
          {"record capture", 260, {"Recording not possible, please restart your computer..."}}}},
        {"PauseCapture",
         none,
         [](CaptureEngine& w) { w.PauseCapture(); },
         {},
         {{"pause capture", 0, {}}}},
        {"StopRecording without MIDI",
         none,
         [](CaptureEngine& w) { w.StopRecording(); },
         {},
         {{"stop capture", 0, {"Stopping recording failed!"}},
          {"set capture time format ms", 0, {}},
          {"status capture diskwait", 255, {}, "0 0"}}},
        {"StopRecording with MIDI",
         withMidi(true),
         [](CaptureEngine& w) { w.StopRecording(); },
         {},
         {{"stop capture", 0, {"Stopping recording failed!"}},
          {"stop midi", 260, {"Stopping playing midi file failed!"}},
          {"set capture time format ms", 0, {}},
          {"status capture diskwait", 255, {}, "0 0"}}},
        {"SaveCapture",
         none,
         [](CaptureEngine& w) { w.SaveCapture(kSaveName); },
         {},
         {{"save capture " + kSaveName, 260, {"Saving file failed, file name was: " + kSaveName}}}},
        {"CloseCapture",
         none,
         [](CaptureEngine& w) { w.CloseCapture(); },
         {},
         {{"close capture", 0, {"Closing MCI failed!"}}}},
        {"GetPosition",
         none,
         [](CaptureEngine& w) { w.GetPosition(); },
         {},
         {{"set capture time format ms", 260, {"Setting format in milliseconds failed!"}},
          {"status capture position",
           255,
           {"Finding position failed!", "Error in position"},
           "1500"}}},
        {"PlayFromPosition",
         none,
         [](CaptureEngine& w) { w.PlayFromPosition(2750); },
         {},
         {{"set capture time format ms", 0, {"Setting format in milliseconds failed!"}},
          {"play capture from 2750",
           260,
           {"Playing from indicated position failed!", "Play from position doesn't work...."}}}},
        {"BuildStatistics",
         none,
         [](CaptureEngine& w) { w.BuildStatistics(); },
         {},
         {{"set capture time format ms", 0, {"Setting time format in milliseconds failed!"}},
          {"status capture length",
           255,
           {"Finding length recording in milliseconds failed!"},
           "12500"},
          {"set capture time format bytes", 0, {"Setting time format in bytes failed!"}},
          {"status capture length", 255, {"Finding length recording in bytes failed!"}, "275625"},
          {"status capture channels", 255, {"Finding number of channels failed!"}, "1"},
          {"status capture bitspersample", 255, {"Finding resolution failed!"}, "8"},
          {"status capture samplespersec", 255, {"Finding sample rate failed!"}, "22050"}}},
    };
}

// Each operation sends its commands in order with its reply buffer lengths; a failing command
// shows exactly its own messages (OK button, title "Tarvo") and the operation goes on.
TEST(CaptureEngineCommands, EachCommandSucceedingOrFailingInTurn) {
    for (const Operation& op : operations()) {
        Strings commands;
        std::vector<std::uint32_t> lengths;
        for (const Step& s : op.steps) {
            commands.push_back(s.command);
            lengths.push_back(s.replyLength);
        }
        // failIndex == steps.size(): nothing fails.
        for (std::size_t failIndex = 0; failIndex <= op.steps.size(); ++failIndex) {
            SCOPED_TRACE(op.name + ", failing step " + std::to_string(failIndex));
            Engine e;
            op.setUp(e.values);
            for (std::size_t i = 0; i < op.steps.size(); ++i)
                e.mci.scriptOnce(op.steps[i].command, i == failIndex ? kFail : 0,
                                 op.steps[i].reply);
            op.run(e.wave);
            EXPECT_EQ(e.mci.log, commands);
            EXPECT_EQ(e.mci.replyLengths, lengths);
            Strings shown = op.alwaysShown;
            if (failIndex < op.steps.size()) {
                const Strings& failure = op.steps[failIndex].failureMessages;
                shown.insert(shown.end(), failure.begin(), failure.end());
            }
            EXPECT_EQ(e.dialogs.messages(), shown);
            // Each failure shown is counted, so the outcome can be told without its text.
            const bool failureShown =
                failIndex < op.steps.size() && !op.steps[failIndex].failureMessages.empty();
            EXPECT_EQ(e.wave.failures(), failureShown ? 1 : 0);
            for (const auto& box : e.dialogs.messageBoxes) {
                EXPECT_EQ(box.style, platform::MB_OK);
                EXPECT_EQ(box.title, "Tarvo");
            }
        }
    }
}

// After Stop the engine asks how long the spool's disk has kept the device waiting and how
// much of the recording is in memory only: from 2 s of waiting with something unwritten it
// says so, with the folder, once per Stop; anything else (a disk that keeps up, a reply
// that is no such pair, a failed query) shows nothing and counts no failure.
TEST(CaptureEngineCommands, StopTellsOfAStalledSpoolDisk) {
    struct Case {
        std::string reply;
        std::uint32_t code;
        std::string waited;  // the seconds told; empty: no message
    };
    const auto told = [](const std::string& waited) {
        return "Recording stopped, but the disk holding it (/home/ann/.cache/tarvo) has not "
               "answered for " +
               waited +
               " s: the last 6.25 s of the recording are in memory only.\r\nSave the "
               "recording now, on another disk, before ending Tarvo. The part on the disk stays "
               "there for recovery, and Tarvo adds the rest once the disk answers.";
    };
    const std::vector<Case> cases = {
        {"4999 6250", 0, "4"},
        {"2000 6250", 0, "2"},
        {"0 0", 0, ""},
        {"1999 6250", 0, ""},                                      // still within its time
        {"60000 0", 0, ""},                                        // everything is written
        {"4999", 0, ""},                                           // no pair
        {"x 6250", 0, ""},                                         // no number
        {"4999 6250", platform::MCIERR_UNRECOGNIZED_KEYWORD, ""},  // a device without the item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply + " / " + std::to_string(c.code));
        Engine e;
        e.mci.script("status capture diskwait", c.code, c.reply);
        e.mci.script("status capture spoolfolder", 0, "/home/ann/.cache/tarvo");
        EXPECT_EQ(e.wave.StopRecording(), CaptureOutcome::Done);
        EXPECT_EQ(e.wave.failures(), 0);
        if (c.waited.empty()) {
            EXPECT_TRUE(e.dialogs.messageBoxes.empty());
            continue;
        }
        ASSERT_EQ(e.dialogs.messageBoxes.size(), 1u);
        const auto& box = e.dialogs.messageBoxes[0];
        EXPECT_EQ(box.text, told(c.waited));
        EXPECT_EQ(box.style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        EXPECT_EQ(box.title, "Tarvo");
    }
}

// The format command follows the session's rate, channels and bits.
TEST(CaptureEngineCommands, FormatCommandFromSessionValues) {
    struct Case {
        std::int32_t rate;
        std::int16_t channels, bits;
        std::string command;
    };
    const Case cases[] = {
        {22050, 1, 8,
         "set capture alignment 1 bitspersample 8 samplespersec 22050 channels 1 bytespersec "
         "22050"},
        {44100, 2, 16,
         "set capture alignment 4 bitspersample 16 samplespersec 44100 channels 2 bytespersec "
         "176400"},
        {8000, 2, 8,
         "set capture alignment 2 bitspersample 8 samplespersec 8000 channels 2 bytespersec "
         "16000"},
    };
    for (const Case& c : cases) {
        Engine e;
        e.values.SampleRate = c.rate;
        e.values.ChannelCount = c.channels;
        e.values.BitsPerSample = c.bits;
        e.wave.SetCaptureFormat();
        EXPECT_EQ(e.mci.log, (Strings{"seek capture to start", c.command}));
    }
}

// The position reply is read as a decimal integer; a failed query or a reply that is not
// a number in range gives 0.
TEST(CaptureEngineCommands, PositionFromReply) {
    struct Case {
        std::uint32_t code;
        std::string reply;
        std::int32_t positionMs;
    };
    const Case cases[] = {
        {0, "12500", 12500}, {0, "0", 0},     {0, " 42 ", 42}, {kFail, "777", 0},
        {0, "abc", 0},       {0, "12abc", 0}, {0, "", 0},      {0, "99999999999", 0},
    };
    for (const Case& c : cases) {
        Engine e;
        e.mci.script("status capture position", c.code, c.reply);
        EXPECT_EQ(e.wave.GetPosition(), c.positionMs) << c.reply;
    }
}

class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

// The statistics text: seconds, bits and rate with "." and a leading blank, kilobytes with
// the locale's separator; channel counts other than 1 and 2 add nothing; no number reads 0.
TEST(CaptureEngineStatistics, TextFromReplies) {
    struct Case {
        QLocale locale;
        std::string ms, bytes, channels, bits, rate;
        std::string text;
    };
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    const Case cases[] = {
        {c, "12500", "275625", "1", "8", "22050",
         "Length recording  12.5 s (275.625 KB)\r\nMono -  8 Bits -  22050 Hz \r\n\r\n"},
        {c, "0", "0", "1", "8", "22050",
         "Length recording  0 s (0 KB)\r\nMono -  8 Bits -  22050 Hz \r\n\r\n"},
        {c, "1000", "176400", "2", "16", "44100",
         "Length recording  1 s (176.4 KB)\r\nStereo -  16 Bits -  44100 Hz \r\n\r\n"},
        {c, "2", "1", "3", "16", "44100",
         "Length recording  0.002 s (0.001 KB)\r\n 16 Bits -  44100 Hz \r\n\r\n"},
        {c, "-1500", "4294967295", "0", "8", "8000",
         "Length recording -1.5 s (4294967.295 KB)\r\n 8 Bits -  8000 Hz \r\n\r\n"},
        {c, "abc", "", "x", "8 bits", "22050",
         "Length recording  0 s (0 KB)\r\n 0 Bits -  22050 Hz \r\n\r\n"},
        {german, "12500", "275625", "1", "8", "22050",
         "Length recording  12.5 s (275,625 KB)\r\nMono -  8 Bits -  22050 Hz \r\n\r\n"},
        {german, "3000", "66150", "1", "8", "22050",
         "Length recording  3 s (66,15 KB)\r\nMono -  8 Bits -  22050 Hz \r\n\r\n"},
    };
    for (const Case& k : cases) {
        LocaleGuard guard(k.locale);
        Engine e;
        e.mci.scriptOnce("status capture length", 0, k.ms);
        e.mci.scriptOnce("status capture length", 0, k.bytes);
        e.mci.script("status capture channels", 0, k.channels);
        e.mci.script("status capture bitspersample", 0, k.bits);
        e.mci.script("status capture samplespersec", 0, k.rate);
        e.wave.BuildStatistics();
        EXPECT_EQ(e.session.StatisticsText, k.text);
        EXPECT_TRUE(e.dialogs.messageBoxes.empty());
    }
}

// A failed status query counts as 0 and the text is still built in full.
TEST(CaptureEngineStatistics, FailedQueriesCountAsZero) {
    Engine e;
    e.mci.script("status capture length", kFail, "12500");
    e.mci.script("status capture channels", 0, "2");
    e.mci.script("status capture bitspersample", kFail, "16");
    e.mci.script("status capture samplespersec", 0, "48000");
    e.wave.BuildStatistics();
    EXPECT_EQ(e.session.StatisticsText,
              "Length recording  0 s (0 KB)\r\nStereo -  0 Bits -  48000 Hz \r\n\r\n");
    EXPECT_EQ(e.dialogs.messages(),
              (Strings{"Finding length recording in milliseconds failed!",
                       "Finding length recording in bytes failed!", "Finding resolution failed!"}));
}

// A scripted MCI that also notes what lay under the save name when the save was sent.
class SavingMci : public FakeMci {
public:
    std::uint32_t mciSendString(std::string_view command, char* reply,
                                std::uint32_t replyLength) override {
        const std::string prefix = "save capture ";
        if (command.substr(0, prefix.size()) == prefix) {
            const std::string name(command.substr(prefix.size()));
            atSave = std::filesystem::exists(name) ? std::optional(readText(name)) : std::nullopt;
        }
        return FakeMci::mciSendString(command, reply, replyLength);
    }
    std::optional<std::string> atSave;  // content under the name when saved; none: no file
};

// Saving: the command names the requested file (blanks included), an existing file is left
// for the service's atomic replace, and a failure names the requested file and keeps the old
// one. Names with blanks are recorded for Reset only after a successful save.
TEST(CaptureEngineSave, NamesExistingFilesAndFailures) {
    struct Case {
        std::string fileName;
        std::optional<std::string> existing;  // content of a file already there
        bool fails;
        bool recordedForReset;
    };
    const Case cases[] = {
        {"take.wav", std::nullopt, false, false},
        {"my take.wav", std::nullopt, false, true},
        {"take.wav", "old", false, false},
        {"my take.wav", "old", false, true},
        {"take.wav", "old", true, false},
        {"my take.wav", "old", true, false},
        {"my take.wav", std::nullopt, true, false},
        {"missing folder/my take.wav", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::string name = dir.filePath(QString::fromStdString(c.fileName)).toStdString();
        SCOPED_TRACE(name + (c.fails ? " failing" : ""));
        if (c.existing) writeText(name, *c.existing);
        SavingMci mci;
        FakeDialogs dialogs;
        platform::StdFileSystem files;
        SharedValues values;
        SessionState session;
        CaptureEngine wave(mci, dialogs, files, values, session);
        if (c.fails) mci.script("save capture " + name, kFail);

        EXPECT_EQ(wave.SaveCapture(name), c.fails ? CaptureOutcome::Failed : CaptureOutcome::Done);

        EXPECT_EQ(mci.log, Strings{"save capture " + name});
        EXPECT_EQ(mci.atSave, c.existing);
        EXPECT_EQ(dialogs.messages(),
                  c.fails ? Strings{"Saving file failed, file name was: " + name} : Strings{});
        if (c.existing)
            EXPECT_EQ(readText(name), *c.existing);
        else
            EXPECT_FALSE(std::filesystem::exists(name));
        EXPECT_EQ(session.SavedUnderShortName, c.recordedForReset);
        EXPECT_EQ(session.LongSaveName, c.recordedForReset ? name : "");
        EXPECT_EQ(session.ShortSaveName, c.recordedForReset ? name : "");
    }
}

// The alias of a path is the path itself; a new name is created only for the question and
// removed again, an existing file keeps its content, a missing folder gives no alias.
TEST(CaptureEngineFiles, ShortPathOfAndFileExists) {
    QTemporaryDir dir;
    const std::string existing = dir.filePath("old take.wav").toStdString();
    const std::string fresh = dir.filePath("new take.wav").toStdString();
    const std::string inMissing = dir.filePath("no such/new take.wav").toStdString();
    writeText(existing, "data");
    Engine e;

    EXPECT_EQ(e.wave.ShortPathOf(existing), existing);
    EXPECT_EQ(readText(existing), "data");
    EXPECT_EQ(e.wave.ShortPathOf(fresh), fresh);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(e.wave.ShortPathOf(inMissing), "");

    EXPECT_TRUE(e.wave.FileExists(existing));
    EXPECT_TRUE(e.wave.FileExists(dir.path().toStdString()));
    EXPECT_FALSE(e.wave.FileExists(fresh));
    EXPECT_FALSE(e.wave.FileExists(""));
    EXPECT_TRUE(CaptureEngine::HasBlank(existing));
    EXPECT_FALSE(CaptureEngine::HasBlank("/tmp/take.wav"));
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// A held recording whose save runs until the test lets it end: it reports progress while it
// waits, and ends early when a report is refused.
class GatedRecording : public platform::MciRecording {
public:
    std::uint32_t saveWave(const std::string& path, const Progress& progress, bool& rf64) override {
        savedTo = path;
        savingThread = std::this_thread::get_id();
        while (!open.load()) {
            if (!progress(1, 2)) return platform::MCIERR_FILE_NOT_SAVED;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        rf64 = true;
        return code;
    }
    void markSaved(bool rf64) override { marked = rf64 ? "rf64" : "wave"; }
    std::uint32_t samplesPerSec() const override { return 44100; }
    std::uint16_t channels() const override { return 2; }
    std::uint16_t bitsPerSample() const override { return 16; }
    std::uint64_t lengthBytes() const override { return 4; }
    std::size_t readAt(std::uint64_t, std::uint8_t*, std::size_t) const override { return 0; }

    std::atomic<bool> open{false};
    std::uint32_t code = 0;
    std::string savedTo;
    std::thread::id savingThread;
    std::string marked;
};

class HoldingMci : public FakeMci {
public:
    std::shared_ptr<platform::MciRecording> heldRecording(std::string_view alias) override {
        asked.emplace_back(alias);
        return recording;
    }
    std::shared_ptr<GatedRecording> recording = std::make_shared<GatedRecording>();
    Strings asked;
};

// A waiter that runs the event loop, as the progress dialog does, and does what the test says
// in its first pass (open the gate from a timer, or cancel).
class TestWaiter : public SaveWaiter {
public:
    void wait(SaveJob& job, const std::string& what) override {
        shown.push_back(what);
        if (onWait) onWait(job);
        QEventLoop loop;
        QObject::connect(&job, &SaveJob::finished, &loop, &QEventLoop::quit);
        if (job.running()) loop.exec();
    }
    std::function<void(SaveJob&)> onWait;
    Strings shown;
};

// A WAVE save of a recording the service hands out is copied on a worker: the save can end
// only because the user-interface thread goes on running its timers meanwhile. The file
// counts as saved (the RF64 notice, the device told), and a blank name is recorded for Reset.
TEST(CaptureEngineSave, WaveSaveRunsOnAWorkerWhileTheEventLoopGoesOn) {
    int argc = 1;
    char name0[] = "test";
    char* argv[] = {name0, nullptr};
    QCoreApplication app(argc, argv);
    HoldingMci mci;
    FakeDialogs dialogs;
    platform::StdFileSystem files;
    SharedValues values;
    SessionState session;
    CaptureEngine wave(mci, dialogs, files, values, session);
    TestWaiter waiter;
    wave.setSaveWaiter(&waiter);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The gate opens only after the event loop has ticked a few times during the save.
        if (++ticks == 5) mci.recording->open.store(true);
    });
    timer.start(1);
    QTemporaryDir dir;
    const std::string name = dir.filePath("my take.wav").toStdString();

    EXPECT_EQ(wave.SaveCapture(name), CaptureOutcome::Done);

    EXPECT_EQ(mci.asked, Strings{"capture"});
    EXPECT_GE(ticks, 5);
    EXPECT_NE(mci.recording->savingThread, std::this_thread::get_id());
    EXPECT_EQ(mci.recording->savedTo, name);
    EXPECT_EQ(waiter.shown, Strings{"Saving the recording as WAVE to " + name});
    EXPECT_EQ(mci.recording->marked, "rf64");
    EXPECT_EQ(dialogs.messages(), Strings{CaptureEngine::Rf64Notice(name)});
    EXPECT_TRUE(session.SavedUnderShortName);
    EXPECT_EQ(session.LongSaveName, name);
    // No "save capture" string went to the service: the worker wrote the file.
    EXPECT_TRUE(mci.log.empty());
}

// Cancel stops the copy and keeps the recording unsaved, saying so; a failing copy shows the
// save's failure. Neither marks the recording saved or records a name for Reset.
TEST(CaptureEngineSave, CancelledAndFailedWaveSaves) {
    int argc = 1;
    char name0[] = "test";
    char* argv[] = {name0, nullptr};
    QCoreApplication app(argc, argv);
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "failed");
        HoldingMci mci;
        FakeDialogs dialogs;
        platform::StdFileSystem files;
        SharedValues values;
        SessionState session;
        CaptureEngine wave(mci, dialogs, files, values, session);
        TestWaiter waiter;
        if (cancel) {
            waiter.onWait = [](SaveJob& job) { job.cancel(); };
        } else {
            mci.recording->code = platform::MCIERR_DISK_FULL;
            mci.recording->open.store(true);
        }
        wave.setSaveWaiter(&waiter);
        QTemporaryDir dir;
        const std::string name = dir.filePath("some take.wav").toStdString();

        EXPECT_EQ(wave.SaveCapture(name), CaptureOutcome::Failed);

        EXPECT_EQ(wave.failures(), 1);
        EXPECT_EQ(mci.recording->marked, "");
        EXPECT_FALSE(session.SavedUnderShortName);
        EXPECT_EQ(dialogs.messages(),
                  cancel ? Strings{"Saving file was cancelled, file name was: " + name +
                                   "\r\nNothing was written; the recording is kept."}
                         : Strings{"Saving file failed, file name was: " + name});
    }
}

}  // namespace
}  // namespace tarvo
