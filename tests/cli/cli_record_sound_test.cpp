#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <cmath>
#include <cstdlib>

#include "cli/clirun.h"

namespace tarvo::testing {
namespace {

// 16-bit mono samples: `before` seconds of silence, `seconds` of a 1 kHz tone at a third of
// full scale, `after` seconds of silence.
QByteArray toneBytes(int rate, double before, double seconds, double after) {
    QByteArray bytes;
    const int start = static_cast<int>(rate * before);
    const int end = start + static_cast<int>(rate * seconds);
    const int frames = end + static_cast<int>(rate * after);
    for (int i = 0; i < frames; ++i) {
        const double level = i >= start && i < end ? 10000 : 0;
        const auto v = static_cast<std::int16_t>(
            std::lround(level * std::sin(2 * std::numbers::pi * 1000.0 * i / rate)));
        bytes.append(static_cast<char>(v & 0xff));
        bytes.append(static_cast<char>((v >> 8) & 0xff));
    }
    return bytes;
}

// "record --start-on-sound" from the silent monitor of the test server's output: it says it
// waits, a tone played into that output starts the take with the pre-roll of silence before
// the tone's first loud sample, and the take ends the silence time after its last loud
// sample, is saved to OUT and ends the run with status 0.
TEST(CliRecordSound, WaitsForSoundThenSavesTheTake) {
    CliSandbox sandbox;
    QProcess process;
    sandbox.start(process, {"record", "--source", "tarvo_null.monitor", "--rate", "22050",
                            "--bits", "16", "--start-on-sound", "-30", "--pre-roll", "0.5",
                            "--stop-after-silence", "1", "take.wav"});
    std::string out;
    QDeadlineTimer deadline(15000);
    while (out.find("Waiting for sound above \u221230 dBFS") == std::string::npos &&
           !deadline.hasExpired()) {
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput().toStdString();
    }
    ASSERT_NE(out.find("Waiting for sound above \u221230 dBFS"), std::string::npos)
        << out << process.readAllStandardError().toStdString();
    // The output's monitor delivers only while something plays into it: a second of silence
    // first, so that more than the pre-roll has come in before the tone.
    QProcess player;
    player.start("pacat", {"--raw", "--device=tarvo_null", "--rate=22050", "--channels=1",
                           "--format=s16le", "--client-name=tarvo-test-tone"});
    ASSERT_TRUE(player.waitForStarted(5000));
    player.write(toneBytes(22050, 1.0, 0.6, 1.5));
    player.closeWriteChannel();
    ASSERT_TRUE(player.waitForFinished(10000));

    ASSERT_TRUE(process.waitForFinished(15000));
    out += process.readAllStandardOutput().toStdString();
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << err;
    const std::string path = sandbox.workFile("take.wav");
    EXPECT_EQ(lines(out).back(), "Saved " + path) << out;
    const auto wave = readWaveFile(path);
    ASSERT_TRUE(wave);
    const std::vector<double> samples = wave->firstChannel();
    std::size_t first = samples.size(), last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) >= 0.0316) {  // -30 dBFS
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, samples.size());
    EXPECT_EQ(first, 11025u);                      // the pre-roll, sample-exact
    EXPECT_EQ(samples.size() - 1 - last, 22050u);  // the silence time after the sound
    EXPECT_GT(last - first, 11025u);               // the tone, whole
    EXPECT_GT(toneShare({samples.begin() + static_cast<std::ptrdiff_t>(first),
                         samples.begin() + static_cast<std::ptrdiff_t>(last) + 1},
                        22050, 1000),
              0.8);
}

}  // namespace
}  // namespace tarvo::testing
