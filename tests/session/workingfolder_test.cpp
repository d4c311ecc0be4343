#include "session/workingfolder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/stdfs/stdfilesystem.h"

namespace tarvo {
namespace {

// Automatic saves go to the start folder when a file can be created there, else home.
TEST(AutomaticSaveFolder, StartFolderWhenWritableElseHome) {
    QTemporaryDir start;
    ASSERT_TRUE(start.isValid());
    platform::StdFileSystem files;
    const std::string home = "/home/someone";
    struct Case {
        std::string startFolder;
        std::string want;
    };
    const Case cases[] = {
        {start.path().toStdString(), start.path().toStdString()},
        {start.filePath("missing").toStdString(), home},
        {"", home},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(automaticSaveFolder(files, c.startFolder, home), c.want) << c.startFolder;
    }
}

}  // namespace
}  // namespace tarvo
