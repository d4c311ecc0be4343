#include <gtest/gtest.h>

#include <string>

#include "platform/mci.h"
#include "platform/mci/mciinterpreter.h"
#include "platform/mci/sequencer.h"
#include "platform/mci/spoolrecovery.h"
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

class RecordingEnd : public ::testing::Test {
protected:
    std::string ask(const std::string& command) {
        char reply[255] = "garbage";
        EXPECT_EQ(mci->mciSendString(command, reply, sizeof reply), 0u) << command;
        return reply;
    }
    void record(const std::string& how) {
        ask("open new type waveaudio alias capture");
        // 16-bit stereo: a frame is 4 bytes, so a cut inside a frame would show.
        ask("set capture alignment 4 bitspersample 16 samplespersec 8000 channels 2 "
            "bytespersec 32000");
        ask("set capture time format samples");
        ask(how);
    }

    tarvo::testing::TestFolder folder;
    tarvo::testing::SyntheticAudio audio;
    NoSequencer sequencer;
    std::unique_ptr<MciInterpreter> mci =
        std::make_unique<MciInterpreter>(audio, sequencer, folder / "cache");
};

// "record to N" keeps exactly N frames of what arrives, in whichever pieces, then stops by
// itself and takes nothing more; "record" later has no end again.
TEST_F(RecordingEnd, RecordToStopsAtExactlyThatManyFrames) {
    record("record capture to 1000");
    ASSERT_TRUE(audio.feed(countingBytes(0, 2400)));
    EXPECT_EQ(ask("status capture mode"), "recording");
    ASSERT_TRUE(audio.feed(countingBytes(2400, 2400)));
    EXPECT_EQ(ask("status capture mode"), "stopped");
    EXPECT_FALSE(audio.feed(countingBytes(4800, 400)));
    EXPECT_EQ(ask("status capture length"), "1000");
    ask("save capture " + (folder / "take.wav"));
    const auto wave = readFile(folder / "take.wav");
    ASSERT_EQ(wave.size(), 44u + 4000u);
    EXPECT_EQ(std::vector<std::uint8_t>(wave.begin() + 44, wave.end()), countingBytes(0, 4000));

    ask("record capture");
    ASSERT_TRUE(audio.feed(countingBytes(0, 8000)));
    EXPECT_EQ(ask("status capture mode"), "recording");
    EXPECT_EQ(ask("status capture length"), "3000");
}

// Closing a device told to keep its spool leaves the recording for the next start, whole;
// without that the spool goes with the device.
TEST_F(RecordingEnd, KeptSpoolIsFoundAfterClose) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "discarded");
        record("record capture");
        ASSERT_TRUE(audio.feed(countingBytes(0, 6400)));
        if (keep) ask("set capture spool keep");
        ask("close capture");
        SpoolRecovery recovery(folder / "cache");
        const auto found = recovery.findUnsaved();
        ASSERT_EQ(found.size(), keep ? 1u : 0u);
        if (!keep) continue;
        EXPECT_EQ(found[0].lengthBytes, 6400u);
        EXPECT_EQ(found[0].samplesPerSec, 8000u);
        EXPECT_EQ(found[0].channels, 2);
        ASSERT_EQ(recovery.save(found[0].id, folder / "kept.wav"), 0u);
        const auto wave = readFile(folder / "kept.wav");
        ASSERT_EQ(wave.size(), 44u + 6400u);
        EXPECT_EQ(std::vector<std::uint8_t>(wave.begin() + 44, wave.end()), countingBytes(0, 6400));
    }
}

// The new keywords are refused where they do not fit.
TEST_F(RecordingEnd, KeywordsAreChecked) {
    ask("open new type waveaudio alias capture");
    char reply[64];
    for (const char* bad : {"set capture spool", "set capture spool maybe", "record capture to",
                            "record capture to 5 to 6", "record capture from 5"}) {
        EXPECT_NE(mci->mciSendString(bad, reply, sizeof reply), 0u) << bad;
    }
    EXPECT_EQ(mci->mciSendString("record capture to 5 wait", reply, sizeof reply), 0u);
}

}  // namespace
