#include "platform/qt/qtshell.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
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

// The desktop's opener (xdg-open on PATH, here a script) that ends with a failure (3: no
// program for the document) is told through the callback, later, from the event loop; one
// that succeeds is not; the call itself returns at once either way.
TEST(QtShell, OpenerThatFindsNoProgramIsTold) {
    QTemporaryDir dir;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8() + ":" + oldPath);
    for (const int status : {3, 0}) {
        QFile script(dir.filePath("xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$0.args\"\nexit " +
                     QByteArray::number(status) + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(dir.filePath("xdg-open.args"));

        QtShell shell;
        int told = 0;
        ASSERT_TRUE(shell.openDocument("/opt/tarvo/help/index.html", SW_SHOWMAXIMIZED,
                                       [&told] { ++told; }));
        EXPECT_EQ(told, 0);
        const QDeadlineTimer deadline(20000);
        while (!QFileInfo::exists(dir.filePath("xdg-open.args")) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Long enough for the opener's end to arrive.
        const QDeadlineTimer settle(status == 0 ? 500 : 20000);
        while (told == 0 && !settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(told, status == 0 ? 0 : 1) << status;
        QFile args(dir.filePath("xdg-open.args"));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        EXPECT_EQ(args.readAll(), "file:///opt/tarvo/help/index.html");
    }
    qputenv("PATH", oldPath);
}

}  // namespace
}  // namespace tarvo::platform

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
