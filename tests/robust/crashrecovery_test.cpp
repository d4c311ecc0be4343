/*
 * Starts a recording driver program on a spool folder, waits for its "recording" line on a pipe
 * and for its .pcm spool files to hold 3 s of 22050 Hz 16-bit mono, then kills it with SIGKILL. A
 * RecoveryPrompt over SpoolRecovery on that folder then runs with fake dialogs that answer Save
 * and give a file name. The saved WAV must have the spooled format and at least 2 s of 1 kHz tone
 * with no jumps or silent blocks, and a fresh SpoolRecovery must find nothing left unsaved.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capture/recovery.h"
#include "fakes/fake_compressedsaver.h"
#include "fakes/fake_dialogs.h"
#include "platform/mci/spoolrecovery.h"
#include "platform/mci/wavefile.h"
#include "platform/test_folder.h"
#include "robust/tone_analysis.h"

// Passed to posix_spawn so the driver inherits this test's environment.
extern char** environ;

using namespace tarvo;

namespace {

// A recording process killed with SIGKILL after about 3 s of the 1 kHz tone leaves its
// spool; the next start offers it, and saving gives at least 2 s of unbroken tone.
TEST(CrashRecovery, KilledRecordingIsRecovered) {
    tarvo::testing::TestFolder folder;
    const std::string spoolFolder = folder / "cache";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The driver's stdout becomes the pipe's write end; the child closes the read end it
    // inherited.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string driver = TARVO_RECORD_DRIVER;
    std::vector<char*> argv = {driver.data(), const_cast<char*>(spoolFolder.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, driver.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent closed its write end, so fgets sees end of file if the driver exits without
    // writing instead of blocking forever.
    FILE* lines = ::fdopen(out[0], "r");
    char line[64] = {};
    const bool started = std::fgets(line, sizeof line, lines) != nullptr;
    std::fclose(lines);
    // On failure the driver is killed and reaped so it does not outlive the test.
    if (!started || std::string(line) != "recording\n") {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        FAIL() << "the driver did not start recording";
    }
    // Killed once its spool holds 3 s of sound (22050 Hz, 16-bit mono), however late the
    // stream began on a busy machine.
    const auto spooled = [&spoolFolder] {
        std::uintmax_t bytes = 0;
        std::error_code error;
        // The error_code overload yields no entries rather than throwing while the folder does not
        // exist yet.
        for (const auto& entry : std::filesystem::directory_iterator(spoolFolder, error))
            if (entry.path().extension() == ".pcm") {
                const std::uintmax_t size = entry.file_size(error);
                if (!error) bytes += size;
            }
        return bytes;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // 3 s × 22050 frames × 2 bytes = 132300 bytes, polled every 50 ms for at most 60 s.
    while (spooled() < 3 * 22050 * 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(spooled(), 3u * 22050 * 2) << "the spool did not grow";
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Death by SIGKILL means nothing the driver does on a clean exit ran.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The next start: the question is answered with Save and a file name.
    platform::mci::SpoolRecovery recovery(spoolFolder);
    fakes::FakeDialogs dialogs;
    dialogs.messageBoxAnswers = {platform::IDYES};
    dialogs.fileAnswers = {folder / "recovered.wav"};
    fakes::FakeCompressedSaver saver;
    EXPECT_EQ(RecoveryPrompt(recovery, dialogs, saver).Run(), 1);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_NE(dialogs.messageBoxes[0].text.find("Mono - 16 Bits - 22050 Hz"), std::string::npos);

    const auto info = platform::mci::readWaveInfo(folder / "recovered.wav");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, (platform::mci::PcmFormat{22050, 1, 16}));
    const auto bytes = tarvo::testing::readFile(folder / "recovered.wav");
    std::vector<double> samples;
    // The bound skips a trailing odd byte; each pair is a little-endian int16 scaled to [-1, 1).
    for (std::uint64_t at = info->dataOffset; at + 2 <= info->dataOffset + info->dataBytes; at += 2)
        samples.push_back(static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8)) / 32768.0);
    const auto report = tarvo::testing::checkTone(samples, 22050, 1000);
    // 200 blocks here stand for 2 s, counted from the first tone block.
    EXPECT_GE(report.blocks - report.firstToneBlock, 200u) << "less than 2 s of tone";
    EXPECT_EQ(report.discontinuities, 0u);
    EXPECT_EQ(report.silentBlocks, 0u);
    // Saved and so no longer offered.
    EXPECT_TRUE(platform::mci::SpoolRecovery(spoolFolder).findUnsaved().empty());
}

}  // namespace
