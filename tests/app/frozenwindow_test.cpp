// The window driven with the keyboard while its sound server hangs (held with SIGSTOP for
// 8 s): Record and Stop take effect at once, and the recording (its spool, which the window
// keeps until the next recording) has the length of the time between them.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "app/programhome.h"
#include "app/virtualdisplay.h"
#include "robust/private_server.h"

namespace {

using tarvo::testing::PrivateServer;
using tarvo::testing::ProgramHome;

// The spool of the recording in `folder`: its length in bytes and its byte rate; a rate of
// 0 when there is none.
struct SpoolState {
    qint64 bytes = 0;
    int bytesPerSec = 0;
};
SpoolState spoolIn(const std::string& folder) {
    SpoolState state;
    const QDir dir(QString::fromStdString(folder));
    const QStringList infos = dir.entryList({"spool-*.info"}, QDir::Files);
    if (infos.isEmpty()) return state;
    std::ifstream info(dir.filePath(infos.first()).toStdString());
    std::map<std::string, int> values;
    for (std::string line; std::getline(info, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    QString pcm = infos.first();
    pcm.replace(".info", ".pcm");
    state.bytes = QFileInfo(dir.filePath(pcm)).size();
    state.bytesPerSec = values["samplespersec"] * values["channels"] * values["bitspersample"] / 8;
    return state;
}

TEST(FrozenWindow, RecordAndStopTakeEffectWhileTheServerHangs) {
    tarvo::testing::testApp();
    tarvo::testing::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb or dbus-daemon is missing";
    PrivateServer server;
    ASSERT_TRUE(server.start());
    ProgramHome home;
    QProcessEnvironment env = display.environment(home.environment());
    env.insert("PULSE_SERVER", server.address());
    QProcess tarvo;
    ASSERT_TRUE(tarvo::testing::startProgram(tarvo, env, {}));
    const QString window = display.waitForWindow("^Tarvo$");
    ASSERT_FALSE(window.isEmpty()) << "xdotool is missing or the window did not show";

    // A guard lets the server go even when the test is killed.
    QProcess guard;
    guard.setProgram("bash");
    // Its sleep goes with it when it is ended.
    guard.setArguments({"-c", "sleep 60 & s=$!; trap 'kill $s; exit 0' TERM; wait $s; kill -CONT " +
                                  QString::number(server.pid())});
    guard.setStandardOutputFile(QProcess::nullDevice());
    guard.setStandardErrorFile(QProcess::nullDevice());
    qint64 guardPid = 0;
    guard.startDetached(&guardPid);
    ASSERT_TRUE(server.pause());
    QElapsedTimer clock;
    clock.start();
    display.press(window, {"alt+c"});  // Re&cord
    const qint64 recordAt = clock.elapsed();
    // The hang is recorded as silence on the clock: the spool grows while it lasts.
    qint64 grewAt = -1;
    while (clock.elapsed() < 8000) {
        if (spoolIn(home.spoolFolder()).bytes > 0 && grewAt < 0) grewAt = clock.elapsed();
        QThread::msleep(50);
    }
    display.press(window, {"alt+t"});  // S&top
    const qint64 stopAt = clock.elapsed();
    // The recording ends with the key: its spool stops growing.
    qint64 lastGrowth = stopAt;
    qint64 bytes = spoolIn(home.spoolFolder()).bytes;
    while (clock.elapsed() < lastGrowth + 1000 && clock.elapsed() < stopAt + 10000) {
        QThread::msleep(50);
        const qint64 now = spoolIn(home.spoolFolder()).bytes;
        if (now != bytes) lastGrowth = clock.elapsed();
        bytes = now;
    }
    server.resume();
    if (guardPid > 0) ::kill(static_cast<pid_t>(guardPid), SIGTERM);
    const SpoolState spool = spoolIn(home.spoolFolder());

    std::printf("silence recorded %lld ms after Record; growth ended %lld ms after Stop\n",
                static_cast<long long>(grewAt - recordAt),
                static_cast<long long>(lastGrowth - stopAt));
    EXPECT_GE(grewAt, 0) << "nothing was recorded while the server hung";
    EXPECT_LT(grewAt - recordAt, 2000) << "Record waited for the hung server";
    EXPECT_LT(lastGrowth - stopAt, 1000) << "Stop waited for the hung server";
    ASSERT_GT(spool.bytesPerSec, 0);
    EXPECT_NEAR(static_cast<double>(spool.bytes) / spool.bytesPerSec,
                static_cast<double>(stopAt - recordAt) / 1000, 0.5);
    display.press(window, {"F4"});  // Exit: the recording was not saved, so it asks
    tarvo.terminate();
    if (!tarvo.waitForFinished(15000)) tarvo.kill();
    tarvo.waitForFinished();
}

}  // namespace
