#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <regex>

#include "cli/clirun.h"
#include "robust/private_server.h"

namespace tarvo::testing {
namespace {

constexpr double kBlockSec = 0.01;

// Runs of tone (true) and silence (false) in 10 ms blocks of the 1 kHz tone, with lengths
// in seconds; runs shorter than 50 ms are merged into their neighbour.
std::vector<std::pair<bool, double>> toneRuns(const std::vector<double>& samples, double rate) {
    const auto block = static_cast<std::size_t>(rate * kBlockSec);
    const double w = 2 * std::numbers::pi * 1000 / rate;
    std::vector<std::pair<bool, double>> runs;
    for (std::size_t start = 0; start + block <= samples.size(); start += block) {
        double re = 0, im = 0;
        for (std::size_t i = 0; i < block; ++i) {
            re += samples[start + i] * std::cos(w * static_cast<double>(i));
            im += samples[start + i] * std::sin(w * static_cast<double>(i));
        }
        const bool tone = 2 * std::hypot(re, im) / static_cast<double>(block) > 0.05;
        if (!runs.empty() && runs.back().first == tone) {
            runs.back().second += kBlockSec;
        } else if (runs.size() >= 2 && runs.back().second < 0.05) {
            runs.pop_back();
            runs.back().second += 2 * kBlockSec;
        } else {
            runs.emplace_back(tone, kBlockSec);
        }
    }
    return runs;
}

// The last dropout line's count and seconds, "Input dropouts: 1 (4.2 s filled with silence)".
std::pair<int, double> dropouts(const std::string& out) {
    static const std::regex line(R"(Input dropouts: (\d+) \(([0-9.]+) s filled with silence\))");
    std::pair<int, double> last{0, 0};
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it)
        last = {std::stoi((*it)[1]), std::stod((*it)[2])};
    return last;
}

struct Outage {
    const char* name;
    double killAfterSec;
    double restartAfterSec;  // after the kill; negative: the server stays gone
    int recordSec;
};

// A recording outlives its sound server: killed mid-recording, the server's absence is
// recorded as silence of its length and reported as one dropout, the recording goes on
// when the server is back (tone, silence, tone) or ends at its stop when it is not, and
// the file has the length the clock gave it; exit status 0.
TEST(CliReconnect, RecordingOutlivesTheSoundServer) {
    for (const Outage& c : {Outage{"restarted", 2, 2, 8}, Outage{"never back", 2, -1, 6}}) {
        SCOPED_TRACE(c.name);
        PrivateServer server;
        ASSERT_TRUE(server.start());
        CliSandbox sandbox;
        sandbox.env().insert("PULSE_SERVER", server.address());
        QProcess process;
        QElapsedTimer clock;
        sandbox.start(process, {"record", "--rate", "44100", "--bits", "16", "--seconds",
                                QString::number(c.recordSec), "take.wav"});
        ASSERT_TRUE(process.waitForStarted(30000));
        // The clock starts at the first statistics line, so that a slow start-up on a busy
        // machine is not counted: the recording runs by then, for at most one tick.
        ASSERT_TRUE(process.waitForReadyRead(30000));
        clock.start();
        QThread::msleep(static_cast<unsigned long>(c.killAfterSec * 1000));
        ASSERT_TRUE(server.kill());
        const qint64 killedAt = clock.elapsed();
        qint64 startedAt = -1, backAt = -1;
        if (c.restartAfterSec >= 0) {
            QThread::msleep(static_cast<unsigned long>(c.restartAfterSec * 1000));
            startedAt = clock.elapsed();
            ASSERT_TRUE(server.start());
            backAt = clock.elapsed();
        }
        ASSERT_TRUE(process.waitForFinished(60000));
        const double ranSec = clock.elapsed() / 1000.0;
        const std::string out = process.readAllStandardOutput().toStdString();
        const std::string err = process.readAllStandardError().toStdString();
        SCOPED_TRACE(out + err);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_NE(err.find("the sound server is gone"), std::string::npos);
        // Back on the same source: no word of a source going away.
        EXPECT_EQ(err.find("went away"), std::string::npos);
        // Wall-clock timing: the recording's length passed on the clock (plus start-up and
        // save), not more because time went missing around the outage.
        EXPECT_LT(ranSec, c.recordSec + 1.2);

        const auto wave = readWaveFile(sandbox.workFile("take.wav"));
        ASSERT_TRUE(wave);
        EXPECT_NEAR(wave->seconds(), c.recordSec, 0.1);
        const auto [count, filledSec] = dropouts(out);
        EXPECT_EQ(count, 1);
        const auto runs = toneRuns(wave->firstChannel(), wave->sampleRate);
        ASSERT_GE(runs.size(), 2u);
        EXPECT_TRUE(runs[0].first);
        EXPECT_NEAR(runs[0].second, killedAt / 1000.0, 0.6);
        EXPECT_FALSE(runs[1].first);
        // The silence is the reported dropout, within the test's tolerance.
        EXPECT_NEAR(runs[1].second, filledSec, 0.3);
        if (backAt >= 0) {
            ASSERT_EQ(runs.size(), 3u);
            EXPECT_TRUE(runs[2].first);
            // The server was away from the kill until some time between the start of its
            // start-up and the end of it; the recording was back within the retry interval.
            EXPECT_GE(runs[1].second, (startedAt - killedAt) / 1000.0 - 0.3);
            EXPECT_LE(runs[1].second, (backAt - killedAt) / 1000.0 + 2.3);
            EXPECT_NE(err.find("the sound server is back"), std::string::npos);
        } else {
            EXPECT_EQ(runs.size(), 2u);
            EXPECT_NEAR(runs[1].second, c.recordSec - runs[0].second, 0.1);
        }
        std::printf("%s: tone %.2f s, silence %.2f s, reported %.2f s, ran %.2f s\n", c.name,
                    runs[0].second, runs[1].second, filledSec, ranSec);
    }
}

// The source being recorded goes away (its module unloaded) while the server runs: the
// recording goes on from the server's default source, says so once, and completes.
TEST(CliReconnect, VanishedSourceContinuesOnTheDefault) {
    PrivateServer server;
    ASSERT_TRUE(server.start());
    QString module;
    ASSERT_EQ(server.pactl({"load-module", "module-remap-source", "master=tarvo_tone.monitor",
                            "source_name=tarvo_mic"},
                           &module),
              0);
    ASSERT_EQ(server.pactl({"set-default-source", "tarvo_mic"}), 0);
    CliSandbox sandbox;
    sandbox.env().insert("PULSE_SERVER", server.address());
    QProcess process;
    sandbox.start(process,
                  {"record", "--rate", "44100", "--bits", "16", "--seconds", "5", "take.wav"});
    ASSERT_TRUE(process.waitForStarted(30000));
    QThread::msleep(2000);
    ASSERT_EQ(server.pactl({"unload-module", module}), 0);
    ASSERT_TRUE(process.waitForFinished(60000));
    const std::string out = process.readAllStandardOutput().toStdString();
    const std::string err = process.readAllStandardError().toStdString();
    SCOPED_TRACE(out + err);
    EXPECT_EQ(process.exitCode(), 0);
    const std::string note = "the source tarvo_mic went away; recording goes on from tarvo_sine.";
    const std::size_t at = err.find(note);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(err.find(note, at + 1), std::string::npos);  // once
    const auto wave = readWaveFile(sandbox.workFile("take.wav"));
    ASSERT_TRUE(wave);
    EXPECT_NEAR(wave->seconds(), 5, 0.1);
    // Tone on both sides of the change; a gap, if any, is filled and counted.
    const auto runs = toneRuns(wave->firstChannel(), wave->sampleRate);
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(runs.front().first);
    EXPECT_TRUE(runs.back().first);
    EXPECT_GT(runs.back().second, 2);
    const auto [count, filledSec] = dropouts(out);
    EXPECT_LE(count, 1);
    double silentSec = 0;
    for (const auto& [tone, seconds] : runs)
        if (!tone) silentSec += seconds;
    EXPECT_NEAR(silentSec, filledSec, 0.1);
}

// Runs `record --seconds SECONDS` against `server` and calls `disturb` once it ran 2 s;
// the run's exit status, output and length in seconds.
struct TimedRun {
    int exitCode = -1;
    std::string out;
    double ranSec = 0;
    std::optional<WaveFile> wave;
};

TimedRun recordWhile(PrivateServer& server, int seconds, const std::function<void()>& disturb) {
    CliSandbox sandbox;
    sandbox.env().insert("PULSE_SERVER", server.address());
    QProcess process;
    QElapsedTimer clock;
    sandbox.start(process, {"record", "--rate", "44100", "--bits", "16", "--seconds",
                            QString::number(seconds), "take.wav"});
    TimedRun run;
    if (!process.waitForStarted(30000)) return run;
    clock.start();
    QThread::msleep(2000);
    disturb();
    // A recording that cannot stop would hang here: the test's own time limit ends it.
    process.waitForFinished(60000);
    run.ranSec = clock.elapsed() / 1000.0;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString() +
              process.readAllStandardError().toStdString();
    run.wave = readWaveFile(sandbox.workFile("take.wav"));
    return run;
}

// A server that takes connections and never answers (a hung server where the one recorded
// from was) does not hold the recording up: the silence follows the clock while every
// attempt to connect waits for its answer, and the recording stops at its length at once.
TEST(CliReconnect, SilentServerKeepsTheClock) {
    PrivateServer server;
    ASSERT_TRUE(server.start());
    std::optional<SilentSocket> silent;
    const TimedRun run = recordWhile(server, 6, [&] {
        ASSERT_TRUE(server.kill());
        silent.emplace(server.address());
        ASSERT_TRUE(silent->listening());
    });
    silent.reset();
    SCOPED_TRACE(run.out);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.wave);
    EXPECT_NEAR(run.wave->seconds(), 6, 0.1);
    EXPECT_LT(run.ranSec, 6 + 1.2);
}

