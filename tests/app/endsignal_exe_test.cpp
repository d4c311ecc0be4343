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
#include <fstream>
#include <string>

#include "platform/mci/spoolrecovery.h"

namespace {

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
TEST(EndSignalExecutable, TermWritesSettingsAndKeepsTheRecording) {
    static int argc = 1;
    static char name[] = "endsignal_exe_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);

    QTemporaryDir root;
    const QString config = root.path() + "/config";
    const QString cache = root.path() + "/cache";
    QDir(root.path()).mkpath("cache/tarvo");
    QDir(root.path()).mkpath("home");
    const std::string spool = cache.toStdString() + "/tarvo/spool-999999-0";
    std::ofstream(spool + ".pcm", std::ios::binary) << std::string(8000, '\x80');
    std::ofstream(spool + ".info") << "pid=999999\nsamplespersec=8000\nchannels=1\n"
                                      "bitspersample=8\nstarted=2026-12-12T21:30:05Z\n";

    QProcess tarvo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_CACHE_HOME", cache);
    env.insert("HOME", root.path() + "/home");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    tarvo.setProcessEnvironment(env);
    tarvo.setProcessChannelMode(QProcess::ForwardedChannels);
    tarvo.start(TARVO_EXECUTABLE, {});
    ASSERT_TRUE(tarvo.waitForStarted(10000));
    // The question is about to show once the program holds the recording's lock.
    QDeadlineTimer deadline(30000);
    while (!lockedElsewhere(spool + ".pcm") && !deadline.hasExpired()) QThread::msleep(20);
    ASSERT_TRUE(lockedElsewhere(spool + ".pcm")) << "the recovery question did not come";
    QThread::msleep(300);

    tarvo.terminate();  // SIGTERM
    ASSERT_TRUE(tarvo.waitForFinished(15000));
    EXPECT_EQ(tarvo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tarvo.exitCode(), 0);

    std::ifstream settings(config.toStdString() + "/tarvo/settings.ini");
    const std::string text((std::istreambuf_iterator<char>(settings)), {});
    EXPECT_NE(text.find("Rate"), std::string::npos) << text;
    tarvo::platform::mci::SpoolRecovery recovery(cache.toStdString() + "/tarvo");
    const auto found = recovery.findUnsaved();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].lengthBytes, 8000u);
}

}  // namespace
