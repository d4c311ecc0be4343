#include "platform/mci/spoolrecovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/mci.h"
#include "platform/mci/spool.h"
#include "platform/synthetic_audio.h"
#include "platform/test_folder.h"

using namespace tarvo::platform;
using namespace tarvo::platform::mci;
using tarvo::testing::countingBytes;
using tarvo::testing::le32;
using tarvo::testing::readFile;

namespace {

// Leaves the two files a spool of process `pid` would leave after a crash.
std::string leaveSpool(const std::string& folder, int pid, const std::string& info,
                       const std::vector<std::uint8_t>& samples) {
    std::filesystem::create_directories(folder);
    const std::string base = folder + "/spool-" + std::to_string(pid) + "-0";
    std::ofstream(base + ".info", std::ios::binary) << info;
    std::ofstream pcm(base + ".pcm", std::ios::binary);
    pcm.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size()));
    return base + ".pcm";
}

const char* kInfo16Stereo =
    "pid=4242\nsamplespersec=44100\nchannels=2\nbitspersample=16\nstarted=2026-12-12T20:15:00Z\n";

// The sidecar reader takes the format and start, and refuses what no spool would hold.
TEST(SpoolInfo, Parsing) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t rate;
        std::uint16_t channels, bits;
        const char* started;
    };
    const Case cases[] = {
        {kInfo16Stereo, true, 44100, 2, 16, "2026-12-12T20:15:00Z"},
        {"samplespersec=8000\r\nchannels=1\r\nbitspersample=8\r\nextra=1\r\n", true, 8000, 1, 8,
         ""},
        {"samplespersec=8000\nchannels=1\nbitspersample=8\nstarted=yesterday\n", true, 8000, 1, 8,
         ""},
        {"samplespersec=8000\nchannels=1\n", false, 0, 0, 0, ""},
        {"samplespersec=8000\nchannels=3\nbitspersample=8\n", false, 0, 0, 0, ""},
        {"samplespersec=-8000\nchannels=1\nbitspersample=8\n", false, 0, 0, 0, ""},
        {"samplespersec=99999999999999999999\nchannels=1\nbitspersample=8\n", false, 0, 0, 0, ""},
        {"samplespersec=4294975296\nchannels=1\nbitspersample=8\n", false, 0, 0, 0, ""},
        {"", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const std::optional<SpoolInfo> info = parseSpoolInfo(c.text);
        ASSERT_EQ(info.has_value(), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(info->format, (PcmFormat{c.rate, c.channels, c.bits})) << c.text;
        EXPECT_EQ(info->startedUtc, c.started) << c.text;
    }
}

// A spool left behind is found with its format, start and whole-frame length and is saved
// as a WAVE file of exactly its samples; afterwards it is gone.
TEST(SpoolRecovery, FindsAndSavesWhatWasLeft) {
    tarvo::testing::TestFolder folder;
    // 10 001 bytes: the odd last byte is half a frame and is left out.
    const auto samples = countingBytes(0, 10001);
    const std::string pcm = leaveSpool(folder / "cache", 4242, kInfo16Stereo, samples);
    leaveSpool(folder / "cache", 4243, "samplespersec=8000\nchannels=1\nbitspersample=8\n", {});
    SpoolRecovery recovery(folder / "cache");
    const auto found = recovery.findUnsaved();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, pcm);
    EXPECT_EQ(found[0].lengthBytes, 10000u);
    EXPECT_EQ(found[0].samplesPerSec, 44100u);
    EXPECT_EQ(found[0].channels, 2);
    EXPECT_EQ(found[0].bitsPerSample, 16);
    EXPECT_EQ(found[0].startedUtc, "2026-12-12T20:15:00Z");
    // The empty one held nothing and was cleared away.
    EXPECT_FALSE(std::filesystem::exists(folder / "cache/spool-4243-0.pcm"));

    ASSERT_EQ(recovery.save(found[0].id, folder / "found.wav"), 0u);
    const auto wave = readFile(folder / "found.wav");
    ASSERT_EQ(wave.size(), 44u + 10000u);
    EXPECT_EQ(le32(wave, 24), 44100u);
    EXPECT_EQ(le32(wave, 40), 10000u);
    EXPECT_EQ(std::vector<std::uint8_t>(wave.begin() + 44, wave.end()), countingBytes(0, 10000));
    EXPECT_FALSE(std::filesystem::exists(pcm));
    EXPECT_TRUE(SpoolRecovery(folder / "cache").findUnsaved().empty());
}

// A run that ended without closing its spool leaves disk blocks allocated past the samples:
// the recording is found with the samples' length only, and that room is given back.
TEST(SpoolRecovery, RoomAllocatedAheadIsNotPartOfTheRecording) {
    tarvo::testing::TestFolder folder;
    const std::string pcm =
        leaveSpool(folder / "cache", 4242, kInfo16Stereo, countingBytes(0, 4000));
    const int fd = ::open(pcm.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const bool allocated = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 4000, 4 << 20) == 0;
    ::close(fd);
    if (!allocated) GTEST_SKIP() << "the test folder's file system cannot allocate ahead";
    SpoolRecovery recovery(folder / "cache");
    const auto found = recovery.findUnsaved();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].lengthBytes, 4000u);
    struct stat st {};
    ASSERT_EQ(::stat(pcm.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4000);
    EXPECT_LT(st.st_blocks * 512, 1 << 20);
    ASSERT_EQ(recovery.save(found[0].id, folder / "found.wav"), 0u);
    EXPECT_EQ(readFile(folder / "found.wav").size(), 44u + 4000u);
}

// A failed save keeps the recording (and leaves no file); discard deletes it; "later"
// (destroying the finder) keeps it for the next search.
TEST(SpoolRecovery, FailedSaveLaterAndDiscard) {
    tarvo::testing::TestFolder folder;
    const std::string pcm =
        leaveSpool(folder / "cache", 4242, kInfo16Stereo, countingBytes(0, 4000));
    {
        SpoolRecovery recovery(folder / "cache");
        const auto found = recovery.findUnsaved();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(recovery.save(pcm, folder / "missing/take.wav"), MCIERR_FILE_NOT_SAVED);
        EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
        EXPECT_TRUE(std::filesystem::exists(pcm));
    }
    SpoolRecovery again(folder / "cache");
    ASSERT_EQ(again.findUnsaved().size(), 1u);
    EXPECT_TRUE(again.discard(pcm));
    EXPECT_FALSE(std::filesystem::exists(pcm));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "cache"));
    EXPECT_FALSE(again.discard(pcm));
}

// A spool whose owner still records is never offered, and one already offered by another
// finder (a second copy starting) is not offered twice.
TEST(SpoolRecovery, OwnedSpoolsAreNotOffered) {
    tarvo::testing::TestFolder folder;
    auto live = Spool::create(folder / "cache", PcmFormat{22050, 1, 8});
    ASSERT_TRUE(live);
    const std::vector<std::uint8_t> data = countingBytes(0, 3000);
    live->append(data.data(), data.size());
    ASSERT_TRUE(live->drain());
    leaveSpool(folder / "cache", 4242, kInfo16Stereo, countingBytes(0, 4000));

    SpoolRecovery first(folder / "cache");
    const auto found = first.findUnsaved();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].id, live->path());
    SpoolRecovery second(folder / "cache");
    EXPECT_TRUE(second.findUnsaved().empty());
}

}  // namespace