// PipeWire restarted with its session manager stuck: the program connects, but its new
// stream never gets input. The recording keeps to the clock with silence and stops at its
// length at once.
TEST(CliReconnect, StuckSessionManagerKeepsTheClock) {
    PrivateServer server(true);
    ASSERT_TRUE(server.start());
    const TimedRun run = recordWhile(server, 8, [&] {
        server.stop();
        ASSERT_TRUE(server.startWithoutSessionManager());
    });
    SCOPED_TRACE(run.out);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.wave);
    EXPECT_NEAR(run.wave->seconds(), 8, 0.1);
    EXPECT_LT(run.ranSec, 8 + 1.2);
    // The tone until the restart (a glitch of PipeWire's may break it), then silence.
    const auto runs = toneRuns(run.wave->firstChannel(), run.wave->sampleRate);
    ASSERT_GE(runs.size(), 2u);
    EXPECT_TRUE(runs.front().first);
    EXPECT_FALSE(runs.back().first);
    EXPECT_GT(runs.back().second, 5);
}

// The index of a source of the server, or of the source a record stream in this sample
// format records from; empty when there is none.
QString sourceIndex(PrivateServer& server, const QString& name) {
    QString list;
    server.pactl({"list", "short", "sources"}, &list);
    for (const QString& row : list.split('\n')) {
        const QStringList fields = row.split('\t');
        if (fields.size() > 1 && fields[1] == name) return fields[0];
    }
    return {};
}
QString streamSource(PrivateServer& server, const QString& format) {
    QString list;
    server.pactl({"list", "short", "source-outputs"}, &list);
    for (const QString& row : list.split('\n')) {
        const QStringList fields = row.split('\t');
        if (fields.size() > 4 && fields[4] == format) return fields[1];
    }
    return {};
}

