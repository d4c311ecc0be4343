#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/file_size_limit.h"
#include "platform/mci.h"
#include "platform/mci/mciinterpreter.h"
#include "platform/mci/sequencer.h"
#include "platform/mci/wavefile.h"
#include "platform/synthetic_audio.h"
#include "platform/test_folder.h"

using namespace tarvo::platform;
using namespace tarvo::platform::mci;
using tarvo::testing::countingBytes;
using tarvo::testing::FileSizeLimit;
using tarvo::testing::readFile;

namespace {

class NoSequencer : public SequencerBackend {
public:
    Opened open(const std::string&) override { return {MCIERR_CANNOT_LOAD_DRIVER, nullptr}; }
};

class WaveDeviceFaults : public ::testing::Test {
protected:
    std::string ask(const std::string& command) {
        char reply[255] = "garbage";
        EXPECT_EQ(mci.mciSendString(command, reply, sizeof reply), 0u) << command;
        return reply;
    }
    void record(const char* format) {
        ask("close all");
        ask("open new type waveaudio alias capture");
        ask(std::string("set capture ") + format);
        ask("record capture");
    }

    tarvo::testing::TestFolder folder;
    tarvo::testing::SyntheticAudio audio;
    NoSequencer sequencer;
    MciInterpreter mci{audio, sequencer, folder / "cache"};
};

// Dropouts are counted once each (parts of one count once), their length is told in the
// time format, and the silence that filled them is part of the recording.
TEST_F(WaveDeviceFaults, DropoutStatus) {
    record("alignment 2 bitspersample 16 samplespersec 8000 channels 1 bytespersec 16000");
    EXPECT_EQ(ask("status capture dropouts"), "0");
    EXPECT_EQ(ask("status capture dropoutlength"), "0");
    ASSERT_TRUE(audio.feed(countingBytes(0, 1600)));
    ASSERT_TRUE(audio.dropout(3200, false));
    ASSERT_TRUE(audio.dropout(800, true));
    ASSERT_TRUE(audio.feed(countingBytes(0, 1600)));
    ASSERT_TRUE(audio.dropout(1600, false));
    EXPECT_EQ(ask("status capture dropouts"), "2");
    EXPECT_EQ(ask("status capture dropoutlength"), "350");
    ask("set capture time format bytes");
    EXPECT_EQ(ask("status capture dropoutlength"), "5600");
    ask("set capture time format samples");
    EXPECT_EQ(ask("status capture dropoutlength"), "2800");
    ask("stop capture");
    ask("save capture " + (folder / "take.wav"));
    const auto wave = readFile(folder / "take.wav");
    ASSERT_EQ(wave.size(), 44u + 8800u);
    EXPECT_EQ(std::vector<std::uint8_t>(wave.begin() + 44 + 1600, wave.begin() + 44 + 5600),
              std::vector<std::uint8_t>(4000, 0));
    // A new recording starts counting afresh.
    record("alignment 2 bitspersample 16 samplespersec 8000 channels 1 bytespersec 16000");
    EXPECT_EQ(ask("status capture dropouts"), "0");
}

// A spool that cannot grow ends the recording where it stopped growing: the device turns
// stopped with the fault told, takes no later input, refuses to record on, and saves
// everything it took.
TEST_F(WaveDeviceFaults, SpoolThatCannotGrowStopsTheRecording) {
    record("alignment 1 bitspersample 8 samplespersec 22050 channels 1 bytespersec 22050");
    EXPECT_EQ(ask("status capture fault"), "none");
    EXPECT_EQ(ask("status capture spoolfolder"), folder / "cache");
    std::uint64_t taken = 0;
    {
        FileSizeLimit limit(20000);
        // Feed until the writer has failed and the device stops taking input.
        for (int i = 0; i < 2000 && ask("status capture mode") == "recording"; ++i) {
            if (audio.feed(countingBytes(taken, 1000))) taken += 1000;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(ask("status capture mode"), "stopped");
        EXPECT_EQ(ask("status capture fault"), "diskfull");
        EXPECT_FALSE(audio.capture());
        char reply[64];
        EXPECT_EQ(mci.mciSendString("record capture", reply, sizeof reply), MCIERR_DISK_FULL);
        EXPECT_EQ(ask("status capture fault"), "diskfull");
        ask("set capture time format bytes");
        const std::uint64_t length = std::stoull(ask("status capture length"));
        EXPECT_GE(length, 20000u);
        EXPECT_LE(length, taken);
        ASSERT_EQ(mci.mciSendString("stop capture", nullptr, 0), 0u);
        taken = length;
    }
    // Once there is room again, everything taken is saved, in order and without a gap.
    ASSERT_EQ(mci.mciSendString(("save capture " + (folder / "take.wav")).c_str(), nullptr, 0), 0u);
    const auto wave = readFile(folder / "take.wav");
    ASSERT_EQ(wave.size(), 44u + taken + (taken & 1));
    EXPECT_EQ(std::vector<std::uint8_t>(wave.begin() + 44, wave.begin() + 44 + taken),
              countingBytes(0, taken));
}

}  // namespace
