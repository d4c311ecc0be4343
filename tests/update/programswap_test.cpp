#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/debian/posixprogramswap.h"
#include "platform/dl/backendmodule.h"
#include "update/minisigntool.h"

namespace {

namespace fs = std::filesystem;
using tarvo::test::ReadText;
using tarvo::test::WriteText;

class ProgramSwapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/bin";
        fs::create_directory(folder);
        target = folder + "/tarvo";
        WriteText(target, "old program");
        fs::permissions(target, fs::perms(0750));
        victim = dir.path().toStdString() + "/victim";
        WriteText(victim, "not to be touched");
    }

    std::unique_ptr<tarvo::platform::StagedProgram> staged(const std::string& content) {
        auto file = swap.stage(folder);
        EXPECT_TRUE(file);
        if (!file) return nullptr;
        EXPECT_EQ(fs::path(file->path()).parent_path(), fs::path(folder));
        EXPECT_EQ(fs::status(file->path()).permissions() & fs::perms::all, fs::perms(0600));
        const std::string half = content.substr(0, content.size() / 2);
        EXPECT_TRUE(file->write(reinterpret_cast<const std::uint8_t*>(half.data()), half.size()));
        const std::string rest = content.substr(half.size());
        EXPECT_TRUE(file->write(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()));
        EXPECT_TRUE(file->finish());
        return file;
    }

    int updateFiles() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            count += entry.path().filename().string().rfind(".tarvo-update-", 0) == 0;
        return count;
    }

    QTemporaryDir dir;
    std::string folder, target, victim;
    tarvo::platform::debian::PosixProgramSwap swap;
};

// The new file takes the program's place and permissions; the old one stays as the backup,
// made anew where a link to another file had been planted, which is left untouched.
TEST_F(ProgramSwapTest, InstallKeepsTheBackupWithoutFollowingAPlantedLink) {
    fs::create_symlink(victim, target + ".old");
    const std::string program(200000, 'n');  // more than the write buffer
    auto file = staged(program);
    ASSERT_TRUE(file);
    EXPECT_EQ(swap.install(*file, target, target + ".old"), "");
    file.reset();
    EXPECT_EQ(ReadText(target), program);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0750));
    EXPECT_FALSE(fs::is_symlink(target + ".old"));
    EXPECT_EQ(ReadText(target + ".old"), "old program");
    EXPECT_EQ(ReadText(victim), "not to be touched");
    EXPECT_EQ(updateFiles(), 0);
}

// What cannot be done leaves the program as it was; a staged file that is dropped goes.
TEST_F(ProgramSwapTest, FailureAndDropLeaveTheProgram) {
    fs::create_directory(target + ".old");
    auto file = staged("new program");
    ASSERT_TRUE(file);
    const std::string reason = swap.install(*file, target, target + ".old");
    EXPECT_NE(reason.find("tarvo.old"), std::string::npos) << reason;
    EXPECT_EQ(ReadText(target), "old program");
    EXPECT_EQ(updateFiles(), 1);
    file.reset();
    EXPECT_EQ(updateFiles(), 0);
    EXPECT_EQ(ReadText(target), "old program");
}

// Leftovers are the update files nobody holds: a running update's file stays, and a link of
// that name is neither followed nor removed.
TEST_F(ProgramSwapTest, LeftoversAreOnlyUnheldFiles) {
    WriteText(folder + "/.tarvo-update-Ab12Cd", "left by a crash");
    fs::create_symlink(victim, folder + "/.tarvo-update-link");
    auto running = staged("being downloaded");
    ASSERT_TRUE(running);
    EXPECT_EQ(swap.removeLeftovers(folder), 1);
    EXPECT_FALSE(fs::exists(folder + "/.tarvo-update-Ab12Cd"));
    EXPECT_TRUE(fs::exists(running->path()));
    EXPECT_TRUE(fs::is_symlink(folder + "/.tarvo-update-link"));
    EXPECT_EQ(ReadText(victim), "not to be touched");
    EXPECT_EQ(ReadText(target), "old program");
}

