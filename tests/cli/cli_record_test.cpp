#include <gtest/gtest.h>

#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <vector>

#include "cli/clirun.h"
#include "platform/qt/qtsettingsstore.h"
#include "session/savenames.h"
#include "settings/datetext.h"
#include "settings/settings.h"

namespace tarvo::testing {
namespace {

constexpr double kToneHz = 1000;  // the test server's tarvo_sine, the default source

// Seconds of the statistics line "Length recording  2.001 s (...) | ..."; -1 when none.
double statisticsSeconds(const std::string& line) {
    const std::string key = "Length recording ";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return -1;
    try {
        return std::stod(line.substr(at + key.size()));
    } catch (...) {
        return -1;
    }
}

std::vector<std::string> statisticsLines(const std::string& out) {
    std::vector<std::string> found;
    for (const std::string& line : lines(out))
        if (statisticsSeconds(line) >= 0) found.push_back(line);
    return found;
}

// A WAVE file whose header agrees with its size: nothing cut off, nothing missing.
void expectComplete(const WaveFile& wave) {
    EXPECT_EQ(wave.formatTag, 1);
    EXPECT_EQ(wave.riffSize + 8, wave.fileSize);
    EXPECT_EQ(wave.dataSize, wave.data.size());
}

// Starts a recording and returns once its statistics show at least `seconds`.
bool recordUntil(QProcess& process, std::string& out, double seconds) {
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) return false;
        out += process.readAllStandardOutput().toStdString();
        for (const std::string& line : statisticsLines(out))
            if (statisticsSeconds(line) >= seconds) return true;
    }
    return false;
}

struct FormatCase {
    QStringList args;
    std::optional<SharedValues> stored;  // the window's stored format, if any
    int rate, channels, bits;            // what the file must have
    std::string statistics;              // the format part of the statistics line
};

SharedValues format(int rate, int channels, int bits) {
    SharedValues values;
    values.SampleRate = rate;
    values.ChannelCount = static_cast<std::int16_t>(channels);
    values.BitsPerSample = static_cast<std::int16_t>(bits);
    return values;
}

