#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capture/captureengine.h"
#include "fakes/fake_dialogs.h"
#include "platform/mci.h"
#include "platform/mci/mciservice.h"
#include "platform/mci/wavefile.h"
#include "platform/stdfs/stdfilesystem.h"
#include "platform/test_folder.h"
#include "robust/tmpfs_mount.h"
#include "robust/tone_analysis.h"

using namespace tarvo;
using tarvo::testing::TmpfsMount;

namespace {

std::vector<double> firstChannelOf(const std::string& wavePath) {
    const auto info = platform::mci::readWaveInfo(wavePath);
    if (!info) return {};
    const auto bytes = tarvo::testing::readFile(wavePath);
    std::vector<double> out;
    const std::size_t frame = info->format.blockAlign();
    for (std::size_t at = info->dataOffset; at + frame <= info->dataOffset + info->dataBytes;
         at += frame)
        out.push_back(static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8)) / 32768.0);
    return out;
}

std::size_t entries(const std::string& folder) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

// The spool's disk fills up while the 1 kHz tone is recorded: the recording stops by
// itself, the user is told what happened and where, and everything recorded up to then,
// also what the disk no longer took, is saved elsewhere without a gap. A save onto a disk
// too small for it fails with the save message and leaves nothing under the name.
TEST(FullDisk, WhileRecordingAndWhileSaving) {
    // The spool keeps a little more than its 1 MiB buffer allocated ahead of what it wrote.
    TmpfsMount spoolDisk(2560);
    if (!spoolDisk.mounted()) GTEST_SKIP() << spoolDisk.error() << " (the test needs root)";
    TmpfsMount saveDisk(128);
    ASSERT_TRUE(saveDisk.mounted()) << saveDisk.error();
    tarvo::testing::TestFolder elsewhere;

    auto mci = platform::mci::makeMciService(spoolDisk.path());
    fakes::FakeDialogs dialogs;
    platform::StdFileSystem files;
    SharedValues values;
    values.SampleRate = 44100;
    values.ChannelCount = 2;
    values.BitsPerSample = 16;
    SessionState session;
    CaptureEngine wave(*mci, dialogs, files, values, session);
    wave.OpenCapture();
    wave.SetCaptureFormat();
    wave.StartRecording();
    ASSERT_TRUE(dialogs.messageBoxes.empty()) << dialogs.messageBoxes[0].text;

    // 2.5 MB less the room ahead hold about 8 s; allow a loaded machine plenty more.
    bool stopped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stopped && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        wave.BuildStatistics();
        stopped = wave.CheckCaptureFault();
    }
    ASSERT_TRUE(stopped);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    const std::string told = dialogs.messageBoxes[0].text;
    EXPECT_NE(told.find("Recording stopped: the disk is full."), std::string::npos) << told;
    EXPECT_NE(told.find(spoolDisk.path()), std::string::npos) << told;
    EXPECT_NE(told.find("is kept"), std::string::npos) << told;
    // Told once; the device has stopped and holds what was recorded.
    EXPECT_FALSE(wave.CheckCaptureFault());
    char reply[255];
    ASSERT_EQ(mci->mciSendString("status capture mode", reply, sizeof reply), 0u);
    EXPECT_STREQ(reply, "stopped");
    ASSERT_EQ(mci->mciSendString("set capture time format bytes", nullptr, 0), 0u);
    ASSERT_EQ(mci->mciSendString("status capture length", reply, sizeof reply), 0u);
    const std::uint64_t lengthBytes = std::stoull(reply);
    EXPECT_GT(lengthBytes, 1'000'000u);
    wave.StopRecording();
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);

    // Saving onto the small disk fails part way: the message, and no file of any name.
    EXPECT_EQ(wave.SaveCapture(saveDisk / "take.wav"), CaptureOutcome::Failed);
    ASSERT_EQ(dialogs.messageBoxes.size(), 2u);
    EXPECT_EQ(dialogs.messageBoxes[1].text,
              "Saving file failed, file name was: " + (saveDisk / "take.wav"));
    EXPECT_EQ(entries(saveDisk.path()), 0u);
    // Onto the full spool disk itself: the same.
    EXPECT_EQ(wave.SaveCapture(spoolDisk / "take.wav"), CaptureOutcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(spoolDisk / "take.wav"));

    // Elsewhere it is saved whole and the tone runs on without a break.
    ASSERT_EQ(wave.SaveCapture(elsewhere / "take.wav"), CaptureOutcome::Done);
    const auto info = platform::mci::readWaveInfo(elsewhere / "take.wav");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->dataBytes, lengthBytes);
    const auto report =
        tarvo::testing::checkTone(firstChannelOf(elsewhere / "take.wav"), 44100, 1000);
    EXPECT_GT(report.blocks - report.firstToneBlock, 200u);
    EXPECT_EQ(report.discontinuities, 0u);
    EXPECT_EQ(report.silentBlocks, 0u);
    wave.CloseCapture();
}

}  // namespace
