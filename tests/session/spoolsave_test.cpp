#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <filesystem>
#include <vector>

#include "capture/captureengine.h"
#include "encode/audiotools.h"
#include "fakes/fake_dialogs.h"
#include "platform/ffmpeg/ffmpegaudiolibrary.h"
#include "platform/mci/mciinterpreter.h"
#include "platform/mci/sequencer.h"
#include "platform/stdfs/stdfilesystem.h"
#include "platform/synthetic_audio.h"
#include "platform/test_folder.h"
#include "session/encodingsaver.h"

// Saves of a recording the real waveaudio device holds, fed by hand: WAVE copied on a worker,
// compressed formats encoded straight from the spool.
namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class NoSequencer : public platform::mci::SequencerBackend {
public:
    Opened open(const std::string&) override { return {}; }
};

// Every name created in a folder while it is watched.
class CreatedNames {
public:
    explicit CreatedNames(const std::string& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~CreatedNames() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool watching() const { return fd_ >= 0; }
    Strings names() {
        Strings out;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) out.emplace_back(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return out;
    }

private:
    int fd_;
};

// A waiter that runs the event loop and notes what it was shown.
class NotingWaiter : public SaveWaiter {
public:
    void wait(SaveJob& job, const std::string& what) override {
        shown.push_back(what);
        QEventLoop loop;
        QObject::connect(&job, &SaveJob::progress, &loop,
                         [this](qint64 done, qint64) { lastDone = done; });
        QObject::connect(&job, &SaveJob::finished, &loop, &QEventLoop::quit);
        if (job.running()) loop.exec();
    }
    Strings shown;
    qint64 lastDone = -1;
};

struct Rig {
    Rig() {
        testing::app();
        values.SampleRate = 44100;
        values.ChannelCount = 2;
        values.BitsPerSample = 16;
        wave.OpenCapture();
        wave.SetCaptureFormat();
        fs::create_directory(folder / "out");
    }
    // Records `seconds` of a tone (left 440 Hz, right the same at another level: FLAC keeps
    // them exactly) and stops.
    std::vector<std::uint8_t> record(double seconds) {
        const platform::mci::PcmFormat format{44100, 2, 16};
        const auto frames = static_cast<std::size_t>(seconds * 44100);
        std::vector<std::uint8_t> bytes = testing::sineBytes(format, 0.5, frames, 440);
        wave.StartRecording();
        for (std::size_t at = 0; at < bytes.size(); at += 3528)  // 20 ms blocks
            EXPECT_TRUE(audio.feed(std::vector<std::uint8_t>(
                bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + 3528)))));
        wave.StopRecording();
        return bytes;
    }
    std::string status(const std::string& item) {
        char reply[255] = "";
        mci.mciSendString("status capture " + item, reply, sizeof reply);
        return reply;
    }

    testing::TestFolder folder;
    testing::SyntheticAudio audio;
    NoSequencer sequencer;
    platform::mci::MciInterpreter mci{audio, sequencer, folder / "cache"};
    fakes::FakeDialogs dialogs;
    platform::StdFileSystem files;
    SharedValues values;
    SessionState session;
    CaptureEngine wave{mci, dialogs, files, values, session};
};

// A FLAC save encodes the spool's samples straight into the target: no WAVE copy is ever
// created beside it, the file holds the very samples, and the recording counts as saved.
TEST(SpoolSave, CompressedSaveMakesNoWaveCopy) {
    Rig rig;
    const std::vector<std::uint8_t> recorded = rig.record(3.0);
    platform::ffmpeg::FfmpegAudioLibrary library;
    QuietEncodingProgress progress;
    EncodingSaver saver(library, progress, rig.folder.path());
    const std::string target = rig.folder / "out/take.flac";
    CreatedNames created(rig.folder / "out");
    ASSERT_TRUE(created.watching());

    const CompressedSaveResult result =
        SaveRecordingCompressed(rig.wave, saver, SaveFormat::Flac, target);

    ASSERT_EQ(result.status, CompressedSaveResult::Status::Saved) << result.reason;
    for (const std::string& name : created.names())
        EXPECT_EQ(fs::path(name).extension(), ".flac") << name << " was created beside the target";
    EXPECT_EQ(testing::probe(target).codec, "flac");
    const std::vector<std::int16_t> decoded = testing::decode(target);
    ASSERT_EQ(decoded.size() * 2, recorded.size());
    EXPECT_EQ(std::memcmp(decoded.data(), recorded.data(), recorded.size()), 0);
    EXPECT_TRUE(rig.dialogs.messages().empty());
    // Saved: a new sound-activated recording may replace it.
    EXPECT_EQ(rig.mci.mciSendString("record capture armed", nullptr, 0), 0u);
}

// A WAVE save of the real device is copied on a worker behind the waiter, which sees the
// copy's progress up to its whole length; the file holds every sample, and the recording
// counts as saved.
TEST(SpoolSave, WaveSaveRunsBehindTheWaiter) {
    Rig rig;
    const std::vector<std::uint8_t> recorded = rig.record(4.0);
    NotingWaiter waiter;
    rig.wave.setSaveWaiter(&waiter);
    const std::string target = rig.folder / "out/take.wav";

    EXPECT_EQ(rig.wave.SaveCapture(target), CaptureOutcome::Done);

    EXPECT_EQ(waiter.shown, Strings{"Saving the recording as WAVE to " + target});
    EXPECT_EQ(waiter.lastDone, static_cast<qint64>(recorded.size()));
    const std::vector<std::uint8_t> file = testing::readFile(target);
    ASSERT_EQ(file.size(), 44 + recorded.size());
    EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), recorded.begin()));
    EXPECT_EQ(rig.mci.mciSendString("record capture armed", nullptr, 0), 0u);
}

}  // namespace
}  // namespace tarvo
