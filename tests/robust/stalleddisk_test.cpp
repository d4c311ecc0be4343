#include <gtest/gtest.h>

#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "capture/captureengine.h"
#include "fakes/fake_dialogs.h"
#include "frozen_disk.h"
#include "platform/mci.h"
#include "platform/mci/audioio.h"
#include "platform/mci/mciinterpreter.h"
#include "platform/mci/sequencer.h"
#include "platform/stdfs/stdfilesystem.h"
#include "platform/synthetic_audio.h"
#include "platform/test_folder.h"

using namespace tarvo::platform;
using namespace tarvo::platform::mci;
using tarvo::testing::countingBytes;
using tarvo::testing::readFile;

namespace {

class NoSequencer : public SequencerBackend {
public:
    Opened open(const std::string&) override { return {MCIERR_CANNOT_LOAD_DRIVER, nullptr}; }
};

// An input that delivers counting bytes in 20 ms blocks on an audio thread of its own, as
// fast as the sink takes them, up to the amount the test allows. Like a sound server's
// stream, destroying it waits for the callback that runs.
class PacedInput : public AudioBackend {
public:
    static constexpr std::size_t kBlock = 3528;  // 20 ms of 44.1 kHz stereo 16-bit

    class Stream : public CaptureStream {
    public:
        Stream(PacedInput& owner, CaptureSink& sink)
            : owner_(owner), sink_(sink), thread_([this] { run(); }) {}
        ~Stream() override {
            {
                std::lock_guard lock(owner_.mutex_);
                stop_ = true;
            }
            owner_.changed_.notify_all();
            thread_.join();
        }
        bool failed() const override { return false; }

    private:
        void run() {
            std::unique_lock lock(owner_.mutex_);
            for (;;) {
                owner_.changed_.wait(lock,
                                     [&] { return stop_ || owner_.delivered_ < owner_.allowed_; });
                if (stop_) return;
                const std::uint64_t at = owner_.delivered_;
                const std::size_t n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, owner_.allowed_ - at));
                lock.unlock();
                const std::vector<std::uint8_t> block = countingBytes(at, n);
                sink_.onCaptured(block.data(), block.size());
                lock.lock();
                owner_.delivered_ += n;
                owner_.changed_.notify_all();
            }
        }

        PacedInput& owner_;
        CaptureSink& sink_;
        bool stop_ = false;
        std::thread thread_;
    };

    std::unique_ptr<CaptureStream> openCapture(const mci::PcmFormat&, CaptureSink& sink) override {
        return std::make_unique<Stream>(*this, sink);
    }
    std::unique_ptr<PlaybackStream> openPlayback(const mci::PcmFormat&,
                                                 std::unique_ptr<PlaybackSource>,
                                                 std::function<void()>) override {
        return nullptr;
    }

    // Lets the input deliver up to `bytes` in all.
    void allow(std::uint64_t bytes) {
        {
            std::lock_guard lock(mutex_);
            allowed_ = bytes;
        }
        changed_.notify_all();
    }
    // Waits up to `timeout` until everything allowed was delivered.
    bool awaitDelivered(std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return delivered_ == allowed_; });
    }
    std::uint64_t delivered() {
        std::lock_guard lock(mutex_);
        return delivered_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t allowed_ = 0;
    std::uint64_t delivered_ = 0;
};

constexpr std::uint64_t kBytesPerSec = 176400;

// Runs `work` on a thread of its own; when it has not returned within a generous time the
// disk is thawed (so that it can return) and the test fails: the program waited for the disk.
template <typename Work>
auto withoutWaitingForTheDisk(tarvo::testing::FreezableDisk& disk, const char* what, Work work) {
    auto done = std::async(std::launch::async, work);
    const bool returned = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!returned) disk.thaw();
    EXPECT_TRUE(returned) << what << " waited for the stalled disk";
    return done.get();
}

std::string shortestDecimal(double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    return std::string(text, end);
}

