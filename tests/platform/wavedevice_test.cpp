#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/mci.h"
#include "platform/mci/mcicommand.h"
#include "platform/mci/mciinterpreter.h"
#include "platform/mci/sequencer.h"
#include "platform/mci/wavedevice.h"
#include "platform/mci/wavefile.h"
#include "platform/sound.h"
#include "synthetic_audio.h"
#include "test_folder.h"

using namespace tarvo::platform;
using namespace tarvo::platform::mci;
using tarvo::testing::countingBytes;
using tarvo::testing::le16;
using tarvo::testing::le32;
using tarvo::testing::readFile;
using tarvo::testing::sineBytes;

namespace {

// Records which files were opened and whether the sequence plays.
class FakeSequencer : public SequencerBackend {
public:
    struct Seq : Sequence {
        explicit Seq(FakeSequencer& o) : owner(o) {}
        std::uint32_t play() override {
            owner.playing = true;
            return 0;
        }
        void stop() override { owner.playing = false; }
        bool isPlaying() const override { return owner.playing; }
        FakeSequencer& owner;
    };
    Opened open(const std::string& fileName) override {
        opened.push_back(fileName);
        Opened result;
        result.error = openError;
        if (!openError) result.sequence = std::make_unique<Seq>(*this);
        return result;
    }
    std::vector<std::string> opened;
    std::uint32_t openError = 0;
    bool playing = false;
};

class WaveDeviceTest : public ::testing::Test {
protected:
    struct Answer {
        std::uint32_t code;
        std::string reply;
    };
    Answer send(const std::string& command) {
        char reply[255] = "garbage";
        const std::uint32_t code = mci.mciSendString(command, reply, sizeof reply);
        return {code, reply};
    }
    std::string status(const std::string& item) {
        const Answer a = send("status capture " + item);
        EXPECT_EQ(a.code, 0u) << item;
        return a.reply;
    }
    void openCapture(const std::string& format) {
        ASSERT_EQ(send("close all").code, 0u);
        ASSERT_EQ(send("open new type waveaudio alias capture").code, 0u);
        ASSERT_EQ(send("seek capture to start").code, 0u);
        ASSERT_EQ(send("set capture " + format).code, 0u);
    }
    std::string spoolPath() {
        return static_cast<WaveAudioDevice*>(mci.device("capture"))->spoolPath();
    }

