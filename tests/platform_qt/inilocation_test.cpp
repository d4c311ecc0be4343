#include "settings/inilocation.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <set>

#include "platform/stdfs/stdfilesystem.h"

namespace tarvo {
namespace {

// A file system whose folders and their writability are set by the test.
class ScriptedFolders : public platform::FileSystem {
public:
    std::string program = "/opt/tarvo";
    bool programWritable = false;
    std::set<std::string> files;
    std::set<std::string> writableFiles;

    bool exists(const std::string& path) override { return files.count(path) > 0; }
    bool remove(const std::string&) override { return false; }
    bool rename(const std::string&, const std::string&) override { return false; }
    bool createEmpty(const std::string&) override { return false; }
    std::string shortPathName(const std::string& path) override { return exists(path) ? path : ""; }
    std::string programFolder() override { return program; }
    std::string configFolder() override { return "/home/u/.config/tarvo"; }
    std::string cacheFolder() override { return "/home/u/.cache/tarvo"; }
    bool isWritableFolder(const std::string& folder) override {
        return folder == program && programWritable;
    }
    bool isWritableFile(const std::string& path) override { return writableFiles.count(path) > 0; }
};

// The INI file sits beside the program only when the program runs from a folder of its own
// (its Language folder beside it) that is writable or already holds a writable Tarvo.ini;
// an installed program (no Language folder beside it), even in a writable folder as for
// root, keeps it in the user's config folder.
TEST(IniLocation, ChoosesProgramOrConfigFolder) {
    struct Case {
        std::string program;
        bool ownFolder, programWritable, iniExists, iniWritable;
        std::string path;
    };
    const std::string beside = "/opt/tarvo/Tarvo.ini";
    const std::string config = "/home/u/.config/tarvo/Tarvo.ini";
    const Case cases[] = {
        {"/opt/tarvo", true, true, false, false, beside},
        {"/opt/tarvo", true, true, true, false, beside},
        {"/opt/tarvo", true, false, true, true, beside},
        {"/opt/tarvo", true, false, true, false, config},
        {"/opt/tarvo", true, false, false, false, config},
        {"/opt/tarvo", false, true, false, false, config},
        {"/opt/tarvo", false, true, true, true, config},
        {"", false, false, false, false, config},
    };
    for (const Case& c : cases) {
        ScriptedFolders files;
        files.program = c.program;
        files.programWritable = c.programWritable;
        if (c.ownFolder) files.files.insert(c.program + "/Language");
        if (c.iniExists) files.files.insert(beside);
        if (c.iniWritable) files.writableFiles.insert(beside);
        EXPECT_EQ(iniFilePath(files), c.path)
            << c.ownFolder << c.programWritable << c.iniExists << c.iniWritable;
    }
}

// The settings store stays in the user's config folder even when the INI file does not.
TEST(IniLocation, SettingsStoreInConfigFolder) {
    ScriptedFolders files;
    files.programWritable = true;
    EXPECT_EQ(settingsStorePath(files), "/home/u/.config/tarvo/settings.ini");
}

// A build tree is writable, so a development build keeps its INI file beside the program.
TEST(IniLocation, DevelopmentBuildUsesProgramFolder) {
    platform::StdFileSystem files;
    EXPECT_EQ(iniFilePath(files), files.programFolder() + "/Tarvo.ini");
}

}  // namespace
}  // namespace tarvo
