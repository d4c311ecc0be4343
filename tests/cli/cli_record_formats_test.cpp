#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <cstring>

#include "cli/clirun.h"
#include "platform/qt/qtsettingsstore.h"
#include "session/savenames.h"
#include "settings/datetext.h"
#include "settings/settings.h"

namespace tarvo::testing {
namespace {

constexpr double kToneHz = 1000;  // the test server's tarvo_sine, the default source

CliResult runProgram(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    CliResult result;
    if (!process.waitForStarted(30000) || !process.waitForFinished(60000)) return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

// A file decoded by FFmpeg to 16-bit mono samples at its own rate, scaled to -1..1.
std::vector<double> decodedSamples(const std::string& path) {
    const CliResult r = runProgram("ffmpeg", {"-v", "error", "-i", QString::fromStdString(path),
                                              "-ac", "1", "-f", "s16le", "-"});
    std::vector<double> samples(r.out.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::int16_t s = 0;
        std::memcpy(&s, r.out.data() + 2 * i, 2);
        samples[i] = s / 32768.0;
    }
    return samples;
}

// `record OUT` writes the format OUT's extension names: a file that the format's own tools
// read, holding the tone; FLAC holds exactly the frames asked for (2 s at 22050 Hz).
TEST(CliRecordFormats, RecordsStraightToEachFormat) {
    struct Case {
        const char* name;
        const char* seconds;
        QString checker;
        QStringList checkerArgs;
        const char* codec;
    };
    const Case cases[] = {
        {"take.flac", "2", "flac", {"-t", "-s"}, "flac"},
        {"take.opus", "1", "opusinfo", {}, "opus"},
        {"take.ogg", "1", "ogginfo", {}, "vorbis"},
        {"take.mp3", "1", "mpg123", {"-t", "-q"}, "mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliSandbox sandbox;
        const CliResult r = sandbox.run({"record", "--seconds", c.seconds, c.name});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string path = sandbox.workFile(c.name);
        EXPECT_EQ(lines(r.out).back(), "Saved " + path);
        // Nothing but the file: no WAVE copy, no encoder output left beside it.
        EXPECT_EQ(QDir(sandbox.work()).entryList(QDir::Files | QDir::Hidden), QStringList{c.name});
        EXPECT_EQ(runProgram(c.checker, QStringList(c.checkerArgs) << QString::fromStdString(path))
                      .exitCode,
                  0);
        const CliResult probe =
            runProgram("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                   "stream=codec_name,sample_rate,duration_ts", "-of", "csv=p=0",
                                   QString::fromStdString(path)});
        const QStringList fields = QString::fromStdString(probe.out).trimmed().split(',');
        ASSERT_GE(fields.size(), 3) << probe.out;
        EXPECT_EQ(fields[0].toStdString(), c.codec);
        // Opus is always 48 kHz, MP3 the encoder's 44.1 kHz; FLAC keeps the recording's rate
        // and holds exactly 2 s of it.
        if (fields[0] == "flac") {
            EXPECT_EQ(probe.out, "flac,22050,44100\n");
        }
        EXPECT_GT(toneShare(decodedSamples(path), fields[1].toDouble(), kToneHz), 0.8);
    }
}

// A compressed save that fails (here no MP3 encoder on the PATH) says why, writes nothing and
// keeps the recording in the spool, from where 'recover' saves it.
TEST(CliRecordFormats, AFailedCompressedSaveKeepsTheRecording) {
    CliSandbox sandbox;
    QDir(sandbox.work()).mkdir("../no-programs");
    sandbox.env().insert("PATH", sandbox.work() + "/../no-programs");
    const CliResult r = sandbox.run({"record", "--seconds", "1", "take.mp3"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("the encoder program 'lame' was found neither in"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("'tarvo-cli recover'"), std::string::npos) << r.err;
    EXPECT_TRUE(QDir(sandbox.work()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    const CliResult listed = sandbox.run({"recover"});
    ASSERT_EQ(lines(listed.out).size(), 1u) << listed.out << listed.err;
    EXPECT_NE(listed.out.find("length 1.0 s"), std::string::npos) << listed.out;
    const CliResult saved = sandbox.run({"recover", "1", "take.flac"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const std::vector<double> samples = decodedSamples(sandbox.workFile("take.flac"));
    EXPECT_EQ(samples.size(), 22050u);
    EXPECT_GT(toneShare(samples, 22050, kToneHz), 0.8);
    EXPECT_TRUE(lines(sandbox.run({"recover"}).out).empty());
}

// With the automatic save's format set to FLAC, a programmed recording saves itself as FLAC
// under the generated name with .flac.
TEST(CliRecordFormats, AutomaticSaveInTheStoredFormat) {
    CliSandbox sandbox;
    {
        platform::QtSettingsStore store(sandbox.config().toStdString() + "/tarvo/settings.ini");
        SharedValues values;
        values.AutoSaveFormat = SaveFormat::Flac;
        SaveSettingsStore(store, values);
    }
    QDateTime start = QDateTime::currentDateTime().addSecs(2);
    start.setTime(QTime(start.time().hour(), start.time().minute(), start.time().second()));
    const QDateTime stop = start.addSecs(1);
    const std::string name = automaticSaveName(start, stop, DateText(), SaveFormat::Flac);
    ASSERT_TRUE(name.ends_with(".flac"));
    const CliResult r =
        sandbox.run({"record", "--start", start.toString("yyyy-MM-dd HH:mm:ss"), "--stop",
                     stop.toString("yyyy-MM-dd HH:mm:ss"), "--auto-save"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("tarvo-cli: Recording has been saved; Filename: " + name + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(QDir(sandbox.work()).entryList(QDir::Files),
              QStringList{QString::fromStdString(name)});
    EXPECT_EQ(
        runProgram("flac", {"-t", "-s", QString::fromStdString(sandbox.workFile(name))}).exitCode,
        0);
}

// --seconds with --auto-save saves in the stored automatic-save format as well: the generated
// name ends in .flac and the file is FLAC holding the length asked for.
TEST(CliRecordFormats, TimedAutomaticSaveInTheStoredFormat) {
    CliSandbox sandbox;
    {
        platform::QtSettingsStore store(sandbox.config().toStdString() + "/tarvo/settings.ini");
        SharedValues values;
        values.AutoSaveFormat = SaveFormat::Flac;
        SaveSettingsStore(store, values);
    }
    const CliResult r = sandbox.run({"record", "--seconds", "1", "--auto-save"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QStringList files = QDir(sandbox.work()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    const std::string name = files.front().toStdString();
    EXPECT_TRUE(name.starts_with("From_") && name.ends_with(".flac")) << name;
    EXPECT_EQ(lines(r.out).back(), "Saved " + sandbox.workFile(name));
    const std::string path = sandbox.workFile(name);
    EXPECT_EQ(runProgram("flac", {"-t", "-s", QString::fromStdString(path)}).exitCode, 0);
    const std::vector<double> samples = decodedSamples(path);
    EXPECT_EQ(samples.size(), 22050u);
    EXPECT_GT(toneShare(samples, 22050, kToneHz), 0.8);
}

}  // namespace
}  // namespace tarvo::testing