    tarvo::testing::TestFolder folder;
    tarvo::testing::SyntheticAudio audio;
    FakeSequencer sequencer;
    MciInterpreter mci{audio, sequencer, folder / "cache"};
};

constexpr const char* k22050Mono8 =
    "alignment 1 bitspersample 8 samplespersec 22050 channels 1 bytespersec 22050";
constexpr const char* k44100Stereo16 =
    "alignment 4 bitspersample 16 samplespersec 44100 channels 2 bytespersec 176400";

struct FormatCase {
    const char* keywords;
    std::uint32_t code;
};

// The format command accepts the offered rates in both resolutions and channel counts and
// refuses inconsistent or unsupported values.
TEST_F(WaveDeviceTest, FormatValidation) {
    ASSERT_EQ(send("open new type waveaudio alias capture").code, 0u);
    for (unsigned rate :
         {6000u, 8000u, 11025u, 12000u, 16000u, 22050u, 24000u, 32000u, 44100u, 48000u}) {
        for (unsigned channels : {1u, 2u})
            for (unsigned bits : {8u, 16u}) {
                const unsigned align = channels * bits / 8;
                const std::string cmd =
                    "set capture alignment " + std::to_string(align) + " bitspersample " +
                    std::to_string(bits) + " samplespersec " + std::to_string(rate) + " channels " +
                    std::to_string(channels) + " bytespersec " + std::to_string(align * rate);
                ASSERT_EQ(send(cmd).code, 0u) << cmd;
                EXPECT_EQ(status("samplespersec"), std::to_string(rate));
                EXPECT_EQ(status("channels"), std::to_string(channels));
                EXPECT_EQ(status("bitspersample"), std::to_string(bits));
            }
    }
    const FormatCase cases[] = {
        {"alignment 2 bitspersample 8 samplespersec 22050 channels 1 bytespersec 44100",
         MCIERR_OUTOFRANGE},
        {"alignment 1 bitspersample 8 samplespersec 22050 channels 1 bytespersec 22051",
         MCIERR_OUTOFRANGE},
        {"alignment 3 bitspersample 24 samplespersec 22050 channels 1 bytespersec 66150",
         MCIERR_OUTOFRANGE},
        {"alignment 3 bitspersample 8 samplespersec 22050 channels 3 bytespersec 66150",
         MCIERR_OUTOFRANGE},
        {"alignment 0 bitspersample 8 samplespersec 22050 channels 0 bytespersec 0",
         MCIERR_OUTOFRANGE},
        {"alignment 1 bitspersample 8 samplespersec 999 channels 1 bytespersec 999",
         MCIERR_OUTOFRANGE},
        {"alignment 1 bitspersample 8 samplespersec 192001 channels 1 bytespersec 192001",
         MCIERR_OUTOFRANGE},
        {"channels 70000", MCIERR_OUTOFRANGE},
        {"alignment 1 bitspersample 8 samplespersec 1000 channels 1 bytespersec 1000", 0},
        {"alignment 4 bitspersample 16 samplespersec 192000 channels 2 bytespersec 768000", 0},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(send(std::string("set capture ") + c.keywords).code, c.code) << c.keywords;
    // A refused command leaves the last good format in place.
    EXPECT_EQ(status("samplespersec"), "192000");
}

// Aliases must be open, unique, and "close all" closes every one of them.
TEST_F(WaveDeviceTest, AliasLifecycle) {
    EXPECT_EQ(send("record capture").code, MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(send("close capture").code, MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(send("close all").code, 0u);
    EXPECT_EQ(send("open new type waveaudio alias capture").code, 0u);
    EXPECT_EQ(send("open new type waveaudio alias capture").code, MCIERR_DEVICE_OPEN);
    EXPECT_EQ(send("open new type waveaudio alias other").code, 0u);
    EXPECT_EQ(send("open new type cdaudio alias cd").code, MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(send("open new alias x").code, MCIERR_MISSING_PARAMETER);
    EXPECT_EQ(send("open /tmp/a.wav type waveaudio alias x").code, MCIERR_UNSUPPORTED_FUNCTION);
    EXPECT_EQ(send("status other mode").reply, "stopped");
    EXPECT_EQ(send("close all").code, 0u);
    EXPECT_EQ(send("status capture mode").code, MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(send("status other mode").code, MCIERR_INVALID_DEVICE_NAME);
}

// Replies are cut to the buffer, and a failed command leaves an empty reply.
TEST_F(WaveDeviceTest, ReplyBuffer) {
    openCapture(k44100Stereo16);
    char small[4] = "xyz";
    EXPECT_EQ(mci.mciSendString("status capture samplespersec", small, sizeof small), 0u);
    EXPECT_STREQ(small, "441");
    char reply[16] = "xyz";
    EXPECT_NE(mci.mciSendString("status capture nonsense", reply, sizeof reply), 0u);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(mci.mciSendString("status capture mode", nullptr, 0), 0u);
}

// Record, pause, resume, stop, play and its end move through the device's states.
TEST_F(WaveDeviceTest, StateTransitions) {
    openCapture(k22050Mono8);
    EXPECT_EQ(status("mode"), "stopped");
    EXPECT_EQ(send("pause capture").code, 0u);  // nothing to pause: no effect
    EXPECT_EQ(status("mode"), "stopped");
    EXPECT_EQ(send("record capture").code, 0u);
    EXPECT_EQ(status("mode"), "recording");
    EXPECT_EQ(send("record capture").code, 0u);
    EXPECT_EQ(audio.capturesOpened, 1);
    EXPECT_EQ(audio.captureFormat.samplesPerSec, 22050u);
    EXPECT_EQ(send("play capture from 0").code, MCIERR_UNSUPPORTED_FUNCTION);
    // The format of held samples cannot change.
    EXPECT_EQ(send("set capture alignment 2 bitspersample 16 samplespersec 22050 channels 1 "
                   "bytespersec 44100")
                  .code,
              MCIERR_UNSUPPORTED_FUNCTION);
    EXPECT_EQ(send(std::string("set capture ") + k22050Mono8).code, 0u);
    ASSERT_TRUE(audio.feed(countingBytes(0, 2205)));
    EXPECT_EQ(send("pause capture").code, 0u);
    EXPECT_EQ(status("mode"), "paused");
    ASSERT_NE(audio.capture(), nullptr);  // the input stays open while paused
    EXPECT_EQ(send("resume capture").code, 0u);
    EXPECT_EQ(status("mode"), "recording");
    EXPECT_EQ(audio.capturesOpened, 1);
    EXPECT_EQ(send("stop capture").code, 0u);
    EXPECT_EQ(status("mode"), "stopped");
    EXPECT_EQ(audio.capture(), nullptr);
    EXPECT_EQ(send("play capture from 0").code, 0u);
    EXPECT_EQ(status("mode"), "playing");
    ASSERT_NE(audio.playback(), nullptr);
    audio.playback()->pull(100000);  // past the end
    EXPECT_EQ(status("mode"), "stopped");
    EXPECT_EQ(audio.playback(), nullptr);
    EXPECT_EQ(send("play capture from 0").code, 0u);
    EXPECT_EQ(send("stop capture").code, 0u);
    EXPECT_EQ(audio.playback(), nullptr);
    EXPECT_EQ(status("mode"), "stopped");
    // Recording again appends at the end of what is held.
    EXPECT_EQ(send("record capture").code, 0u);
    ASSERT_TRUE(audio.feed(countingBytes(2205, 2205)));
    EXPECT_EQ(send("stop capture").code, 0u);
    EXPECT_EQ(status("length"), "200");
}

struct UnitCase {
    const char* format;
    const char* timeFormat;
    std::size_t bytes;
    const char* length;
};

// Length and position follow the time format: ms = bytes * 1000 / bytespersec truncated.
TEST_F(WaveDeviceTest, TimeFormatArithmetic) {
    const UnitCase cases[] = {
        {k22050Mono8, "ms", 275625, "12500"},
        {k22050Mono8, "bytes", 275625, "275625"},
        {k22050Mono8, "samples", 275625, "275625"},
        {k22050Mono8, "ms", 22049, "999"},
        {k44100Stereo16, "milliseconds", 176400 * 3 + 4, "3000"},
        {k44100Stereo16, "ms", 176400 * 3 + 176, "3000"},
        {k44100Stereo16, "ms", 176400 * 3 + 180, "3001"},
        {k44100Stereo16, "samples", 176400, "44100"},
        {"alignment 2 bitspersample 8 samplespersec 11025 channels 2 bytespersec 22050", "ms",
         22050 * 7 + 22, "7000"},
    };
    for (const UnitCase& c : cases) {
        openCapture(c.format);
        ASSERT_EQ(send(std::string("set capture time format ") + c.timeFormat).code, 0u);
        EXPECT_EQ(status("length"), "0");
        ASSERT_EQ(send("record capture").code, 0u);
        ASSERT_TRUE(audio.feed(countingBytes(0, c.bytes)));
        EXPECT_EQ(status("length"), c.length) << c.format << ' ' << c.timeFormat;
        EXPECT_EQ(status("position"), c.length);
        ASSERT_EQ(send("pause capture").code, 0u);
        EXPECT_EQ(status("position"), c.length);
        ASSERT_EQ(send("stop capture").code, 0u);
        EXPECT_EQ(status("length"), c.length);
        EXPECT_EQ(status("position"), c.length);
    }
    EXPECT_EQ(status("time format"), "milliseconds");
}

// While playing, the position is the playback position; out-of-range starts are refused.
TEST_F(WaveDeviceTest, PlaybackPositionAndRange) {
    openCapture(k22050Mono8);
    ASSERT_EQ(send("record capture").code, 0u);
    ASSERT_TRUE(audio.feed(countingBytes(0, 22050)));  // one second
    ASSERT_EQ(send("stop capture").code, 0u);
    ASSERT_EQ(send("set capture time format ms").code, 0u);
    EXPECT_EQ(send("play capture from 1001").code, MCIERR_OUTOFRANGE);
    EXPECT_EQ(send("play capture from 500 to 400").code, MCIERR_OUTOFRANGE);
    EXPECT_EQ(send("play capture from 1000").code, 0u);  // nothing left: over at once
    EXPECT_EQ(status("mode"), "stopped");
    ASSERT_EQ(send("play capture from 400 to 600").code, 0u);
    EXPECT_EQ(status("position"), "400");
    const std::vector<std::uint8_t> heard = audio.playback()->pull(2205);
    EXPECT_EQ(heard, countingBytes(8820, 2205));
    EXPECT_EQ(status("position"), "500");
    EXPECT_EQ(audio.playback()->pull(10000).size(), 2205u);  // stops at "to"
    EXPECT_EQ(status("mode"), "stopped");
    EXPECT_EQ(status("position"), "1000");
    // In bytes, a start inside a frame is moved back to the frame's start.
    openCapture(k44100Stereo16);
    ASSERT_EQ(send("record capture").code, 0u);
    ASSERT_TRUE(audio.feed(countingBytes(0, 4000)));
    ASSERT_EQ(send("stop capture").code, 0u);
    ASSERT_EQ(send("set capture time format bytes").code, 0u);
    ASSERT_EQ(send("play capture from 1003").code, 0u);
    EXPECT_EQ(audio.playback()->pull(4), countingBytes(1000, 4));
    EXPECT_EQ(audio.playbackFormat, audio.captureFormat);
}

// Pause and resume keep every byte exactly once and nothing delivered while paused.
TEST_F(WaveDeviceTest, PauseResumeContinuity) {
    openCapture(k44100Stereo16);
    ASSERT_EQ(send("record capture").code, 0u);
    ASSERT_TRUE(audio.feed(countingBytes(0, 40000)));
    ASSERT_EQ(send("pause capture").code, 0u);
    ASSERT_TRUE(audio.feed(countingBytes(0, 4000)));  // watched, not recorded
    ASSERT_EQ(send("record capture").code, 0u);
    ASSERT_TRUE(audio.feed(countingBytes(40000, 40000)));
    ASSERT_EQ(send("pause capture").code, 0u);
    ASSERT_EQ(send("record capture").code, 0u);
    ASSERT_TRUE(audio.feed(countingBytes(80000, 400)));
    ASSERT_EQ(send("stop capture").code, 0u);
    ASSERT_EQ(send("set capture time format bytes").code, 0u);
    EXPECT_EQ(status("length"), "80400");
    const std::string file = folder / "take.wav";
    ASSERT_EQ(send("save capture " + file).code, 0u);
    const std::vector<std::uint8_t> bytes = readFile(file);
    ASSERT_EQ(bytes.size(), 44u + 80400u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 44, bytes.end()), countingBytes(0, 80400));
}

struct LayoutCase {
    const char* format;
    std::uint16_t channels, bits, align;
    std::uint32_t rate, bytesPerSec;
    std::size_t dataBytes;
};

// A saved file is a canonical PCM WAVE with correct sizes (and a pad byte after odd data),
// holding the recorded bytes unchanged.
TEST_F(WaveDeviceTest, SaveFileLayout) {
    const LayoutCase cases[] = {
        {k22050Mono8, 1, 8, 1, 22050, 22050, 22051},
        {k44100Stereo16, 2, 16, 4, 44100, 176400, 176400},
        {"alignment 2 bitspersample 16 samplespersec 8000 channels 1 bytespersec 16000", 1, 16, 2,
         8000, 16000, 0},
    };
    for (const LayoutCase& c : cases) {
        openCapture(c.format);
        if (c.dataBytes) {
            ASSERT_EQ(send("record capture").code, 0u);
            ASSERT_TRUE(audio.feed(countingBytes(7, c.dataBytes)));
            ASSERT_EQ(send("stop capture").code, 0u);
        }
        const std::string file = folder / "layout.wav";
        ASSERT_EQ(send("save capture " + file).code, 0u);
        const std::vector<std::uint8_t> b = readFile(file);
        const std::size_t pad = c.dataBytes & 1;
        ASSERT_EQ(b.size(), 44 + c.dataBytes + pad);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(le32(b, 4), 36 + c.dataBytes + pad);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le32(b, 16), 16u);
        EXPECT_EQ(le16(b, 20), 1u);
        EXPECT_EQ(le16(b, 22), c.channels);
        EXPECT_EQ(le32(b, 24), c.rate);
        EXPECT_EQ(le32(b, 28), c.bytesPerSec);
        EXPECT_EQ(le16(b, 32), c.align);
        EXPECT_EQ(le16(b, 34), c.bits);
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        EXPECT_EQ(le32(b, 40), c.dataBytes);
        EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 44, b.begin() + 44 + c.dataBytes),
                  countingBytes(7, c.dataBytes));
        // The file reads back as the format it was written in.
        const auto info = readWaveInfo(file);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->format.samplesPerSec, c.rate);
        EXPECT_EQ(info->dataBytes, c.dataBytes);
    }
}

// A recording over the plain WAVE limit (lowered here) is saved as RF64 and the save's
// reply and "status filetype" say so; one at the limit stays WAVE and replies nothing.
TEST(WaveDeviceRf64, SaveRepliesRf64PastTheLimit) {
    tarvo::testing::TestFolder folder;
    for (const std::uint64_t limit : {1000u, 999u}) {
        SCOPED_TRACE(limit);
        tarvo::testing::SyntheticAudio audio;
        WaveAudioDevice device(audio, folder / "cache", limit);
        const auto run = [&](const std::string& text) {
            std::string reply;
            const ParsedCommand parsed = parseMciCommand(text);
            EXPECT_EQ(parsed.error, 0u) << text;
            EXPECT_EQ(device.execute(parsed.command, reply), 0u) << text;
            return reply;
        };
        run(std::string("set capture ") + k22050Mono8);
        run("record capture");
        ASSERT_TRUE(audio.feed(countingBytes(3, 1000)));
        run("stop capture");
        const std::string file = folder / "long.wav";
        const bool rf64 = limit < 1000;
        EXPECT_EQ(run("save capture " + file), rf64 ? "rf64" : "");
        EXPECT_EQ(run("status capture filetype"), rf64 ? "rf64" : "wave");
        const std::vector<std::uint8_t> b = readFile(file);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), rf64 ? "RF64" : "RIFF");
        const auto info = readWaveInfo(file);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->dataBytes, 1000u);
        EXPECT_EQ(std::vector<std::uint8_t>(
                      b.begin() + static_cast<std::ptrdiff_t>(info->dataOffset), b.end()),
                  countingBytes(3, 1000));
    }
}

