#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/clirun.h"

namespace tarvo::testing {
namespace {

// Leaves what a killed run leaves in the sandbox's spool folder: `bytes` samples of 8 kHz
// mono 8-bit (byte i is i % 251), started at `started` (UTC).
void leaveSpool(const CliSandbox& sandbox, int pid, const std::string& started, std::size_t bytes) {
    const std::string folder = sandbox.cache().toStdString() + "/tarvo";
    std::filesystem::create_directories(folder);
    const std::string base = folder + "/spool-" + std::to_string(pid) + "-0";
    std::ofstream(base + ".info") << "pid=" << pid
                                  << "\nsamplespersec=8000\nchannels=1\nbitspersample=8\nstarted="
                                  << started << "\n";
    std::ofstream pcm(base + ".pcm", std::ios::binary);
    for (std::size_t i = 0; i < bytes; ++i) pcm.put(static_cast<char>(i % 251));
}

// `recover` lists what runs left unsaved, oldest first, and saves or discards one by its
// number; failures keep the recording and say why.
TEST(CliRecover, ListSaveDiscard) {
    CliSandbox sandbox;
    CliResult r = sandbox.run({"recover"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no recording was left unsaved"), std::string::npos) << r.err;

    leaveSpool(sandbox, 901, "2026-12-12T10:00:00Z", 12000);
    leaveSpool(sandbox, 902, "2026-12-11T10:00:00Z", 4000);
    r = sandbox.run({"recover"});
    EXPECT_EQ(r.exitCode, 0);
    const std::vector<std::string> listed = lines(r.out);
    ASSERT_EQ(listed.size(), 2u) << r.out;
    EXPECT_EQ(listed[0].rfind("1  Started 2026-12-11", 0), 0u) << listed[0];
    EXPECT_NE(listed[0].find(", length 0.5 s, Mono - 8 Bits - 8000 Hz"), std::string::npos);
    EXPECT_EQ(listed[1].rfind("2  Started 2026-12-12", 0), 0u) << listed[1];
    EXPECT_NE(listed[1].find(", length 1.5 s, Mono - 8 Bits - 8000 Hz"), std::string::npos);

    // A save that cannot be written keeps the recording and says so in one line.
    const std::string missing = sandbox.workFile("missing/take.wav");
    r = sandbox.run({"recover", "2", QString::fromStdString(missing)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tarvo-cli: the recording could not be saved to " + missing +
                         ": its folder is missing or takes no new files; it stays in the spool "
                         "folder, so try another name or disk.\n");
    EXPECT_EQ(lines(sandbox.run({"recover"}).out).size(), 2u);

    const std::string out = sandbox.workFile("take.wav");
    r = sandbox.run({"recover", "2", QString::fromStdString(out)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Saved " + out + "\n");
    const std::optional<WaveFile> wave = readWaveFile(out);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->sampleRate, 8000u);
    ASSERT_EQ(wave->data.size(), 12000u);
    for (std::size_t i = 0; i < wave->data.size(); ++i)
        ASSERT_EQ(wave->data[i], static_cast<std::uint8_t>(i % 251)) << i;

    r = sandbox.run({"recover", "2", "--discard"});
    EXPECT_EQ(r.exitCode, 2);
    r = sandbox.run({"recover", "1", "--discard"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(sandbox.run({"recover"}).err.find("no recording was left unsaved"),
              std::string::npos);
}

// A recording that a running Tarvo holds (here this test, holding the lock of a spool as a
// window does for one it offered and kept for later) is not offered, but named with that
// process's id instead of "no recording was left unsaved".
TEST(CliRecover, ARecordingHeldByARunningTarvoIsNamed) {
    CliSandbox sandbox;
    leaveSpool(sandbox, 903, "2026-12-12T10:00:00Z", 8000);
    const std::string pcm = sandbox.cache().toStdString() + "/tarvo/spool-903-0.pcm";
    const int fd = ::open(pcm.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const CliResult r = sandbox.run({"recover"});
    ::close(fd);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.find("no recording was left unsaved"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tarvo-cli: a running Tarvo (process " + std::to_string(::getpid()) +
                         ") holds a recording that is not saved (Started "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("length 1.0 s, Mono - 8 Bits - 8000 Hz"), std::string::npos) << r.err;
    // Once the holder has ended it is offered here.
    EXPECT_EQ(lines(sandbox.run({"recover"}).out).size(), 1u);
}

// Bad `recover` arguments end with status 2 and one line naming the problem.
TEST(CliRecover, BadArguments) {
    CliSandbox sandbox;
    const std::vector<std::pair<QStringList, std::string>> cases = {
        {{"recover", "x", "o.wav"}, "'x'"},
        {{"recover", "0", "o.wav"}, "'0'"},
        {{"recover", "1"}, "missing OUT or --discard"},
        {{"recover", "--discard"}, "--discard needs the number"},
        {{"recover", "1", "o.wav", "p.wav"}, "'p.wav'"},
        {{"recover", "--force"}, "'--force'"},
    };
    for (const auto& [args, named] : cases) {
        const CliResult r = sandbox.run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace tarvo::testing
