#include "platform/mci/spool.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "file_size_limit.h"
#include "platform/mci.h"
#include "platform/mci/wavefile.h"
#include "robust/tmpfs_mount.h"
#include "synthetic_audio.h"
#include "test_folder.h"

using namespace tarvo::platform;
using namespace tarvo::platform::mci;
using tarvo::testing::countingBytes;
using tarvo::testing::FileSizeLimit;
using tarvo::testing::readFile;
using tarvo::testing::TmpfsMount;

namespace {

const PcmFormat kFormat{22050, 1, 8};

// Data from a producer thread that outruns a small buffer arrives whole and in order.
TEST(Spool, ProducerThroughSmallBufferKeepsEveryByte) {
    tarvo::testing::TestFolder folder;
    auto spool = Spool::create(folder / "nested/cache", kFormat, 4096);
    ASSERT_TRUE(spool);
    const std::vector<std::uint8_t> data = countingBytes(0, 3'000'001);
    std::thread producer([&] {
        std::size_t at = 0, step = 1;
        while (at < data.size()) {
            const std::size_t n = std::min(step, data.size() - at);
            spool->append(data.data() + at, n);
            at += n;
            step = step * 7 % 9973 + 1;  // sizes that cut across the buffer's end
        }
    });
    producer.join();
    EXPECT_EQ(spool->lengthBytes(), data.size());
    ASSERT_TRUE(spool->drain());
    EXPECT_EQ(spool->lostBytes(), 0u);
    EXPECT_EQ(readFile(spool->path()), data);
    std::vector<std::uint8_t> middle(1000);
    EXPECT_EQ(spool->readAt(2'999'500, middle.data(), middle.size()), 501u);
    EXPECT_EQ(std::vector<std::uint8_t>(middle.begin(), middle.begin() + 501),
              countingBytes(2'999'500, 501));
}

// Once released (the input closing) a producer never waits for the writer: what finds the
// buffer full is held in memory, readable at once and written in order behind the buffer.
// After hold() a full buffer makes the producer wait again, and nothing is out of order.
TEST(Spool, ReleasedProducerKeepsOverflowInOrder) {
    tarvo::testing::TestFolder folder;
    auto spool = Spool::create(folder.path(), kFormat, 4096);
    ASSERT_TRUE(spool);
    const std::vector<std::uint8_t> data = countingBytes(0, 1'000'003);
    spool->release();
    std::size_t at = 0;
    for (std::size_t step = 1; at < 600'000; step = step * 7 % 99991 + 1) {
        const std::size_t n = std::min(step, data.size() - at);
        spool->append(data.data() + at, n);
        at += n;
    }
    // Everything appended is readable before the writer has caught up, overflow included.
    std::vector<std::uint8_t> back(at);
    ASSERT_EQ(spool->readAt(0, back.data(), back.size()), at);
    EXPECT_EQ(back, std::vector<std::uint8_t>(data.begin(), data.begin() + at));
    spool->hold();
    spool->append(data.data() + at, data.size() - at);
    EXPECT_EQ(spool->lengthBytes(), data.size());
    ASSERT_TRUE(spool->drain());
    EXPECT_EQ(spool->overflowBytes(), 0u);
    EXPECT_EQ(spool->lostBytes(), 0u);
    EXPECT_EQ(readFile(spool->path()), data);
}

// Two spools of one process get different names; destroying one removes only its files.
TEST(Spool, NamesAreUniqueAndFilesGoWithTheSpool) {
    tarvo::testing::TestFolder folder;
    auto a = Spool::create(folder.path(), kFormat);
    auto b = Spool::create(folder.path(), kFormat);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->path(), b->path());
    const std::string aPath = a->path(), aInfo = a->infoPath();
    a.reset();
    EXPECT_FALSE(std::filesystem::exists(aPath));
    EXPECT_FALSE(std::filesystem::exists(aInfo));
    EXPECT_TRUE(std::filesystem::exists(b->path()));
    EXPECT_TRUE(std::filesystem::exists(b->infoPath()));
    EXPECT_EQ(Spool::create("/proc/no-such-folder", kFormat), nullptr);
}

// When the spool cannot grow, the producer is never blocked for good: what finds no room is
// counted as lost, drain reports the failure, and the saved part stays readable.
TEST(Spool, FullDiskDropsAndReports) {
    tarvo::testing::TestFolder folder;
    auto spool = Spool::create(folder.path(), kFormat, 8192);
    ASSERT_TRUE(spool);
    {
        FileSizeLimit limit(65536);
        const std::vector<std::uint8_t> data = countingBytes(0, 200'000);
        for (std::size_t at = 0; at < data.size(); at += 1000)
            spool->append(data.data() + at, 1000);
        EXPECT_FALSE(spool->drain());
        EXPECT_GT(spool->lostBytes(), 0u);
        EXPECT_EQ(spool->lengthBytes() + spool->lostBytes(), data.size());
        // A save that cannot be written completely leaves nothing under the name.
        EXPECT_EQ(saveWaveFile(folder / "out.wav", kFormat, spool->fileDescriptor(), 65536),
                  MCIERR_DISK_FULL);
        EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
    }
    const auto kept = readFile(spool->path());
    ASSERT_GE(kept.size(), 65536u);
    EXPECT_EQ(std::vector<std::uint8_t>(kept.begin(), kept.begin() + 65536),
              countingBytes(0, 65536));
    EXPECT_EQ(saveWaveFile(folder / "out.wav", kFormat, spool->fileDescriptor(), 65536), 0u);
    EXPECT_EQ(readFile(folder / "out.wav").size(), 44u + 65536u);
    // Only the saved file and the spool's two files: no temporary file is left behind.
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 3u);
}

// The spool's own disk fills up (a tiny tmpfs): the spool says so while the room it kept
// ahead still takes what it held in memory, so every byte appended until then reaches the
// file and is kept for recovery; the kept file has the recording's length and gives the
// room ahead back.
TEST(Spool, FullDiskStillWritesWhatWasInMemory) {
    TmpfsMount disk(256);
    if (!disk.mounted()) GTEST_SKIP() << disk.error() << " (the test needs root)";
    auto spool = Spool::create(disk.path(), kFormat, 16384);
    ASSERT_TRUE(spool);
    const std::vector<std::uint8_t> data = countingBytes(0, 1'000'000);
    // As the recording does: appends until the spool reports the full disk.
    std::size_t at = 0;
    while (spool->writeError() == 0 && at < data.size()) {
        spool->append(data.data() + at, 2205);
        at += 2205;
    }
    ASSERT_EQ(spool->writeError(), ENOSPC);
    EXPECT_TRUE(spool->drain());
    EXPECT_EQ(spool->lostBytes(), 0u);
    const std::uint64_t length = spool->lengthBytes();
    EXPECT_GT(length, 100'000u);
    EXPECT_EQ(spool->appendableBytes(0), 0u);
    spool->keep();
    const std::string path = spool->path();
    spool.reset();
    EXPECT_EQ(readFile(path), countingBytes(0, length));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, length + 8192);
}

}  // namespace