// The lock is one process's at a time (a second holder, even in this process, is refused)
// and never goes through a link planted at its name; inspect reads what the file declares
// (a marker cut by a block's end included), and the record counts only while the file holds
// the bytes it was made for.
TEST_F(ProgramSwapTest, LockInspectAndRecord) {
    using Kind = tarvo::platform::ProgramFacts::Kind;
    bool busy = true;
    auto lock = swap.lock(target, busy);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(busy);
    EXPECT_FALSE(swap.lock(target, busy));
    EXPECT_TRUE(busy);

    struct Case {
        const char* name;
        std::string content;
        fs::perms mode;
        Kind kind;
        std::string version;
    };
    const std::string marker = tarvo::platform::kProgramMarker;
    const std::string padding((1 << 20) - 10, 'p');  // the marker crosses the first block's end
    const Case cases[] = {
        {"marked",
         "\x7f"
         "ELF" +
             marker + "1.146" + '\0',
         fs::perms(0755), Kind::Program, "1.146"},
        {"across blocks", padding + marker + "2.0.1" + '\0', fs::perms(0700), Kind::Program,
         "2.0.1"},
        {"at the very end", "x" + marker + "1.2", fs::perms(0755), Kind::Program, "1.2"},
        {"searching text first", marker + '\0' + marker + "." + '\0' + marker + "3.1",
         fs::perms(0755), Kind::Program, "3.1"},
        {"no marker", "#!/bin/sh\n", fs::perms(0755), Kind::NotTarvo, ""},
        {"not executable", marker + "1.146", fs::perms(0644), Kind::NotExecutable, "1.146"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(target, c.content);
        fs::permissions(target, c.mode);
        const auto facts = lock->inspect();
        EXPECT_EQ(facts.kind, c.kind);
        EXPECT_EQ(facts.declaredVersion, c.version);
        EXPECT_EQ(facts.recordedVersion, "");
        EXPECT_FALSE(facts.carriesModules);
    }
    fs::permissions(target, fs::perms(0755));
    EXPECT_TRUE(lock->record("1.150"));
    EXPECT_EQ(lock->inspect().recordedVersion, "1.150");
    WriteText(target, "changed " + marker + "1.146");
    EXPECT_EQ(lock->inspect().recordedVersion, "");
    // A file an update installed is Tarvo's by its record, marked or not.
    WriteText(target, "unmarked");
    EXPECT_EQ(lock->inspect().kind, Kind::NotTarvo);
    EXPECT_TRUE(lock->record("1.151"));
    EXPECT_EQ(lock->inspect().kind, Kind::Program);
    EXPECT_EQ(lock->inspect().recordedVersion, "1.151");
    // The checksum read ahead from the file that then takes the program's place; a stop
    // set meanwhile gives up.
    // Reading it ahead also tells whether it declares that it carries its modules.
    const std::string modules =
        std::string(tarvo::platform::kModulesMarker) + tarvo::platform::kModulesEmbedded;
    WriteText(folder + "/next", "next " + marker + "1.160");
    const std::atomic<bool> stop{true};
    bool carries = true;
    EXPECT_FALSE(lock->prepareRecord(folder + "/next", &stop));
    EXPECT_TRUE(lock->prepareRecord(folder + "/next", nullptr, &carries));
    EXPECT_FALSE(carries);
    WriteText(folder + "/next", padding + "xxxxx" + modules + "next " + marker + "1.160");
    EXPECT_TRUE(lock->prepareRecord(folder + "/next", nullptr, &carries));
    EXPECT_TRUE(carries);
    fs::rename(folder + "/next", target);
    EXPECT_TRUE(lock->record("1.161"));
    EXPECT_EQ(lock->inspect().recordedVersion, "1.161");
    lock.reset();
    ASSERT_TRUE((lock = swap.lock(target, busy)));

    lock.reset();
    fs::remove(folder + "/.tarvo.installed");
    fs::create_symlink(victim, folder + "/.tarvo.installed");
    EXPECT_FALSE(swap.lock(target, busy));
    EXPECT_FALSE(busy);
    EXPECT_EQ(ReadText(victim), "not to be touched");
}

// At a program's start the leftovers go on a thread of their own: the call returns at
// once, a held file stays.
TEST_F(ProgramSwapTest, LeftoversGoInTheBackground) {
    WriteText(folder + "/.tarvo-update-Kil9Ed", std::string(1 << 20, 'k'));
    auto running = staged("being downloaded");
    ASSERT_TRUE(running);
    tarvo::platform::debian::RemoveLeftoversInBackground(folder);
    for (int wait = 0; wait < 1000 && fs::exists(folder + "/.tarvo-update-Kil9Ed"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(folder + "/.tarvo-update-Kil9Ed"));
    EXPECT_TRUE(fs::exists(running->path()));
}

// The window program the build makes declares its own version, and that it carries its
// modules exactly in the single-file build.
TEST_F(ProgramSwapTest, TheBuiltWindowProgramDeclaresItsVersion) {
    const std::string copy = folder + "/tarvo";
    fs::copy_file(TARVO_WINDOW, copy, fs::copy_options::overwrite_existing);
    bool busy = false;
    auto lock = swap.lock(copy, busy);
    ASSERT_TRUE(lock);
    const auto facts = lock->inspect();
    EXPECT_EQ(facts.kind, tarvo::platform::ProgramFacts::Kind::Program);
    EXPECT_EQ(facts.declaredVersion, TARVO_VERSION);
    EXPECT_EQ(facts.carriesModules, tarvo::platform::dl::ProgramCarriesModules());
}

}  // namespace
