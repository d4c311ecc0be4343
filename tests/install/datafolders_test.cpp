#include "settings/datafolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/test_folder.h"
#include "platform/xdg/xdgfolders.h"

namespace tarvo {
namespace {

using Strings = std::vector<std::string>;
using testing::TestFolder;

void touch(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x\n";
}

// The program's own data folder is its folder in a build tree and ../share/tarvo in an
// installed prefix (also when the prefix is not /usr). The user's data folder comes first,
// the system's data folders last, each folder once however it is written.
TEST(DataFolders, OrderOfTheFolders) {
    TestFolder root;
    touch(root / "build/bin/Language/English.lng");
    touch(root / "opt/sound/share/tarvo/Language/English.lng");
    std::filesystem::create_directories(root / "opt/sound/bin");

    const DataFolders build = findDataFolders(root / "build/bin", "");
    EXPECT_EQ(build.folders, Strings{root / "build/bin"});
    EXPECT_EQ(build.languageFolders(), Strings{root / "build/bin/Language"});
    EXPECT_EQ(build.helpPage(), root / "build/bin/help/index.html");

    const DataFolders installed =
        findDataFolders(root / "opt/sound/bin", root / "home/data",
                        {root / "usr/share", root / "opt/sound/share/", root / "usr/share"});
    EXPECT_EQ(installed.folders, (Strings{root / "home/data/tarvo", root / "opt/sound/share/tarvo",
                                          root / "usr/share/tarvo"}));
    EXPECT_EQ(installed.languageFolders(),
              (Strings{root / "home/data/tarvo/Language", root / "opt/sound/share/tarvo/Language",
                       root / "usr/share/tarvo/Language"}));
}

// The help page is the first one found, the program's own before the system's; without any,
// the place in the best folder is named.
TEST(DataFolders, HelpPageIsSearched) {
    TestFolder root;
    const DataFolders folders{{root / "user", root / "own", root / "system"}};
    EXPECT_EQ(folders.helpPage(), root / "user/help/index.html");
    touch(root / "system/help/index.html");
    EXPECT_EQ(folders.helpPage(), root / "system/help/index.html");
    touch(root / "own/help/index.html");
    EXPECT_EQ(folders.helpPage(), root / "own/help/index.html");
    touch(root / "user/help/index.html");
    EXPECT_EQ(folders.helpPage(), root / "user/help/index.html");
}

// The list holds the files of all folders once each, without other files, ordered by name
// whatever the case; a name is read from the best folder first.
TEST(DataFolders, LanguageFilesOfAllFolders) {
    TestFolder root;
    const DataFolders folders{{root / "user/tarvo", root / "share/tarvo", root / "usr/tarvo"}};
    for (const char* name : {"English.lng", "German.lng", "notes.txt"})
        touch(root / "share/tarvo/Language/" + name);
    for (const char* name : {"German.lng", "finnish.lng", "Klingon.lng"})
        touch(root / "user/tarvo/Language/" + name);
    touch(root / "usr/tarvo/Language/Swedish.lng");
    std::filesystem::create_directories(root / "share/tarvo/Language/Folder.lng");

    EXPECT_EQ(languageFileNames(folders),
              (Strings{"English.lng", "finnish.lng", "German.lng", "Klingon.lng", "Swedish.lng"}));
    EXPECT_EQ(
        languageFilePaths(folders, "German.lng"),
        (Strings{root / "user/tarvo/Language/German.lng", root / "share/tarvo/Language/German.lng",
                 root / "usr/tarvo/Language/German.lng"}));
}

// With the environment's XDG folders, files under $XDG_DATA_HOME/tarvo and under each of
// $XDG_DATA_DIRS' tarvo folders are all found beside the program's own.
TEST(DataFolders, FoundThroughTheXdgEnvironment) {
    TestFolder root;
    touch(root / "bin/Language/English.lng");
    touch(root / "home/tarvo/Language/Mine.lng");
    touch(root / "usr/share/tarvo/Language/German.lng");
    touch(root / "local/share/tarvo/Language/Finnish.lng");
    touch(root / "usr/share/tarvo/help/index.html");
    ::setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "local/share:relative/share:" + root / "usr/share").c_str(),
             1);
    const platform::XdgFolders xdg = platform::xdgFolders();
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");

    const DataFolders folders = findDataFolders(root / "bin", xdg.dataHome, xdg.dataDirs);
    EXPECT_EQ(folders.folders, (Strings{root / "home/tarvo", root / "bin",
                                        root / "local/share/tarvo", root / "usr/share/tarvo"}));
    EXPECT_EQ(languageFileNames(folders),
              (Strings{"English.lng", "Finnish.lng", "German.lng", "Mine.lng"}));
    EXPECT_EQ(folders.helpPage(), root / "usr/share/tarvo/help/index.html");
}

}  // namespace
}  // namespace tarvo
