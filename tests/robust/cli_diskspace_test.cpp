#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <QDeadlineTimer>
#include <fstream>

#include "cli/clirun.h"
#include "robust/tmpfs_mount.h"

namespace tarvo::testing {
namespace {

// Fills the disk of `folder` up to `keepBytes` of free room with a file of its own.
void leaveFree(const std::string& folder, std::uint64_t keepBytes, int n) {
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(folder.c_str(), &disk), 0);
    const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    ASSERT_GT(free, keepBytes);
    std::ofstream ballast(folder + "/ballast" + std::to_string(n), std::ios::binary);
    const std::string block(4096, 'x');
    for (std::uint64_t left = free - keepBytes; left >= block.size(); left -= block.size())
        ballast << block;
}

// Reads the program's standard error until it holds `text`; false after 30 s.
bool waitForError(QProcess& process, std::string& err, const std::string& text) {
    QDeadlineTimer deadline(30000);
    while (err.find(text) == std::string::npos && !deadline.hasExpired()) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError().toStdString();
    }
    return err.find(text) != std::string::npos;
}

// As the spool's disk fills, tarvo-cli says how many minutes are left when less than ten
// remain and again when less than one does, each once, before the full disk stops the
// recording.
TEST(CliDiskSpace, WarnsAtTenMinutesAndAtOne) {
    TmpfsMount cache(12 * 1024);  // about 70 s at 44.1 kHz stereo 16-bit
    if (!cache.mounted()) GTEST_SKIP() << cache.error() << " (the test needs root)";
    CliSandbox sandbox;
    sandbox.env().insert("XDG_CACHE_HOME", QString::fromStdString(cache.path()));
    QProcess process;
    sandbox.start(process,
                  {"record", "--rate", "44100", "--channels", "2", "--bits", "16", "take.wav"});
    ASSERT_TRUE(process.waitForStarted(30000));
    std::string err;
    ASSERT_TRUE(waitForError(process, err, "has room for about 1 minute more")) << err;
    leaveFree(cache.path(), 176400 * 20, 1);
    ASSERT_TRUE(waitForError(process, err, "has room for less than a minute more")) << err;
    leaveFree(cache.path(), 176400 / 2, 2);
    ASSERT_TRUE(process.waitForFinished(60000));
    err += process.readAllStandardError().toStdString();

    const std::size_t ten = err.find("has room for about 1 minute more");
    const std::size_t one = err.find("has room for less than a minute more");
    const std::size_t full = err.find("the recording failed");
    EXPECT_LT(ten, one) << err;
    EXPECT_LT(one, full) << err;
    EXPECT_EQ(err.find("has room for", one + 1), std::string::npos) << err;  // once each
    EXPECT_NE(err.find(cache.path() + "/tarvo"), std::string::npos) << err;
    EXPECT_EQ(process.exitCode(), 1);
    // What was recorded is saved where asked, outside the full disk.
    const auto wave = readWaveFile(sandbox.workFile("take.wav"));
    ASSERT_TRUE(wave);
    EXPECT_GT(wave->seconds(), 0.5);
}

}  // namespace
}  // namespace tarvo::testing