// After a PipeWire restart the chosen source is gone and the server's devices come back a
// moment after it answers: the recording waits on whatever it was given (an output's
// monitor) only until the server's default source is back, and then records that, although
// the session manager does not move it there (the default it keeps never changed).
TEST(CliReconnect, RestartedPipeWireEndsOnItsDefaultSource) {
    PrivateServer server(true);
    ASSERT_TRUE(server.start());
    ASSERT_EQ(server.pactl({"load-module", "module-remap-source", "master=tarvo_tone.monitor",
                            "source_name=tarvo_mic"}),
              0);
    CliSandbox sandbox;
    sandbox.env().insert("PULSE_SERVER", server.address());
    QProcess process;
    sandbox.start(process, {"record", "--rate", "44100", "--bits", "16", "--seconds", "14",
                            "--source", "tarvo_mic", "take.wav"});
    ASSERT_TRUE(process.waitForStarted(30000));
    QThread::msleep(2000);
    server.stop();
    ASSERT_TRUE(server.startWithoutDevices());
    const QString format = "s16le 1ch 44100Hz";
    const auto waitFor = [&](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 6000) QThread::msleep(100);
        return done();
    };
    // The recording is back, on the only thing there is.
    ASSERT_TRUE(waitFor([&] { return !streamSource(server, format).isEmpty(); }));
    // The devices come back, tarvo_sine (the default the server kept) among them.
    ASSERT_EQ(server.pactl({"load-module", "module-null-sink", "sink_name=tarvo_null"}), 0);
    ASSERT_EQ(server.pactl({"load-module", "module-remap-source", "master=tarvo_null.monitor",
                            "source_name=tarvo_sine"}),
              0);
    EXPECT_TRUE(
        waitFor([&] { return streamSource(server, format) == sourceIndex(server, "tarvo_sine"); }));
    ASSERT_TRUE(process.waitForFinished(60000));
    const std::string err = process.readAllStandardError().toStdString();
    SCOPED_TRACE(err);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_NE(err.find("the source tarvo_mic went away; recording goes on from tarvo_sine."),
              std::string::npos);
}

