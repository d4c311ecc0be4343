#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/mci/mciinterpreter.h"
#include "platform/mci/sequencer.h"
#include "platform/synthetic_audio.h"
#include "platform/wave_reader.h"
#include "session/sessionrig.h"

// Sound-activated recording through the session, the capture engine and the real waveaudio
// device, fed by hand: takes start the pre-roll before the first loud sample, hold the
// sound and end the silence time after it, and are saved where they belong.
namespace tarvo {
namespace {

class NoSequencer : public platform::mci::SequencerBackend {
public:
    Opened open(const std::string&) override { return {}; }
};

// 22.05 kHz 8-bit mono, the default recording format: hum below -30 dBFS and loud tones.
class Signal {
public:
    static constexpr platform::mci::PcmFormat kFormat{22050, 1, 8};
    void hum(std::size_t frames) { add(testing::sineBytes(kFormat, 0.003, frames, 50, size())); }
    void tone(std::size_t frames) { add(testing::sineBytes(kFormat, 0.3, frames, 1000, size())); }
    std::size_t size() const { return bytes.size(); }
    // The first and one past the last frame in [from, to) at or above -30 dBFS.
    std::pair<std::size_t, std::size_t> loudSpan(std::size_t from, std::size_t to) const {
        std::size_t first = to, end = from;
        for (std::size_t f = from; f < to; ++f) {
            if (std::abs(bytes[f] - 128) >= 5) {  // ceil(10^(-30/20) * 128)
                first = std::min(first, f);
                end = f + 1;
            }
        }
        return {first, end};
    }
    std::vector<std::uint8_t> range(std::size_t from, std::size_t to) const {
        return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(to)};
    }
    std::vector<std::uint8_t> bytes;

private:
    void add(const std::vector<std::uint8_t>& part) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
};

struct SoundRig {
    SoundRig() {
        values.Trigger = {.Enabled = true,
                          .ThresholdDbfs = -30,
                          .PreRollSeconds = 1,
                          .StopAfterSilenceSeconds = 1.5,
                          .Split = false};
    }
    std::string path(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }

    // Feeds frames [from, to) in 20 ms blocks with a timer tick every 200 ms, as the window
    // runs, the clock keeping time with the frames fed; false when the device's input was
    // closed before the end.
    bool play(std::size_t from, std::size_t to) {
        for (std::size_t f = from; f < to; f += 441) {
            const std::size_t end = std::min(to, f + 441);
            const bool open = audio.feed(signal.range(f, end));
            clock.set(timeOf(end));
            if (!open) {
                session.Tick();
                return false;
            }
            if ((f / 441) % 10 == 9) session.Tick();
        }
        session.Tick();
        return true;
    }
    // The clock's time when frame `frame` of the signal came in.
    static QDateTime timeOf(std::size_t frame) {
        return kStart.addMSecs(static_cast<qint64>(frame * 1000 / 22050));
    }
    static inline const QDateTime kStart{QDate(2007, 5, 1), QTime(15, 0, 0)};