// A disk that stops answering while a recording runs: the input waits for the spool's
// writer once the spool's buffer is full, and Stop neither waits for the disk nor hides it.
// It says how long the disk has not answered and how much of the recording is in memory
// only, and what to do. That part is saved from memory, with the MCI service's own save as
// well as through the engine, to a file on another disk, and once the disk answers again it
// is written to the spool, which is left for recovery whole.
TEST(StalledDisk, StopSaysWhatHappenedAndNothingIsLost) {
    tarvo::testing::FreezableDisk disk(64);
    if (!disk.mounted()) GTEST_SKIP() << disk.error() << " (the test needs root and loop devices)";
    tarvo::testing::TestFolder folder;  // on another disk
    PacedInput audio;
    NoSequencer sequencer;
    MciInterpreter mci{audio, sequencer, disk / "cache"};
    tarvo::fakes::FakeDialogs dialogs;
    StdFileSystem files;
    tarvo::SharedValues values;
    values.SampleRate = 44100;
    values.ChannelCount = 2;
    values.BitsPerSample = 16;
    tarvo::SessionState session;
    tarvo::CaptureEngine wave{mci, dialogs, files, values, session};
    // Whatever happens, the disk answers again before the device goes: its spool's writer
    // waits for it.
    struct ThawFirst {
        tarvo::testing::FreezableDisk& disk;
        ~ThawFirst() { disk.thaw(); }
    } thawFirst{disk};
    const auto diskWait = [&] {
        char reply[255] = "";
        mci.mciSendString("set capture time format bytes", nullptr, 0);
        EXPECT_EQ(mci.mciSendString("status capture diskwait", reply, sizeof reply), 0u);
        return std::string(reply);
    };

    wave.OpenCapture();
    wave.SetCaptureFormat();
    wave.StartRecording();
    ASSERT_EQ(wave.failures(), 0);
    audio.allow(kBytesPerSec);
    ASSERT_TRUE(audio.awaitDelivered(std::chrono::seconds(30)));

    ASSERT_TRUE(disk.freeze()) << "the file system could not be frozen";
    // 8 s more: more than the spool's 1 MiB buffer holds, so the input ends up waiting.
    audio.allow(9 * kBytesPerSec);
    std::int64_t waitedMs = 0;
    for (int i = 0; i < 600 && waitedMs < tarvo::CaptureEngine::kDiskStallMs; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string wait = diskWait();
        ASSERT_EQ(std::from_chars(wait.data(), wait.data() + wait.size(), waitedMs).ec, std::errc())
            << wait;
    }
    ASSERT_GE(waitedMs, tarvo::CaptureEngine::kDiskStallMs);
    EXPECT_LT(audio.delivered(), 9 * kBytesPerSec);  // the input waits for the writer

    const tarvo::CaptureOutcome stopped =
        withoutWaitingForTheDisk(disk, "Stop", [&] { return wave.StopRecording(); });
    EXPECT_EQ(stopped, tarvo::CaptureOutcome::Done);
    char reply[255] = "";
    ASSERT_EQ(mci.mciSendString("set capture time format bytes", nullptr, 0), 0u);
    ASSERT_EQ(mci.mciSendString("status capture length", reply, sizeof reply), 0u);
    const std::uint64_t length = std::stoull(reply);
    EXPECT_EQ(length, audio.delivered());
    ASSERT_GT(length, kBytesPerSec);
    std::string spool;
    for (const auto& entry : std::filesystem::directory_iterator(disk / "cache"))
        if (entry.path().extension() == ".pcm") spool = entry.path();
    ASSERT_FALSE(spool.empty());
    const std::uint64_t inFile = std::filesystem::file_size(spool);
    ASSERT_LT(inFile, length);
    const std::string wait = diskWait();
    EXPECT_EQ(wait.substr(wait.find(' ') + 1), std::to_string(length - inFile));

    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    const auto& box = dialogs.messageBoxes[0];
    EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);
    std::smatch told;
    ASSERT_TRUE(std::regex_match(
        box.text, told,
        std::regex("Recording stopped, but the disk holding it \\((.*)\\) has not answered for "
                   "([0-9]+) s: the last ([0-9.]+) s of the recording are in memory only\\.\r\n"
                   "Save the recording now, on another disk, before ending Tarvo\\. The part on "
                   "the disk stays there for recovery, and Tarvo adds the rest once the disk "
                   "answers\\.")))
        << box.text;
    EXPECT_EQ(told[1].str(), disk / "cache");
    EXPECT_GE(std::stoi(told[2].str()), 2);
    EXPECT_EQ(told[3].str(),
              shortestDecimal(static_cast<double>((length - inFile) * 1000 / kBytesPerSec) / 1000));

    // Saved while the disk still does not answer: every byte, the part in memory included.
    const std::vector<std::uint8_t> recorded = countingBytes(0, length);
    const auto samplesOf = [](const std::vector<std::uint8_t>& file) {
        return file.size() < 44 ? file : std::vector<std::uint8_t>(file.begin() + 44, file.end());
    };
    const std::string copy = folder / "copy.wav";
    EXPECT_EQ(
        withoutWaitingForTheDisk(disk, "The MCI save", [&] { return wave.SaveWaveCopy(copy); }),
        0u);
    EXPECT_TRUE(samplesOf(readFile(copy)) == recorded);
    const std::string take = folder / "take.wav";
    EXPECT_EQ(withoutWaitingForTheDisk(disk, "The save", [&] { return wave.SaveCapture(take); }),
              tarvo::CaptureOutcome::Done);
    EXPECT_TRUE(samplesOf(readFile(take)) == recorded);

    // Once the disk answers, the writer catches up and the spool left for recovery is whole.
    disk.thaw();
    for (int i = 0; i < 600 && diskWait() != "0 0"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(diskWait(), "0 0");
    EXPECT_EQ(wave.KeepRecordingForRecovery(), tarvo::CaptureOutcome::Done);
    EXPECT_EQ(wave.CloseCapture(), tarvo::CaptureOutcome::Done);
    EXPECT_TRUE(readFile(spool) == recorded);
    EXPECT_TRUE(std::filesystem::exists(spool.substr(0, spool.size() - 4) + ".info"));
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);  // nothing else went wrong
}

}  // namespace
