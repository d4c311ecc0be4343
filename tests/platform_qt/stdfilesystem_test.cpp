#include "platform/stdfs/stdfilesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <filesystem>

#include "platform/test_folder.h"

namespace tarvo::platform {
namespace {
namespace fs = std::filesystem;
using tarvo::testing::readText;
using tarvo::testing::writeText;

class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvGuard() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Config and cache folders come from the XDG variables when absolute, else from the home
// folder, always with "tarvo" appended, and exist once asked for.
TEST(StdFileSystem, UserFoldersFromEnvironment) {
    QTemporaryDir home, xdg;
    const std::string homePath = home.path().toStdString();
    const std::string xdgPath = xdg.path().toStdString();
    EnvGuard homeGuard("HOME", homePath.c_str());
    struct Case {
        const char* value;
        std::string config, cache;
    };
    const Case cases[] = {
        {xdgPath.c_str(), xdgPath + "/tarvo", xdgPath + "/tarvo"},
        {nullptr, homePath + "/.config/tarvo", homePath + "/.cache/tarvo"},
        {"relative", homePath + "/.config/tarvo", homePath + "/.cache/tarvo"},
    };
    StdFileSystem files;
    for (const Case& c : cases) {
        EnvGuard config("XDG_CONFIG_HOME", c.value);
        EnvGuard cache("XDG_CACHE_HOME", c.value);
        EXPECT_EQ(files.configFolder(), c.config);
        EXPECT_EQ(files.cacheFolder(), c.cache);
        EXPECT_TRUE(fs::is_directory(c.config));
        EXPECT_TRUE(fs::is_directory(c.cache));
    }
}

// Rename replaces an existing target, keeps a file renamed onto itself, and fails for a
// missing source or a folder as target.
TEST(StdFileSystem, RenameReplacesTarget) {
    QTemporaryDir dir;
    const std::string from = dir.filePath("short.wav").toStdString();
    const std::string to = dir.filePath("long name.wav").toStdString();
    const std::string folder = dir.filePath("folder").toStdString();
    fs::create_directory(folder);
    writeText(from, "new");
    writeText(to, "old");
    StdFileSystem files;
    EXPECT_TRUE(files.rename(from, to));
    EXPECT_EQ(readText(to), "new");
    EXPECT_FALSE(fs::exists(from));
    EXPECT_TRUE(files.rename(to, to));
    EXPECT_EQ(readText(to), "new");
    EXPECT_FALSE(files.rename(from, to));
    EXPECT_EQ(readText(to), "new");
    EXPECT_FALSE(files.rename(to, folder));
    EXPECT_EQ(readText(to), "new");
}

// A move to another file system copies and removes the source, replacing the target.
TEST(StdFileSystem, RenameAcrossFileSystems) {
    struct stat tmp {
    }, shm{};
    if (::stat("/tmp", &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 || tmp.st_dev == shm.st_dev ||
        !StdFileSystem().isWritableFolder("/dev/shm"))
        GTEST_SKIP() << "needs /tmp and /dev/shm on different file systems";
    QTemporaryDir here;
    QTemporaryDir there(QStringLiteral("/dev/shm/tarvo-XXXXXX"));
    const std::string from = here.filePath("take.wav").toStdString();
    const std::string to = there.filePath("take.wav").toStdString();
    writeText(from, "recording");
    writeText(to, "old");
    StdFileSystem files;
    EXPECT_TRUE(files.rename(from, to));
    EXPECT_EQ(readText(to), "recording");
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(
        std::distance(fs::directory_iterator(there.path().toStdString()), fs::directory_iterator()),
        1);
}

// Existence, short names (the path itself), creating, removing and writability probes.
TEST(StdFileSystem, FilesAndProbes) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("my take.wav").toStdString();
    const std::string missing = dir.filePath("missing/take.wav").toStdString();
    const std::string folder = dir.path().toStdString();
    StdFileSystem files;

    EXPECT_EQ(files.shortPathName(file), "");
    EXPECT_FALSE(files.exists(file));
    ASSERT_TRUE(files.createEmpty(file));
    EXPECT_TRUE(files.exists(file));
    EXPECT_EQ(files.shortPathName(file), file);
    EXPECT_EQ(files.shortPathName(folder), folder);
    writeText(file, "data");
    ASSERT_TRUE(files.createEmpty(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_FALSE(files.createEmpty(missing));

    EXPECT_TRUE(files.isWritableFolder(folder));
    EXPECT_FALSE(files.isWritableFolder(dir.filePath("missing").toStdString()));
    EXPECT_FALSE(files.isWritableFolder(file));
    EXPECT_FALSE(files.isWritableFolder(""));
    EXPECT_TRUE(files.isWritableFile(file));
    EXPECT_FALSE(files.isWritableFile(folder));
    EXPECT_FALSE(files.isWritableFile(missing));

    EXPECT_FALSE(files.remove(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(files.remove(file));
    EXPECT_FALSE(files.exists(file));
    EXPECT_FALSE(files.remove(file));
    // Only the created file was ever there: the probes left nothing behind.
    EXPECT_TRUE(fs::is_empty(folder));
}

// The program folder is the folder of the running executable.
TEST(StdFileSystem, ProgramFolder) {
    const std::string folder = StdFileSystem().programFolder();
    EXPECT_TRUE(fs::is_regular_file(folder + "/stdfilesystem_test")) << folder;
}

}  // namespace
}  // namespace tarvo::platform