// Saving while recording writes what was recorded so far and the recording goes on.
TEST_F(WaveDeviceTest, SaveWhileRecording) {
    openCapture(k22050Mono8);
    ASSERT_EQ(send("record capture").code, 0u);
    ASSERT_TRUE(audio.feed(countingBytes(0, 3000)));
    ASSERT_EQ(send("save capture " + (folder / "part.wav")).code, 0u);
    EXPECT_EQ(status("mode"), "recording");
    ASSERT_TRUE(audio.feed(countingBytes(3000, 1000)));
    ASSERT_EQ(send("pause capture").code, 0u);
    ASSERT_EQ(send("save capture " + (folder / "paused.wav")).code, 0u);
    EXPECT_EQ(status("mode"), "paused");
    EXPECT_EQ(readFile(folder / "part.wav").size(), 44u + 3000u);
    const auto paused = readFile(folder / "paused.wav");
    ASSERT_EQ(paused.size(), 44u + 4000u);
    EXPECT_EQ(std::vector<std::uint8_t>(paused.begin() + 44, paused.end()), countingBytes(0, 4000));
}

// A held recording is the recording as it was when asked: it is saved whole on another
// thread while the device records on, reports its progress up to the whole length, and a
// refused report stops it with the target as it was and no file left behind. Marked saved, it
// lets "record armed" start a new recording as "save" does.
TEST_F(WaveDeviceTest, HeldRecordingSavesOnAnotherThread) {
    openCapture(k22050Mono8);
    ASSERT_EQ(send("set capture trigger -30 preroll 0").code, 0u);
    ASSERT_EQ(send("record capture").code, 0u);
    const std::vector<std::uint8_t> data = countingBytes(0, 3'000'000);
    ASSERT_TRUE(audio.feed(data));
    const std::shared_ptr<MciRecording> held = mci.heldRecording("CAPTURE");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->lengthBytes(), data.size());
    EXPECT_EQ(mci.heldRecording("nothing"), nullptr);
    ASSERT_TRUE(audio.feed(countingBytes(3'000'000, 5000)));  // after the snapshot

    const std::string kept = folder / "kept.wav";
    {
        std::ofstream old(kept);
        old << "old contents";
    }
    std::uint64_t stoppedAt = 0;
    bool rf64 = true;
    std::uint32_t code = 0;
    std::thread([&] {
        code = held->saveWave(
            kept,
            [&](std::uint64_t done, std::uint64_t total) {
                EXPECT_EQ(total, data.size());
                stoppedAt = done;
                return done == 0;  // stops at the second report
            },
            rf64);
    }).join();
    EXPECT_EQ(code, MCIERR_FILE_NOT_SAVED);
    EXPECT_GT(stoppedAt, 0u);
    EXPECT_EQ(readFile(kept), std::vector<std::uint8_t>(
                                  {'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              2);  // kept.wav and the spool folder

    std::vector<std::uint64_t> reports;
    std::thread([&] {
        code = held->saveWave(
            kept,
            [&](std::uint64_t done, std::uint64_t) {
                reports.push_back(done);
                return true;
            },
            rf64);
    }).join();
    ASSERT_EQ(code, 0u);
    EXPECT_FALSE(rf64);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), data.size());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    const auto file = readFile(kept);
    ASSERT_EQ(file.size(), 44u + data.size());
    EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), data.begin()));
    EXPECT_EQ(status("mode"), "recording");

    // Unsaved (the device holds more than was saved) until marked for what it holds.
    ASSERT_EQ(send("stop capture").code, 0u);
    held->markSaved(false);
    EXPECT_EQ(send("record capture armed").code, MCIERR_UNSUPPORTED_FUNCTION);
    mci.heldRecording("capture")->markSaved(false);
    EXPECT_EQ(send("record capture armed").code, 0u);
    EXPECT_EQ(status("filetype"), "wave");
}

