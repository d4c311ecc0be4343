#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <fstream>
#include <thread>

#include "audio_analysis.h"
#include "platform/mci.h"
#include "platform/mci/mciservice.h"
#include "platform/mci/wavefile.h"
#include "platform/pulse/pulsesound.h"
#include "test_folder.h"

using namespace tarvo::platform;
using namespace tarvo::platform::mci;
using namespace tarvo::testing;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class PulseTest : public ::testing::Test {
protected:
    std::uint32_t send(const std::string& command, std::string* reply = nullptr) {
        char buffer[255] = "";
        const std::uint32_t code = mci->mciSendString(command, buffer, sizeof buffer);
        if (reply) *reply = buffer;
        return code;
    }
    std::string status(const std::string& item) {
        std::string reply;
        EXPECT_EQ(send("status capture " + item, &reply), 0u) << item;
        return reply;
    }
    void openCapture(unsigned rate, unsigned channels, unsigned bits) {
        const unsigned align = channels * bits / 8;
        ASSERT_EQ(send("close all"), 0u);
        ASSERT_EQ(send("open new type waveaudio alias capture"), 0u);
        ASSERT_EQ(send("seek capture to start"), 0u);
        ASSERT_EQ(
            send("set capture alignment " + std::to_string(align) + " bitspersample " +
                 std::to_string(bits) + " samplespersec " + std::to_string(rate) + " channels " +
                 std::to_string(channels) + " bytespersec " + std::to_string(align * rate)),
            0u);
    }
    // Samples of the first channel of a saved file, checked against the format.
    std::vector<double> savedSamples(const std::string& file, unsigned rate, unsigned channels,
                                     unsigned bits) {
        const auto info = readWaveInfo(file);
        EXPECT_TRUE(info);
        if (!info) return {};
        EXPECT_EQ(info->format.samplesPerSec, rate);
        EXPECT_EQ(info->format.channels, channels);
        EXPECT_EQ(info->format.bitsPerSample, bits);
        const std::vector<std::uint8_t> bytes = readFile(file);
        return firstChannel(bytes.data() + info->dataOffset, info->dataBytes,
                            static_cast<int>(channels), static_cast<int>(bits));
    }

    TestFolder folder;
    std::unique_ptr<Mci> mci = makeMciService(folder / "cache");
};

struct RecordCase {
    unsigned rate, channels, bits;
};

// Two seconds of a 1 kHz input are recorded in the format set, with
// the right duration and tone.
TEST_F(PulseTest, RecordsTheDefaultSource) {
    for (const RecordCase c : {RecordCase{22050, 1, 8}, RecordCase{44100, 2, 16}}) {
        openCapture(c.rate, c.channels, c.bits);
        // The stream may begin and end anywhere inside the record and stop commands: the
        // recording lasts at least about the time between them (less 5 % a loaded machine
        // may take to start delivering) and at most the time from before the one to after
        // the other (plus one 20 ms block of the server's).
        const auto beforeRecord = Clock::now();
        ASSERT_EQ(send("record capture"), 0u);
        const auto recording = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double inner = secondsSince(recording);
        ASSERT_EQ(send("stop capture"), 0u);
        const double outer = secondsSince(beforeRecord);
        const std::string file = folder / "sine.wav";
        ASSERT_EQ(send("save capture " + file), 0u);
        const std::vector<double> samples = savedSamples(file, c.rate, c.channels, c.bits);
        const double seconds = static_cast<double>(samples.size()) / c.rate;
        EXPECT_GE(seconds, inner * 0.95) << c.rate;
        EXPECT_LE(seconds, outer + 0.02) << c.rate;
        ASSERT_EQ(send("set capture time format ms"), 0u);
        EXPECT_EQ(status("length"), std::to_string(samples.size() * 1000 / c.rate));
        EXPECT_NEAR(dominantFrequency(samples, c.rate, 4000, c.rate / 10), 1000.0, 20.0);
    }
}

// A pause leaves out the paused time and joins the two parts without silence.
TEST_F(PulseTest, PauseResumeLeavesNoGap) {
    openCapture(44100, 1, 16);
    ASSERT_EQ(send("record capture"), 0u);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_EQ(send("pause capture"), 0u);
    const double firstPart = secondsSince(start);
    const auto paused = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const double pausedTime = secondsSince(paused);
    ASSERT_EQ(send("record capture"), 0u);
    const auto resumed = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_EQ(send("stop capture"), 0u);
    const double recordedTime = firstPart + secondsSince(resumed);
    const std::string file = folder / "paused.wav";
    ASSERT_EQ(send("save capture " + file), 0u);
    const std::vector<double> samples = savedSamples(file, 44100, 1, 16);
    const double seconds = samples.size() / 44100.0;
    EXPECT_NEAR(seconds, recordedTime, recordedTime * 0.05);
    // The pause is not in it (the sleeps may last longer on a busy machine: measured).
    EXPECT_LT(seconds, recordedTime + pausedTime / 2);
    const double overall = rms(samples, 0, samples.size());
    ASSERT_GT(overall, 0.01);
    for (std::size_t at = 0; at + 441 <= samples.size(); at += 441)
        ASSERT_GT(rms(samples, at, 441), overall * 0.5) << "quiet 10 ms at sample " << at;
}