// A wait for sound outlives its sound server: killed and started again while the run waits,
// the run keeps waiting (nothing written, no failure), and a tone played after the restart
// starts the take, which ends on silence and is saved with status 0.
TEST(CliReconnect, WaitForSoundOutlivesTheSoundServer) {
    PrivateServer server;
    ASSERT_TRUE(server.start());
    CliSandbox sandbox;
    sandbox.env().insert("PULSE_SERVER", server.address());
    QProcess process;
    sandbox.start(process, {"record", "--source", "tarvo_null.monitor", "--start-on-sound", "-30",
                            "--pre-roll", "0.5", "--stop-after-silence", "0.5", "take.wav"});
    ASSERT_TRUE(process.waitForStarted(30000));
    QThread::msleep(1500);
    ASSERT_TRUE(server.kill());
    QThread::msleep(1000);
    ASSERT_TRUE(server.start());
    QThread::msleep(2500);  // the stream is back within the retry interval
    EXPECT_EQ(process.state(), QProcess::Running);
    EXPECT_TRUE(QDir(sandbox.work()).entryList(QDir::Files).isEmpty());

    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", server.address());
    player.setProcessEnvironment(env);
    player.start("pacat", {"--raw", "--device=tarvo_null", "--rate=22050", "--channels=1",
                           "--format=s16le", "--client-name=tarvo-test-tone"});
    ASSERT_TRUE(player.waitForStarted(5000));
    QByteArray bytes;
    for (int i = 0; i < 22050 * 2; ++i) {
        const bool loud = i >= 11025 && i < 22050;  // silence, 0.5 s of tone, silence
        const auto v = static_cast<std::int16_t>(
            loud ? std::lround(10000 * std::sin(2 * std::numbers::pi * 1000.0 * i / 22050)) : 0);
        bytes.append(static_cast<char>(v & 0xff));
        bytes.append(static_cast<char>((v >> 8) & 0xff));
    }
    player.write(bytes);
    player.closeWriteChannel();
    ASSERT_TRUE(player.waitForFinished(10000));
    ASSERT_TRUE(process.waitForFinished(15000));
    const std::string out = process.readAllStandardOutput().toStdString();
    const std::string err = process.readAllStandardError().toStdString();
    SCOPED_TRACE(out + err);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_NE(err.find("the sound server is gone"), std::string::npos);
    const auto wave = readWaveFile(sandbox.workFile("take.wav"));
    ASSERT_TRUE(wave);
    const auto runs = toneRuns(wave->firstChannel(), wave->sampleRate);
    ASSERT_EQ(runs.size(), 3u);  // pre-roll, the tone, the silence time
    EXPECT_NEAR(runs[1].second, 0.5, 0.1);
}

}  // namespace
}  // namespace tarvo::testing