// A save into a missing folder fails without leaving any file, and the recording can
// still be saved elsewhere afterwards; an existing file is replaced; names keep blanks.
TEST_F(WaveDeviceTest, SaveFailuresKeepTheRecording) {
    openCapture(k22050Mono8);
    ASSERT_EQ(send("record capture").code, 0u);
    ASSERT_TRUE(audio.feed(countingBytes(0, 5000)));
    ASSERT_EQ(send("stop capture").code, 0u);
    EXPECT_EQ(send("save capture " + (folder / "missing/take.wav")).code, MCIERR_FILE_NOT_SAVED);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    std::filesystem::create_directory(folder / "a folder");
    EXPECT_EQ(send("save capture " + (folder / "a folder")).code, MCIERR_FILE_NOT_SAVED);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a folder"));
    {
        std::ofstream old(folder / "a folder/my take 1.wav");
        old << "old contents";
    }
    ASSERT_EQ(send("save capture " + (folder / "a folder/my take 1.wav")).code, 0u);
    ASSERT_EQ(send("save capture \"" + (folder / "a folder/my take 2.wav") + "\"").code, 0u);
    for (const char* name : {"a folder/my take 1.wav", "a folder/my take 2.wav"}) {
        const auto b = readFile(folder / name);
        ASSERT_EQ(b.size(), 44u + 5000u) << name;
        EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 44, b.end()), countingBytes(0, 5000));
    }
    // Only the two saved files: no temporary file is left behind.
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder / "a folder")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

