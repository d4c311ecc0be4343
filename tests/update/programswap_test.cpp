#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTemporaryDir>
#include <filesystem>

#include "platform/debian/posixprogramswap.h"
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

}  // namespace