// "record --seconds 2" writes a complete WAVE of exactly 2 s of the default source's tone in the
// format asked for, a value not given coming from the window's stored settings; standard
// output carries the window's statistics text, one line a second, and names the file last.
TEST(CliRecord, TwoSecondsOfTheToneInTheFormatAsked) {
    const std::vector<FormatCase> cases{
        {{}, std::nullopt, 22050, 1, 8, "Mono -  8 Bits -  22050 Hz"},
        {{"--rate", "44100", "--channels", "2", "--bits", "16"},
         std::nullopt,
         44100,
         2,
         16,
         "Stereo -  16 Bits -  44100 Hz"},
        {{}, format(48000, 2, 16), 48000, 2, 16, "Stereo -  16 Bits -  48000 Hz"},
        {{"--bits", "8", "--rate", "11025"},
         format(16000, 2, 16),
         11025,
         2,
         8,
         "Stereo -  8 Bits -  11025 Hz"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.statistics);
        CliSandbox sandbox;
        if (c.stored) {
            platform::QtSettingsStore store(sandbox.config().toStdString() + "/tarvo/settings.ini");
            SaveSettingsStore(store, *c.stored);
        }
        QElapsedTimer clock;
        clock.start();
        const CliResult r =
            sandbox.run(QStringList{"record", "--seconds", "2"} + c.args + QStringList{"take.wav"});
        const double wallSeconds = static_cast<double>(clock.elapsed()) / 1000;
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string path = sandbox.workFile("take.wav");
        EXPECT_EQ(lines(r.out).back(), "Saved " + path);
        const auto wave = readWaveFile(path);
        ASSERT_TRUE(wave) << path;
        expectComplete(*wave);
        EXPECT_EQ(wave->sampleRate, static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(wave->channels, c.channels);
        EXPECT_EQ(wave->bitsPerSample, c.bits);
        // Exactly 2 s x rate sample frames, not what the last tick found.
        EXPECT_EQ(wave->dataSize, 2u * c.rate * c.channels * c.bits / 8);
        EXPECT_GT(toneShare(wave->firstChannel(), c.rate, kToneHz), 0.8) << r.out << r.err;
        const auto stats = statisticsLines(r.out);
        ASSERT_FALSE(stats.empty()) << r.out;
        EXPECT_LE(static_cast<double>(stats.size()), wallSeconds + 2)
            << "more than one line a second:\n"
            << r.out;
        EXPECT_NE(stats.back().find(" | " + c.statistics), std::string::npos) << stats.back();
        EXPECT_NEAR(statisticsSeconds(stats.back()), wave->seconds(), 0.002);
        EXPECT_EQ(r.out.find("Level:"), std::string::npos) << "a level line off a terminal";
    }
}

// On a terminal the statistics are followed by the level line, redrawn in place many times
// a second with the tone's level: a sine's, its peak about 3 dB over its RMS (the test server's
// stereo tone peaks at -6 dBFS; PipeWire's downmix to mono raises it by 3 dB).
TEST(CliRecord, OnATerminalTheLevelLineUpdatesInPlace) {
    CliSandbox sandbox;
    sandbox.env().insert("TERM", "xterm");
    QProcess process;
    process.setProcessEnvironment(sandbox.env());
    process.setWorkingDirectory(sandbox.work());
    // script(1) gives the program a terminal of its own.
    const QString command = "'" TARVO_CLI "' record --seconds 1.5 take.wav";
    process.start("script", {"-qfec", command, "/dev/null"});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const std::string out = process.readAllStandardOutput().toStdString();
    // A drawing may cover the stream's first moments, when some servers still deliver a
    // little silence, so the crest factor is checked on the median drawing.
    std::vector<double> crest;
    for (std::size_t at = out.find("\nLevel: peak "); at != std::string::npos;
         at = out.find("\nLevel: peak ", at + 1)) {
        const double peak = std::atof(out.c_str() + at + 13);
        const std::size_t rmsAt = out.find("RMS ", at);
        ASSERT_NE(rmsAt, std::string::npos) << out.substr(at, 80);
        const double rms = std::atof(out.c_str() + rmsAt + 4);
        EXPECT_GE(peak, -7.0) << out.substr(at, 80);
        EXPECT_LE(peak, -2.0) << out.substr(at, 80);
        EXPECT_GE(peak - rms, 0.0) << out.substr(at, 80);
        crest.push_back(peak - rms);
    }
    ASSERT_GE(crest.size(), 5u) << out;
    std::nth_element(crest.begin(), crest.begin() + crest.size() / 2, crest.end());
    EXPECT_NEAR(crest[crest.size() / 2], 3.0, 1.0) << out;  // 8-bit samples blur it
    EXPECT_NE(out.find("\x1b[J"), std::string::npos);  // each drawing replaces the last
    EXPECT_NE(out.find("clipped blocks: 0"), std::string::npos);
}

// A programmed recording 2 s ahead for 2 s with --auto-save waits, records from the first tick
// after the start time to the first after the stop time, and saves itself in the working
// folder under the generated "From_" name with the window's message.
TEST(CliRecord, ProgrammedRecordingSavesItselfUnderTheGeneratedName) {
    CliSandbox sandbox;
    QDateTime start = QDateTime::currentDateTime().addSecs(3);
    start.setTime(QTime(start.time().hour(), start.time().minute(), start.time().second()));
    const QDateTime stop = start.addSecs(2);
    const DateText dates;
    const std::string name = automaticSaveName(start, stop, dates);
    const CliResult r =
        sandbox.run({"record", "--start", start.toString("yyyy-MM-dd HH:mm:ss"), "--stop",
                     stop.toString("yyyy-MM-dd HH:mm:ss"), "--auto-save"});
    const QDateTime ended = QDateTime::currentDateTime();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GT(ended, stop);
    EXPECT_NE(r.err.find("tarvo-cli: Recording has been saved; Filename: " + name + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Programmed recording 『Automatic save』 | Start time:  " +
                         dates.format(start) + " | Stop time:  " + dates.format(stop)),
              std::string::npos)
        << r.out;
    EXPECT_EQ(QDir(sandbox.work()).entryList(QDir::Files),
              QStringList{QString::fromStdString(name)});
    const auto wave = readWaveFile(sandbox.workFile(name));
    ASSERT_TRUE(wave) << name;
    expectComplete(*wave);
    // Started no earlier than the start time and stopped after the stop time.
    EXPECT_GT(wave->seconds(), 1.6);
    EXPECT_LT(wave->seconds(), 2.6);
    EXPECT_GT(toneShare(wave->firstChannel(), wave->sampleRate, kToneHz), 0.8);
    EXPECT_EQ(lines(r.out).back(), "Saved " + sandbox.workFile(name));
}

// SIGINT or SIGTERM mid-recording stops and saves: status 0, the file named, and a complete
// WAVE holding all that was recorded; a second signal during the save does not abort it.
TEST(CliRecord, InterruptionSavesWhatWasRecorded) {
    const std::vector<std::pair<int, int>> cases{{SIGINT, 1}, {SIGINT, 2}, {SIGTERM, 2}};
    for (const auto& [signal, count] : cases) {
        SCOPED_TRACE("signal " + std::to_string(signal) + " x" + std::to_string(count));
        CliSandbox sandbox;
        QProcess process;
        sandbox.start(process, {"record", "--rate", "44100", "--bits", "16", "take.wav"});
        std::string out;
        ASSERT_TRUE(recordUntil(process, out, 1.0)) << out;
        for (int i = 0; i < count; ++i) ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(30000));
        out += process.readAllStandardOutput().toStdString();
        const std::string err = process.readAllStandardError().toStdString();
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << err;
        EXPECT_EQ(process.exitCode(), 0) << err;
        EXPECT_NE(err.find("interrupted"), std::string::npos) << err;
        const std::string path = sandbox.workFile("take.wav");
        EXPECT_EQ(lines(out).back(), "Saved " + path);
        const auto wave = readWaveFile(path);
        ASSERT_TRUE(wave);
        expectComplete(*wave);
        EXPECT_GE(wave->seconds(), 1.0);
        EXPECT_NEAR(statisticsSeconds(statisticsLines(out).back()), wave->seconds(), 0.002);
        EXPECT_GT(toneShare(wave->firstChannel(), 44100, kToneHz), 0.8);
    }
}