// The spool and its sidecar exist while a recording does and go with "close" and
// "close all"; the sidecar names the owner and the format.
TEST_F(WaveDeviceTest, SpoolFilesLifecycle) {
    openCapture(k44100Stereo16);
    EXPECT_EQ(spoolPath(), "");
    ASSERT_EQ(send("record capture").code, 0u);
    const std::string spool = spoolPath();
    ASSERT_FALSE(spool.empty());
    EXPECT_EQ(std::filesystem::path(spool).parent_path(), folder / "cache");
    const std::string prefix = "spool-" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(std::filesystem::path(spool).filename().string().rfind(prefix, 0), 0u);
    const std::string info = spool.substr(0, spool.size() - 4) + ".info";
    const std::vector<std::uint8_t> text = readFile(info);
    const std::string sidecar(text.begin(), text.end());
    EXPECT_NE(sidecar.find("pid=" + std::to_string(::getpid()) + "\n"), std::string::npos);
    EXPECT_NE(sidecar.find("samplespersec=44100\nchannels=2\nbitspersample=16\nstarted=20"),
              std::string::npos);
    ASSERT_TRUE(audio.feed(countingBytes(0, 4000)));
    ASSERT_EQ(send("close capture").code, 0u);
    EXPECT_FALSE(std::filesystem::exists(spool));
    EXPECT_FALSE(std::filesystem::exists(info));

    openCapture(k44100Stereo16);
    ASSERT_EQ(send("record capture").code, 0u);
    const std::string second = spoolPath();
    ASSERT_TRUE(std::filesystem::exists(second));
    ASSERT_EQ(send("close all").code, 0u);
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "cache"));
}

