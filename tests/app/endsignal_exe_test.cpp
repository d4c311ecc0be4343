#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/programhome.h"
#include "app/virtualdisplay.h"
#include "platform/mci/spoolrecovery.h"

namespace {

using tarvo::testing::ProgramHome;
using tarvo::testing::startProgram;

// Sends SIGTERM and expects a normal end with status 0.
void terminate(QProcess& tarvo) {
    tarvo.terminate();
    ASSERT_TRUE(tarvo.waitForFinished(15000));
    EXPECT_EQ(tarvo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tarvo.exitCode(), 0);
}

// True when another process holds the lock of `path` (the program reserves a recording it
// offers for recovery that way).
bool lockedElsewhere(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

// SIGTERM to the real window program while it waits in a modal question (the recovery
// question about a recording an earlier run left): the program ends normally, without
// waiting for an answer, after writing its settings, and the recording stays for the next
// start.
TEST(EndSignalExecutable, TermDuringAQuestionWritesSettingsAndKeepsTheRecording) {
    tarvo::testing::testApp();
    ProgramHome home;
    QProcessEnvironment env = home.environment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const std::string spool = home.spoolFolder() + "/spool-999999-0";
    std::ofstream(spool + ".pcm", std::ios::binary) << std::string(8000, '\x80');
    std::ofstream(spool + ".info") << "pid=999999\nsamplespersec=8000\nchannels=1\n"
                                      "bitspersample=8\nstarted=2026-12-12T21:30:05Z\n";

    QProcess tarvo;
    ASSERT_TRUE(startProgram(tarvo, env, {}));
    // The question is about to show once the program holds the recording's lock.
    QDeadlineTimer deadline(30000);
    while (!lockedElsewhere(spool + ".pcm") && !deadline.hasExpired()) QThread::msleep(20);
    ASSERT_TRUE(lockedElsewhere(spool + ".pcm")) << "the recovery question did not come";
    QThread::msleep(300);

    terminate(tarvo);
    EXPECT_NE(home.settings().find("Rate"), std::string::npos) << home.settings();
    tarvo::platform::mci::SpoolRecovery recovery(home.spoolFolder());
    const auto found = recovery.findUnsaved();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].lengthBytes, 8000u);
}

// Under a virtual display, Record pressed in the real window program and then SIGTERM: the
// program ends normally, the settings are written and the recording is offered at the next
// start.
TEST(EndSignalExecutable, TermWhileRecordingKeepsTheRecording) {
    tarvo::testing::testApp();
    tarvo::testing::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb or dbus-daemon is missing";
    ProgramHome home;

    QProcess tarvo;
    ASSERT_TRUE(startProgram(tarvo, display.environment(home.environment()), {}));
    const QString window = display.waitForWindow("^Tarvo$");
    ASSERT_FALSE(window.isEmpty()) << "xdotool is missing or the window did not show";
    display.press(window, {"alt+c"});  // Re&cord

    // Recording: the spool grows.
    QDeadlineTimer deadline(20000);
    std::uintmax_t recorded = 0;
    while (recorded < 20000 && !deadline.hasExpired()) {
        QThread::msleep(100);
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(home.spoolFolder(), ec))
            if (entry.path().extension() == ".pcm") recorded = entry.file_size(ec);
    }
    ASSERT_GE(recorded, 20000u) << "Record did not start a recording";

    terminate(tarvo);
    EXPECT_NE(home.settings().find("Rate"), std::string::npos) << home.settings();
    tarvo::platform::mci::SpoolRecovery recovery(home.spoolFolder());
    const auto found = recovery.findUnsaved();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_GE(found[0].lengthBytes, recorded);
}

// SIGTERM while a message box of the start-up is open (a file named on the command line that
// does not exist: "File not found") ends the program at once through the window's shutdown:
// status 0 and the settings written, without waiting for the box's answer.
TEST(EndSignalExecutable, TermDuringAStartUpMessageBoxEndsTheProgram) {
    tarvo::testing::testApp();
    tarvo::testing::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb or dbus-daemon is missing";
    ProgramHome home;
    QProcess tarvo;
    ASSERT_TRUE(startProgram(tarvo, display.environment(home.environment()),
                             {home.root.path() + "/no-such-take.wav"}));
    // The box is the only window titled Tarvo until it is answered.
    ASSERT_FALSE(display.waitForWindow("^Tarvo$").isEmpty()) << "the message box did not show";
    QThread::msleep(300);

    terminate(tarvo);
    EXPECT_NE(home.settings().find("Rate"), std::string::npos) << home.settings();
}

}  // namespace
