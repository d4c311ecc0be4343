#include <gtest/gtest.h>

#include <unistd.h>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/auxcommands.h"
#include "platform/qt/qtshell.h"

namespace tarvo {
namespace {

// What the desktop's opener receives from the real shell: an xdg-open on PATH that writes
// its arguments to a file.
class ShellHandoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString opener = dir.filePath("xdg-open");
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ::setenv("PATH", (dir.path() + ":" + qgetenv("PATH")).toUtf8().constData(), 1);
        for (const char* name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP",
                                 "DESKTOP_SESSION", "KDE_FULL_SESSION"})
            ::unsetenv(name);
    }
    // The arguments the opener was started with, once it has run.
    QString handedOver() {
        const QString file = dir.filePath("xdg-open.args");
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(file); }, 20000));
        QTest::qWait(50);
        QFile args(file);
        EXPECT_TRUE(args.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(args.readAll());
        QFile::remove(file);
        return text;
    }

    QTemporaryDir dir;
};

// The bug-report link reaches the mail program as one argument with its blanks encoded, the
// form mail programs decode back to the subject "Bug in TarvoV1.145"; the help page as a file
// URL.
TEST_F(ShellHandoverTest, MailLinkAndHelpPage) {
    platform::QtShell shell;
    ASSERT_TRUE(shell.openDocument(AuxCommands::mailLink(), platform::SW_SHOWNORMAL));
    EXPECT_EQ(handedOver(), "mailto:bugs@tarvo.invalid?subject=Bug%20in%20TarvoV1.145\n");
    ASSERT_TRUE(shell.openDocument("/opt/tarvo/bin/help/index.html", platform::SW_SHOWMAXIMIZED));
    EXPECT_EQ(handedOver(), "file:///opt/tarvo/bin/help/index.html\n");
}

}  // namespace
}  // namespace tarvo

// The desktop services need a real display connection: the test runs itself again on a
// private X server (xvfb-run, package xvfb) with the xcb platform.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("TARVO_UNDER_XVFB")) {
        ::setenv("TARVO_UNDER_XVFB", "1", 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                   const_cast<char*>("-s"),
                                   const_cast<char*>("-screen 0 640x480x24 -nolisten tcp")};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("xvfb-run", args.data());
        std::perror("xvfb-run (package xvfb) could not be started");
        return 1;
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