// Without a sound server recording and playing fail with a code, and the device stays usable.
TEST_F(WaveDeviceTest, BackendRefusal) {
    openCapture(k22050Mono8);
    audio.refuse = true;
    EXPECT_EQ(send("record capture").code, MCIERR_CANNOT_LOAD_DRIVER);
    EXPECT_EQ(status("mode"), "stopped");
    audio.refuse = false;
    ASSERT_EQ(send("record capture").code, 0u);
    ASSERT_TRUE(audio.feed(countingBytes(0, 100)));
    audio.capture()->failed_ = true;  // the server went away while recording
    EXPECT_EQ(status("mode"), "paused");
    EXPECT_EQ(send("stop capture").code, MCIERR_HARDWARE);
    EXPECT_EQ(send("stop capture").code, 0u);
    audio.refuse = true;
    EXPECT_EQ(send("play capture from 0").code, MCIERR_CANNOT_LOAD_DRIVER);
    EXPECT_EQ(status("mode"), "stopped");
    EXPECT_EQ(send("save capture " + (folder / "kept.wav")).code, 0u);
    EXPECT_EQ(readFile(folder / "kept.wav").size(), 144u);
}

// The parts of a "status capture level" reply.
struct LevelReply {
    double peakDbfs = 0, rmsDbfs = 0;
    std::uint64_t clippedSamples = 0, clippedBlocks = 0;
};

LevelReply parseLevel(const std::string& reply) {
    LevelReply level;
    std::istringstream in(reply);
    in >> level.peakDbfs >> level.rmsDbfs >> level.clippedSamples >> level.clippedBlocks;
    EXPECT_TRUE(in && in.eof()) << reply;
    return level;
}

// The level reply gives a sine's peak and RMS in dBFS within 0.5 dB (RMS as the plain root
// mean square, 3 dB under the peak), each period starting afresh; clipped samples show in
// the level while paused too, but only recorded ones count as clipped blocks.
TEST_F(WaveDeviceTest, LevelReplyMeasuresTheInput) {
    const PcmFormat format{44100, 2, 16};
    openCapture(k44100Stereo16);
    EXPECT_EQ(status("level"), "-120.0 -120.0 0 0");  // nothing open, nothing measured
    ASSERT_EQ(send("record capture").code, 0u);
    ASSERT_TRUE(audio.feed(sineBytes(format, 0.1, 22050)));  // -20 dBFS
    LevelReply level = parseLevel(status("level"));
    EXPECT_NEAR(level.peakDbfs, -20.0, 0.5);
    EXPECT_NEAR(level.rmsDbfs, -23.0, 0.5);
    EXPECT_EQ(level.clippedSamples, 0u);

    ASSERT_TRUE(audio.feed(sineBytes(format, 1.0, 22050)));  // full scale: its peaks clip
    ASSERT_TRUE(audio.feed(sineBytes(format, 1.0, 22050)));
    level = parseLevel(status("level"));
    EXPECT_NEAR(level.peakDbfs, 0.0, 0.5);
    EXPECT_NEAR(level.rmsDbfs, -3.0, 0.5);
    EXPECT_GT(level.clippedSamples, 0u);
    EXPECT_EQ(level.clippedBlocks, 2u);

    ASSERT_EQ(send("pause capture").code, 0u);
    ASSERT_TRUE(audio.feed(sineBytes(format, 1.0, 4410)));
    level = parseLevel(status("level"));
    EXPECT_NEAR(level.peakDbfs, 0.0, 0.5);  // the paused input is still watched
    EXPECT_GT(level.clippedSamples, 0u);
    EXPECT_EQ(level.clippedBlocks, 2u);
    EXPECT_EQ(status("clippedblocks"), "2");
    EXPECT_EQ(status("level"), "-120.0 -120.0 0 2");
}

// Bytes of 22.05 kHz 16-bit mono: the silence, tones and noise an armed device is fed.
class ArmedSignal {
public:
    static constexpr PcmFormat kFormat{22050, 1, 16};
    // A -10 dBFS 1 kHz tone of `frames`, or a -50 dBFS hum (below a -30 dBFS threshold).
    void tone(std::size_t frames) { add(sineBytes(kFormat, 0.316, frames)); }
    void hum(std::size_t frames) { add(sineBytes(kFormat, 0.00316, frames, 50.0)); }
    void add(const std::vector<std::uint8_t>& part) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    std::size_t frames() const { return bytes.size() / 2; }
    // The first and one past the last frame at or above -30 dBFS in [from, to).
    std::pair<std::size_t, std::size_t> loudSpan(std::size_t from, std::size_t to) const {
        std::size_t first = to, end = 0;
        for (std::size_t f = from; f < to; ++f) {
            const int sample = static_cast<std::int16_t>(bytes[2 * f] | (bytes[2 * f + 1] << 8));
            if (std::abs(sample) >= 1037) {  // ceil(10^(-30/20) * 32768)
                first = std::min(first, f);
                end = f + 1;
            }
        }
        return {first, end};
    }
    std::vector<std::uint8_t> range(std::size_t firstFrame, std::size_t endFrame) const {
        return {bytes.begin() + static_cast<std::ptrdiff_t>(2 * firstFrame),
                bytes.begin() + static_cast<std::ptrdiff_t>(2 * endFrame)};
    }
    std::vector<std::uint8_t> bytes;
};

