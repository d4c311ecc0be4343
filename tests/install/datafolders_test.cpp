#include "settings/datafolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/test_folder.h"

namespace tarvo {
namespace {

using Strings = std::vector<std::string>;
using testing::TestFolder;

void touch(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x\n";
}

// The data folder is the program's own folder in a build tree and ../share/tarvo in an
// installed prefix (also when the prefix is not /usr); a user data folder adds the user's
// language folder.
TEST(DataFolders, BuildTreeOrInstalledPrefix) {
    TestFolder root;
    touch(root / "build/bin/Language/English.lng");
    touch(root / "opt/sound/share/tarvo/Language/English.lng");
    std::filesystem::create_directories(root / "opt/sound/bin");

    const DataFolders build = findDataFolders(root / "build/bin", "");
    EXPECT_EQ(build.dataFolder, root / "build/bin");
    EXPECT_EQ(build.languageFolder(), root / "build/bin/Language");
    EXPECT_EQ(build.helpPage(), root / "build/bin/help/index.html");
    EXPECT_EQ(build.userLanguageFolder, "");

    const DataFolders installed = findDataFolders(root / "opt/sound/bin", root / "home/data");
    EXPECT_EQ(installed.dataFolder, root / "opt/sound/share/tarvo");
    EXPECT_EQ(installed.languageFolder(), root / "opt/sound/share/tarvo/Language");
    EXPECT_EQ(installed.helpPage(), root / "opt/sound/share/tarvo/help/index.html");
    EXPECT_EQ(installed.userLanguageFolder, root / "home/data/tarvo/Language");
}

// The list holds the installed and the user's files once each, without other files, ordered
// by name whatever the case; the user's copy of a name is read first.
TEST(DataFolders, UserLanguageFilesJoinTheInstalledOnes) {
    TestFolder root;
    const DataFolders folders{root / "share/tarvo", root / "user/tarvo/Language"};
    for (const char* name : {"English.lng", "German.lng", "notes.txt"})
        touch(folders.languageFolder() + "/" + name);
    for (const char* name : {"German.lng", "finnish.lng", "Klingon.lng"})
        touch(folders.userLanguageFolder + "/" + name);
    std::filesystem::create_directories(folders.languageFolder() + "/Folder.lng");

    EXPECT_EQ(languageFileNames(folders),
              (Strings{"English.lng", "finnish.lng", "German.lng", "Klingon.lng"}));
    EXPECT_EQ(languageFilePaths(folders, "German.lng"),
              (Strings{root / "user/tarvo/Language/German.lng",
                       root / "share/tarvo/Language/German.lng"}));

    const DataFolders noUser{root / "share/tarvo", ""};
    EXPECT_EQ(languageFileNames(noUser), (Strings{"English.lng", "German.lng"}));
    EXPECT_EQ(languageFilePaths(noUser, "German.lng"),
              Strings{root / "share/tarvo/Language/German.lng"});
}

}  // namespace
}  // namespace tarvo