    QTemporaryDir dir;
    testing::SyntheticAudio audio;
    NoSequencer sequencer;
    platform::mci::MciInterpreter mci{audio, sequencer, path("spool")};
    fakes::FakeDialogs dialogs;
    platform::StdFileSystem files;
    SharedValues values;
    SessionState state;
    CaptureEngine wave{mci, dialogs, files, values, state};
    fakes::FakeCompressedSaver saver;
    fakes::FakeSound sound;
    fakes::FakeClock clock{kStart};
    fakes::FakeSettingsStore store;
    testing::RecordingView view{values};
    DateText dates{"yyyy-M-d", "H:mm:ss"};
    Session session{wave,
                    saver,
                    values,
                    state,
                    dialogs,
                    sound,
                    clock,
                    store,
                    files,
                    view,
                    dates,
                    path("Tarvo.ini"),
                    dir.path().toStdString()};
    Signal signal;
};

std::vector<std::uint8_t> samplesOf(const std::string& path) {
    const auto wave = testing::readWaveFile(path);
    return wave ? wave->data : std::vector<std::uint8_t>{};
}

// One take: nothing is written while waiting (the panel says so), the take saved to the
// take file is exactly the pre-roll before the first loud sample, the tone and the silence
// time after its last loud sample, and the session then stops as by Stop.
TEST(SoundTakes, OneTakeIsExactAndSaved) {
    SoundRig rig;
    rig.signal.hum(3 * 22050);
    rig.signal.tone(22050);
    rig.signal.hum(3 * 22050);
    rig.session.setTakeFile(rig.path("take.wav"));
    ASSERT_EQ(rig.session.Record(), CaptureOutcome::Done);
    ASSERT_TRUE(rig.play(0, 3 * 22050));
    EXPECT_NE(rig.view.statistics.find("Waiting for sound above \u221230 dBFS\r\n"),
              std::string::npos)
        << rig.view.statistics;
    EXPECT_FALSE(std::filesystem::exists(rig.path("take.wav")));

    rig.play(3 * 22050, rig.signal.size());  // the input closes after the take
    EXPECT_EQ(rig.audio.capture(), nullptr);
    const auto [loud, loudEnd] = rig.signal.loudSpan(0, rig.signal.size());
    ASSERT_LT(loud, loudEnd);
    EXPECT_EQ(samplesOf(rig.path("take.wav")), rig.signal.range(loud - 22050, loudEnd + 33075));
    EXPECT_FALSE(rig.session.soundActivated());
    EXPECT_EQ(rig.session.takesSaved(), 1);
    EXPECT_FALSE(rig.state.Unsaved);
    EXPECT_NE(rig.view.statistics.find("Take 1 saved: take.wav\r\n"), std::string::npos)
        << rig.view.statistics;
    EXPECT_EQ(rig.view.statistics.find("Waiting for sound"), std::string::npos);
    EXPECT_TRUE(rig.view.enabled[SessionButton::Record]);
    EXPECT_TRUE(rig.dialogs.messages().empty());
}

// Split: two tones give two numbered files (an existing number is skipped), each exactly its
// own take, with nothing of the hum between them; Stop while waiting again saves nothing more.
TEST(SoundTakes, SplitGivesOneFilePerTakeUntilStop) {
    SoundRig rig;
    rig.values.Trigger.Split = true;
    rig.signal.hum(2 * 22050);
    rig.signal.tone(22050);
    rig.signal.hum(4 * 22050);
    rig.signal.tone(11025);
    rig.signal.hum(3 * 22050);
    std::ofstream(rig.path("birds-001.wav")) << "kept";
    rig.session.setTakeFile(rig.path("birds.wav"));
    ASSERT_EQ(rig.session.Record(), CaptureOutcome::Done);
    ASSERT_TRUE(rig.play(0, rig.signal.size()));

    const auto [loud1, end1] = rig.signal.loudSpan(0, 3 * 22050);
    const auto [loud2, end2] = rig.signal.loudSpan(7 * 22050, rig.signal.size());
    EXPECT_EQ(samplesOf(rig.path("birds-002.wav")), rig.signal.range(loud1 - 22050, end1 + 33075));
    EXPECT_EQ(samplesOf(rig.path("birds-003.wav")), rig.signal.range(loud2 - 22050, end2 + 33075));
    EXPECT_EQ(rig.session.takesSaved(), 2);
    EXPECT_TRUE(rig.session.soundActivated());
    // Each take was told to the view as it was written: its file, the time its pre-roll
    // began (to within a 20 ms block) and its length.
    const std::pair<std::string, std::size_t> takes[] = {{"birds-002.wav", loud1 - 22050},
                                                         {"birds-003.wav", loud2 - 22050}};
    ASSERT_EQ(rig.view.saved.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const SavedRecording& saved = rig.view.saved[i];
        const auto& [name, firstFrame] = takes[i];
        EXPECT_EQ(saved.path, rig.path(name));
        EXPECT_EQ(saved.format, SaveFormat::Wave);
        EXPECT_LE(std::abs(saved.start.msecsTo(SoundRig::timeOf(firstFrame))), 20) << name;
        EXPECT_EQ(saved.lengthMs,
                  static_cast<std::int64_t>(samplesOf(rig.path(name)).size() * 1000 / 22050))
            << name;
    }
    EXPECT_NE(rig.view.statistics.find("Waiting for sound above \u221230 dBFS"), std::string::npos);

    rig.session.Stop();
    rig.session.Tick();
    EXPECT_FALSE(std::filesystem::exists(rig.path("birds-004.wav")));
    EXPECT_NE(
        rig.view.statistics.find("Stopped while waiting for sound: nothing more was recorded."),
        std::string::npos)
        << rig.view.statistics;
    EXPECT_FALSE(rig.state.Unsaved);
    EXPECT_EQ(rig.audio.capture(), nullptr);  // the input is closed
}

// Stop before any sound: nothing recorded, nothing saved, nothing to save or ask about.
TEST(SoundTakes, StopWhileWaitingSavesNothing) {
    SoundRig rig;
    rig.signal.hum(22050);
    ASSERT_EQ(rig.session.Record(), CaptureOutcome::Done);
    ASSERT_TRUE(rig.play(0, rig.signal.size()));
    rig.session.Stop();
    rig.session.Tick();
    EXPECT_NE(rig.view.statistics.find("Stopped while waiting for sound: nothing was recorded."),
              std::string::npos)
        << rig.view.statistics;
    EXPECT_FALSE(rig.state.Unsaved);
    EXPECT_FALSE(rig.view.enabled[SessionButton::Save]);
    EXPECT_EQ(rig.session.takesSaved(), 0);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(rig.dir.path().toStdString()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 0u);
}

}  // namespace
}  // namespace tarvo