constexpr const char* k22050Mono16 =
    "alignment 2 bitspersample 16 samplespersec 22050 channels 1 bytespersec 44100";

// Feeds frames [from, to) of the signal in 20 ms blocks; false when the device refused.
bool feedBlocks(tarvo::testing::SyntheticAudio& audio, const ArmedSignal& signal, std::size_t from,
                std::size_t to) {
    for (std::size_t f = from; f < to; f += 441)
        if (!audio.feed(signal.range(f, std::min(to, f + 441)))) return false;
    return true;
}

// Armed: nothing is written while waiting; the recording holds exactly the pre-roll before
// the first loud frame, the whole tone, and the silence time after its last loud frame, and
// ends by itself with the input still watched. A new wait needs the recording saved first
// and starts the next recording afresh, its pre-roll taken from input that came meanwhile.
TEST_F(WaveDeviceTest, ArmedRecordingIsExactAndEndsOnSilence) {
    ArmedSignal signal;
    signal.hum(3 * 22050);
    signal.tone(22050);
    signal.hum(4 * 22050);
    signal.tone(11025);
    signal.hum(3 * 22050);
    openCapture(k22050Mono16);
    ASSERT_EQ(send("set capture trigger -30 preroll 1000 silence 1500").code, 0u);
    ASSERT_EQ(send("record capture armed").code, 0u);
    EXPECT_EQ(status("mode"), "armed");
    ASSERT_TRUE(feedBlocks(audio, signal, 0, 3 * 22050));
    EXPECT_EQ(status("mode"), "armed");
    EXPECT_EQ(status("length"), "0");
    EXPECT_TRUE(spoolPath().empty());  // nothing written while waiting
    // The spool for the recording to come is made when arming, and holds nothing yet.
    std::size_t spoolFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "cache")) {
        if (entry.path().extension() != ".pcm") continue;
        ++spoolFiles;
        EXPECT_EQ(std::filesystem::file_size(entry.path()), 0u);
    }
    EXPECT_EQ(spoolFiles, 1u);

    const auto [loud, loudEnd] = signal.loudSpan(0, 4 * 22050);
    ASSERT_TRUE(feedBlocks(audio, signal, 3 * 22050, 8 * 22050));
    EXPECT_EQ(status("mode"), "stopped");
    EXPECT_NE(audio.capture(), nullptr);  // still watched, for the next wait
    ASSERT_EQ(send("set capture time format samples").code, 0u);
    const std::size_t end = loudEnd + 33075;  // 1.5 s after the last loud frame
    EXPECT_EQ(status("length"), std::to_string(end - (loud - 22050)));
    EXPECT_EQ(send("record capture armed").code, MCIERR_UNSUPPORTED_FUNCTION);  // not saved
    const std::string first = folder / "first.wav";
    ASSERT_EQ(send("save capture " + first).code, 0u);
    std::vector<std::uint8_t> file = readFile(first);
    ASSERT_EQ(file.size(), 44u + 2 * (end - (loud - 22050)));
    EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), signal.range(loud - 22050, end).begin()));

    ASSERT_EQ(send("record capture armed").code, 0u);
    EXPECT_EQ(status("length"), "0");
    const auto [loud2, loudEnd2] = signal.loudSpan(8 * 22050, 9 * 22050);
    ASSERT_TRUE(feedBlocks(audio, signal, 8 * 22050, signal.frames()));
    EXPECT_EQ(status("mode"), "stopped");
    const std::string second = folder / "second.wav";
    ASSERT_EQ(send("save capture " + second).code, 0u);
    file = readFile(second);
    ASSERT_EQ(file.size(), 44u + 2 * (loudEnd2 + 33075 - (loud2 - 22050)));
    EXPECT_TRUE(std::equal(file.begin() + 44, file.end(),
                           signal.range(loud2 - 22050, loudEnd2 + 33075).begin()));
}

