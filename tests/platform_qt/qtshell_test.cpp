#include "platform/qt/qtshell.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace tarvo::platform {
namespace {

// Programs are found on PATH by bare name; unknown names are not.
TEST(QtShell, ProgramExists) {
    QtShell shell;
    EXPECT_TRUE(shell.programExists("sh"));
    EXPECT_FALSE(shell.programExists("tarvo-no-such-program"));
    EXPECT_FALSE(shell.programExists(""));
}

// Arguments reach the program literally, shell characters included; a missing program or
// an empty list does not start.
TEST(QtShell, StartProgramWithoutShell) {
    QTemporaryDir dir;
    const QString literal = dir.filePath("a; touch injected $(echo b) 'c'");
    QtShell shell;
    ASSERT_TRUE(shell.startProgram({"touch", literal.toStdString()}, SW_HIDE));
    const QDeadlineTimer deadline(60000);
    while (!QFileInfo::exists(literal) && !deadline.hasExpired()) QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(literal));
    EXPECT_FALSE(QFileInfo::exists("injected"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("injected")));
    EXPECT_FALSE(shell.startProgram({"tarvo-no-such-program"}, SW_SHOWNORMAL));
    EXPECT_FALSE(shell.startProgram({}, SW_SHOWNORMAL));
}

}  // namespace
}  // namespace tarvo::platform

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
