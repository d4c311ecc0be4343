#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "audio_analysis.h"
#include "platform/fluidsynth/fluidsequencer.h"
#include "platform/mci.h"
#include "platform/mci/mciservice.h"
#include "test_folder.h"

using namespace tarvo::platform;
using namespace tarvo::testing;

namespace {

// A one-track MIDI file: 120 bpm, a square-wave lead holding A4 for 1.5 s.
void writeMidi(const std::string& path) {
    const unsigned char track[] = {
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo 500000 us per quarter
        0x00, 0xC0, 80,                            // program: square lead
        0x00, 0x90, 69,   0x7F,                    // note on A4
        0x8B, 0x20, 0x80, 69,   0x40,              // 1440 ticks later: note off
        0x00, 0xFF, 0x2F, 0x00,                    // end of track
    };
    const unsigned char header[] = {'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
                                    1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, sizeof track};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(track), sizeof track);
}

// "open FILE type sequencer alias midi" and "play midi" sound on the default sink; "stop
// midi" halts it, and the alias stays open until closed.
TEST(FluidSynthTest, PlaysAMidiFileIntoTheDefaultSink) {
    TestFolder folder;
    const std::string song = folder / "my song.mid";
    writeMidi(song);
    auto mci = tarvo::platform::mci::makeMciService(folder / "cache");
    char reply[255];
    ASSERT_EQ(mci->mciSendString("open " + song + " type sequencer alias midi", reply, 255), 0u);
    // Heard: a 10 ms stretch above 0.01 RMS (the null sink is exactly silent when nothing
    // plays), awaited however late the synthesiser starts.
    MonitorRecorder monitor(60, 0.01);
    ASSERT_EQ(mci->mciSendString("play midi", reply, 255), 0u);
    ASSERT_EQ(mci->mciSendString("status midi mode", reply, 255), 0u);
    EXPECT_STREQ(reply, "playing");
    const std::vector<double> heard = monitor.untilHeard(0.3);
    double loudest = 0;
    for (std::size_t at = 0; at + 160 <= heard.size(); at += 160)
        loudest = std::max(loudest, rms(heard, at, 160));
    EXPECT_GT(loudest, 0.01);  // the null sink is exactly silent when nothing plays
    EXPECT_EQ(mci->mciSendString("stop midi", reply, 255), 0u);
    ASSERT_EQ(mci->mciSendString("status midi mode", reply, 255), 0u);
    EXPECT_STREQ(reply, "stopped");
    EXPECT_EQ(mci->mciSendString("close midi", reply, 255), 0u);
}

// Missing or unreadable files, non-MIDI files and a missing sound font give their codes.
TEST(FluidSynthTest, OpenFailures) {
    TestFolder folder;
    const std::string song = folder / "song.mid";
    writeMidi(song);
    std::ofstream(folder / "text.mid") << "not a midi file at all";
    fluidsynth::FluidSequencerBackend real;
    EXPECT_EQ(real.open(folder / "missing.mid").error, MCIERR_FILE_NOT_FOUND);
    EXPECT_EQ(real.open(folder.path()).error, MCIERR_FILE_NOT_FOUND);
    EXPECT_EQ(real.open(folder / "text.mid").error, MCIERR_UNSUPPORTED_FUNCTION);
    fluidsynth::FluidSequencerBackend noFont({folder / "none.sf2"});
    const auto opened = noFont.open(song);
    EXPECT_EQ(opened.error, MCIERR_CANNOT_LOAD_DRIVER);
    EXPECT_EQ(opened.sequence, nullptr);
}

}  // namespace