// An interruption while a programmed recording still waits ends the wait with status 1 and
// writes nothing.
TEST(CliRecord, InterruptionBeforeTheProgrammedStartRecordsNothing) {
    CliSandbox sandbox;
    const QDateTime start = QDateTime::currentDateTime().addSecs(120);
    QProcess process;
    sandbox.start(process, {"record", "--start", start.toString("yyyy-MM-dd HH:mm:ss"), "--stop",
                            start.addSecs(60).toString("yyyy-MM-dd HH:mm:ss"), "--auto-save"});
    std::string out;
    ASSERT_TRUE(recordUntil(process, out, 0.0)) << out;
    EXPECT_NE(out.find("Programmed recording"), std::string::npos) << out;
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(30000));
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 1) << err;
    EXPECT_NE(err.find("nothing was recorded"), std::string::npos) << err;
    EXPECT_TRUE(QDir(sandbox.work()).entryList(QDir::Files).isEmpty());
}

// When OUT.wav can no longer be written (its folder vanished), the recording is saved under
// the generated name in the working folder instead, and the status is 1.
TEST(CliRecord, AFailedSaveFallsBackToTheGeneratedName) {
    CliSandbox sandbox;
    ASSERT_TRUE(QDir(sandbox.work()).mkdir("gone"));
    QProcess process;
    sandbox.start(process, {"record", "gone/take.wav"});
    std::string out;
    ASSERT_TRUE(recordUntil(process, out, 0.5)) << out;
    ASSERT_TRUE(QDir(sandbox.work() + "/gone").removeRecursively());
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(30000));
    out += process.readAllStandardOutput().toStdString();
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 1) << err;
    const QStringList saved = QDir(sandbox.work()).entryList({"From_*.wav"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << err;
    const std::string path = sandbox.workFile(saved.front().toStdString());
    // One line for the failure: what could not be written and where the recording went.
    EXPECT_EQ(lines(err),
              (std::vector<std::string>{"tarvo-cli: interrupted; saving what was recorded.",
                                        "tarvo-cli: the recording could not be saved to " +
                                            sandbox.workFile("gone/take.wav") +
                                            "; it was saved to " + path + " instead."}));
    EXPECT_EQ(lines(out).back(), "Saved " + path);
    const auto wave = readWaveFile(path);
    ASSERT_TRUE(wave);
    expectComplete(*wave);
    EXPECT_GE(wave->seconds(), 0.5);
    EXPECT_GT(toneShare(wave->firstChannel(), wave->sampleRate, kToneHz), 0.8);
}

// When no place at all takes the recording, the process ends with status 1 and leaves the
// recorded samples in the spool folder, where the program finds unsaved recordings.
TEST(CliRecord, NothingWritableKeepsTheSpool) {
    CliSandbox sandbox;
    ASSERT_TRUE(QDir(sandbox.work()).mkdir("gone"));
    QProcess process;
    sandbox.start(process, {"record", "--rate", "8000", "gone/take.wav"});
    std::string out;
    ASSERT_TRUE(recordUntil(process, out, 0.5)) << out;
    ASSERT_TRUE(QDir(sandbox.work()).removeRecursively());
    ASSERT_TRUE(QDir(sandbox.env().value("HOME")).removeRecursively());
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(30000));
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 1) << err;
    ASSERT_EQ(lines(err).size(), 2u) << err;
    EXPECT_NE(lines(err)[1].find("nor anywhere else; its samples stay in "), std::string::npos)
        << err;
    EXPECT_NE(err.find("'tarvo-cli recover'"), std::string::npos) << err;
    const QFileInfoList spool =
        QDir(sandbox.cache() + "/tarvo").entryInfoList({"spool-*.pcm"}, QDir::Files);
    ASSERT_EQ(spool.size(), 1) << err;
    EXPECT_GE(spool.front().size(), 8000 / 2);
}

}  // namespace
}  // namespace tarvo::testing
