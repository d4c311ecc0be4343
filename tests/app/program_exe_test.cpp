#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>
#include <string>
#include <vector>

#include "app/programhome.h"
#include "app/virtualdisplay.h"
#include "platform/mci/wavefile.h"

namespace {

using tarvo::testing::ProgramHome;

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Runs the window program with `args` in `env` to its end (at most 30 s).
Outcome run(const QStringList& args, const QProcessEnvironment& env, const QString& folder = {}) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    p.start(TARVO_EXECUTABLE, args);
    Outcome r;
    if (!p.waitForStarted(10000)) return r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    } else if (p.exitStatus() == QProcess::NormalExit) {
        r.exitCode = p.exitCode();
    }
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// --help and --version print and end with status 0 without any window, also with no display
// at all; an option the program does not know prints the usage to standard error, status 2.
TEST(ProgramArguments, HelpVersionAndUnknownOptions) {
    tarvo::testing::testApp();
    ProgramHome home;
    QProcessEnvironment noDisplay = home.environment();
    noDisplay.remove("DISPLAY");
    noDisplay.remove("WAYLAND_DISPLAY");
    noDisplay.remove("QT_QPA_PLATFORM");
    const Outcome help = run({"--help"}, noDisplay);
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: tarvo ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const Outcome version = run({"--version"}, noDisplay);
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "tarvo " TARVO_VERSION "\n");
    EXPECT_EQ(run({"-h"}, noDisplay).out, help.out);

    QProcessEnvironment offscreen = home.environment();
    offscreen.insert("QT_QPA_PLATFORM", "offscreen");
    const Outcome unknown = run({"--verbose"}, offscreen);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.out, "");
    // (The toolkit may put warnings of its own first.)
    EXPECT_NE(unknown.err.find("tarvo: unknown option '--verbose'\n\n" + help.out),
              std::string::npos)
        << unknown.err;
    // The toolkit's own options are not the program's to refuse.
    const Outcome qtOption = run({"-style", "fusion", "--bogus"}, offscreen);
    EXPECT_EQ(qtOption.exitCode, 2);
    EXPECT_NE(qtOption.err.find("tarvo: unknown option '--bogus'\n"), std::string::npos)
        << qtOption.err;
}

// Writes a WAVE file of `seconds` of a quiet 8 kHz mono 8-bit tone.
void writeWave(const std::string& path, int seconds) {
    const tarvo::platform::mci::PcmFormat format{8000, 1, 8};
    const std::uint32_t bytes = 8000u * static_cast<std::uint32_t>(seconds);
    const auto header = tarvo::platform::mci::waveHeader(format, bytes);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(header.data()), header.size());
    for (std::uint32_t i = 0; i < bytes; ++i) file.put(static_cast<char>(i % 16 < 8 ? 0x84 : 0x7C));
}

// After "--" a file name starting with "-" is a file, opened as with Open: the program
// looks for it (as strace sees) and does not take it for an option.
TEST(ProgramArguments, DoubleDashOpensAFileNamedLikeAnOption) {
    tarvo::testing::testApp();
    ProgramHome home;
    QProcessEnvironment env = home.environment();
    const std::string file = home.work().toStdString() + "/-name.wav";
    writeWave(file, 1);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString log = home.root.path() + "/files.log";
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.work());
    p.start("timeout", {"-k", "5", "60", "strace", "-f", "-qq", "-e", "trace=%file", "-o", log,
                        TARVO_EXECUTABLE, "--", "-name.wav"});
    ASSERT_TRUE(p.waitForStarted(10000));
    QDeadlineTimer deadline(40000);
    std::string seen;
    while (!deadline.hasExpired() && seen.find("\"" + file + "\"") == std::string::npos) {
        QThread::msleep(200);
        std::ifstream in(log.toStdString());
        seen.assign(std::istreambuf_iterator<char>(in), {});
    }
    p.terminate();
    if (!p.waitForFinished(15000)) p.kill();
    p.waitForFinished();
    EXPECT_NE(seen.find("\"" + file + "\""), std::string::npos) << "the file was never looked at";
    EXPECT_NE(p.exitCode(), 2) << p.readAllStandardError().toStdString();
}

// Play of an opened file leaves the window working: with a 30-second file playing, Stop and
// then Exit (F4) end the program within seconds, not when the file has ended.
TEST(ProgramWindow, PlayOfAnOpenedFileDoesNotHoldTheWindow) {
    tarvo::testing::testApp();
    tarvo::testing::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb or dbus-daemon is missing";
    ProgramHome home;
    const std::string file = home.root.path().toStdString() + "/long.wav";
    writeWave(file, 30);
    QProcess tarvo;
    ASSERT_TRUE(tarvo::testing::startProgram(tarvo, display.environment(home.environment()),
                                             {QString::fromStdString(file)}));
    const QString window = display.waitForWindow("^Tarvo$");
    ASSERT_FALSE(window.isEmpty()) << "xdotool is missing or the window did not show";
    display.press(window, {"alt+p"});  // &Play
    QThread::msleep(1500);
    QElapsedTimer answered;
    answered.start();
    display.press(window, {"alt+t"});  // S&top
    display.press(window, {"F4"});     // Exit(&E)
    ASSERT_TRUE(tarvo.waitForFinished(10000)) << "the window did not answer while the file played";
    EXPECT_LT(answered.elapsed(), 10000);
    EXPECT_EQ(tarvo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tarvo.exitCode(), 0);
}

}  // namespace