// "play capture from 0" sounds on the default sink, reports its position, and the
// device returns to stopped at the end.
TEST_F(PulseTest, PlaysTheRecordingToTheDefaultSink) {
    openCapture(22050, 1, 16);
    ASSERT_EQ(send("record capture"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(send("stop capture"), 0u);
    ASSERT_EQ(send("set capture time format ms"), 0u);
    const int lengthMs = std::stoi(status("length"));
    ASSERT_GT(lengthMs, 1300);

    MonitorRecorder monitor;
    ASSERT_EQ(send("play capture from 0"), 0u);
    const auto start = Clock::now();
    EXPECT_EQ(status("mode"), "playing");
    std::string mode = "playing";
    int lastPosition = 0;
    bool moved = false;
    while (mode == "playing" && secondsSince(start) < 15) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int position = std::stoi(status("position"));
        EXPECT_GE(position, lastPosition);
        EXPECT_LE(position, lengthMs);
        moved = moved || (position > 0 && position < lengthMs);
        lastPosition = position;
        mode = status("mode");
    }
    EXPECT_EQ(mode, "stopped");
    EXPECT_TRUE(moved);
    EXPECT_GT(secondsSince(start), 1.2);
    EXPECT_EQ(status("position"), std::to_string(lengthMs));

    // A second of what the sink played from the moment the sound began.
    const std::vector<double> heard = monitor.untilHeard(1.0);
    std::size_t loud = 0;
    while (loud + 160 < heard.size() && rms(heard, loud, 160) < 0.05) loud += 160;
    ASSERT_LT(loud + 8192, heard.size()) << "the monitor heard nothing";
    EXPECT_NEAR(dominantFrequency(heard, MonitorRecorder::kRateHz, 4000, loud + 800), 1000.0, 20.0);
}

// Writes a one-channel-per-sample tone as a WAVE file.
void writeTone(const std::string& path, unsigned rate, unsigned channels, unsigned bits,
               double frequencyHz, double seconds) {
    const PcmFormat format{rate, static_cast<std::uint16_t>(channels),
                           static_cast<std::uint16_t>(bits)};
    const std::size_t frames = static_cast<std::size_t>(rate * seconds);
    std::string data;
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2 * std::numbers::pi * frequencyHz * i / rate);
        for (unsigned ch = 0; ch < channels; ++ch) {
            if (bits == 8) {
                data.push_back(static_cast<char>(128 + static_cast<int>(v * 127)));
            } else {
                const auto s = static_cast<std::int16_t>(v * 32767);
                data.push_back(static_cast<char>(s & 0xFF));
                data.push_back(static_cast<char>((s >> 8) & 0xFF));
            }
        }
    }
    const auto header = waveHeader(format, static_cast<std::uint32_t>(data.size()));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    out << data;
}

// PulseSound plays a WAVE file asynchronously; waitFinished returns at its end, not before.
TEST(PulseSoundTest, PlaysAWaveFileAndWaitsForItsEnd) {
    TestFolder folder;
    tarvo::platform::pulse::PulseSound sound;
    const std::string tone = folder / "tone.wav";
    writeTone(tone, 11025, 2, 8, 600, 1.0);

    MonitorRecorder monitor;
    const auto start = Clock::now();
    ASSERT_TRUE(sound.play(tone));
    EXPECT_TRUE(sound.isPlaying());
    EXPECT_FALSE(sound.waitFinished(100));  // a one-second sound cannot be over yet
    EXPECT_TRUE(sound.waitFinished(10000));
    const double elapsed = secondsSince(start);
    EXPECT_GE(elapsed, 0.9);
    // Late only by what a loaded machine (or a sanitized build) adds, far below the wait.
    EXPECT_LE(elapsed, 8.0);
    EXPECT_FALSE(sound.isPlaying());

    const std::vector<double> heard = monitor.untilHeard(0.7);
    std::size_t loud = 0;
    while (loud + 160 < heard.size() && rms(heard, loud, 160) < 0.05) loud += 160;
    ASSERT_LT(loud + 8192, heard.size()) << "the monitor heard nothing";
    EXPECT_NEAR(dominantFrequency(heard, MonitorRecorder::kRateHz, 4000, loud + 800), 600.0, 12.0);
}

// Stopping ends the sound at once; bad files are refused; an empty name only stops.
TEST(PulseSoundTest, StopAndRefusals) {
    TestFolder folder;
    tarvo::platform::pulse::PulseSound sound;
    const std::string tone = folder / "long tone.wav";
    writeTone(tone, 48000, 1, 16, 440, 5.0);
    ASSERT_TRUE(sound.play(tone));
    EXPECT_TRUE(sound.isPlaying());
    sound.stop();
    EXPECT_FALSE(sound.isPlaying());
    EXPECT_TRUE(sound.waitFinished(0));
    ASSERT_TRUE(sound.play(tone));
    EXPECT_TRUE(sound.play(""));
    EXPECT_FALSE(sound.isPlaying());

    std::ofstream(folder / "text.wav") << "this is not a wave file";
    EXPECT_FALSE(sound.play(folder / "text.wav"));
    EXPECT_FALSE(sound.play(folder / "missing.wav"));
    EXPECT_FALSE(sound.isPlaying());
}

// The end of a played file reaches the thread that made the service through its event loop,
// never from inside the waits; a play that was stopped, or replaced by another, has no end.
TEST(PulseSoundTest, TheEndComesThroughTheEventLoop) {
    static int argc = 1;
    static char name[] = "pulse_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    TestFolder folder;
    tarvo::platform::pulse::PulseSound sound;
    const std::string tone = folder / "tone.wav";
    writeTone(tone, 11025, 1, 8, 600, 0.5);
    int stopped = 0, replaced = 0, ended = 0;
    ASSERT_TRUE(sound.play(tone, [&] { ++stopped; }));
    sound.stop();
    ASSERT_TRUE(sound.play(tone, [&] { ++replaced; }));
    ASSERT_TRUE(sound.play(tone, [&] { ++ended; }));
    ASSERT_TRUE(sound.waitFinished(10000));
    EXPECT_EQ(ended, 0);
    const QDeadlineTimer deadline(10000);
    while (ended == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QDeadlineTimer settle(300);
    while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(replaced, 0);
}

}  // namespace