// A 30 s pre-roll at 48 kHz stereo (5.8 MB, more than a spool's default buffer) is taken
// into the spool made when arming, whole: the recording starts with every sample of it.
TEST_F(WaveDeviceTest, LongPrerollGoesIntoTheSpoolMadeWhenArming) {
    const PcmFormat format{48000, 2, 16};
    openCapture("alignment 4 bitspersample 16 samplespersec 48000 channels 2 bytespersec 192000");
    ASSERT_EQ(send("set capture trigger -30 preroll 30000").code, 0u);
    ASSERT_EQ(send("record capture armed").code, 0u);
    std::string prepared;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "cache"))
        if (entry.path().extension() == ".pcm") prepared = entry.path();
    ASSERT_FALSE(prepared.empty());
    // 32 s of hum (-50 dBFS), then a tone: frames and bytes as the input gives them.
    std::vector<std::uint8_t> signal = sineBytes(format, 0.00316, 32 * 48000, 50.0);
    const std::vector<std::uint8_t> tone = sineBytes(format, 0.316, 48000);
    signal.insert(signal.end(), tone.begin(), tone.end());
    std::size_t loud = 0;  // the first frame at or above -30 dBFS in either channel
    for (std::size_t f = 32 * 48000; f < signal.size() / 4 && loud == 0; ++f)
        for (int c = 0; c < 2; ++c) {
            const std::size_t i = 4 * f + 2 * static_cast<std::size_t>(c);
            const int sample = static_cast<std::int16_t>(signal[i] | (signal[i + 1] << 8));
            if (std::abs(sample) >= 1037) loud = f;
        }
    ASSERT_GT(loud, 32u * 48000u);
    for (std::size_t at = 0; at < signal.size(); at += 3840)  // 20 ms blocks
        ASSERT_TRUE(audio.feed(std::vector<std::uint8_t>(
            signal.begin() + static_cast<std::ptrdiff_t>(at),
            signal.begin() + static_cast<std::ptrdiff_t>(std::min(signal.size(), at + 3840)))));
    EXPECT_EQ(status("mode"), "recording");
    EXPECT_EQ(spoolPath(), prepared);
    ASSERT_EQ(send("stop capture").code, 0u);
    const std::string saved = folder / "take.wav";
    ASSERT_EQ(send("save capture " + saved).code, 0u);
    const std::vector<std::uint8_t> file = readFile(saved);
    const std::size_t first = 4 * (loud - 30 * 48000);
    ASSERT_EQ(file.size(), 44 + signal.size() - first);
    EXPECT_TRUE(std::equal(file.begin() + 44, file.end(),
                           signal.begin() + static_cast<std::ptrdiff_t>(first)));
}

// The pre-roll is what came since the input opened when that is shorter; a pause stops
// the wait (a loud block then starts nothing) and "record" resumes it; "stop" while armed
// leaves nothing recorded and no spool.
TEST_F(WaveDeviceTest, ArmedWaitPausesStopsAndShortPreroll) {
    ArmedSignal signal;
    signal.hum(4410);
    signal.tone(4410);
    openCapture(k22050Mono16);
    ASSERT_EQ(send("set capture trigger -30 preroll 2000").code, 0u);
    ASSERT_EQ(send("record capture armed").code, 0u);
    ASSERT_EQ(send("pause capture").code, 0u);
    ASSERT_TRUE(audio.feed(signal.range(4410, 8820)));  // loud, but paused
    EXPECT_EQ(status("mode"), "paused");
    EXPECT_EQ(status("length"), "0");
    ASSERT_EQ(send("record capture").code, 0u);
    EXPECT_EQ(status("mode"), "armed");
    ASSERT_TRUE(audio.feed(signal.range(0, 8820)));
    EXPECT_EQ(status("mode"), "recording");
    ASSERT_EQ(send("set capture time format samples").code, 0u);
    // The ring held the paused tone and the hum: 2 s wanted, all of it there is taken.
    EXPECT_EQ(status("length"), std::to_string(4410 + 8820));
    ASSERT_EQ(send("stop capture").code, 0u);

    openCapture(k22050Mono16);
    ASSERT_EQ(send("record capture armed").code, 0u);
    ASSERT_TRUE(audio.feed(signal.range(0, 4410)));
    ASSERT_EQ(send("stop capture").code, 0u);
    EXPECT_EQ(status("length"), "0");
    EXPECT_TRUE(spoolPath().empty());
    EXPECT_EQ(send("set capture trigger 3").code, MCIERR_OUTOFRANGE);
    EXPECT_EQ(send("set capture preroll 30001").code, MCIERR_OUTOFRANGE);
    EXPECT_EQ(send("set capture trigger -30x").code, MCIERR_BAD_INTEGER);
}

// The sequencer alias opens the whole file name, plays, stops, and refuses a second open.
TEST_F(WaveDeviceTest, SequencerCommands) {
    EXPECT_EQ(send("open /tmp/My Songs/a b.mid type sequencer alias midi").code, 0u);
    ASSERT_EQ(sequencer.opened.size(), 1u);
    EXPECT_EQ(sequencer.opened[0], "/tmp/My Songs/a b.mid");
    EXPECT_EQ(send("play midi").code, 0u);
    EXPECT_TRUE(sequencer.playing);
    EXPECT_EQ(send("status midi mode").reply, "playing");
    EXPECT_EQ(send("open /tmp/My Songs/a b.mid type sequencer alias midi").code,
              MCIERR_DEVICE_OPEN);
    EXPECT_EQ(send("play midi").code, 0u);
    EXPECT_EQ(send("record midi").code, MCIERR_UNSUPPORTED_FUNCTION);
    EXPECT_EQ(send("stop midi").code, 0u);
    EXPECT_FALSE(sequencer.playing);
    EXPECT_EQ(send("close midi").code, 0u);
    EXPECT_EQ(send("stop midi").code, MCIERR_INVALID_DEVICE_NAME);
    sequencer.openError = MCIERR_FILE_NOT_FOUND;
    EXPECT_EQ(send("open /tmp/none.mid type sequencer alias midi").code, MCIERR_FILE_NOT_FOUND);
    EXPECT_EQ(send("play midi").code, MCIERR_INVALID_DEVICE_NAME);
}

}  // namespace
