#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>
#include <QThread>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

#include "cli/clirun.h"
#include "platform/audio_analysis.h"
#include "platform/mci/wavefile.h"
#include "platform/pulse/pulsesound.h"
#include "platform/test_folder.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// A mono 16-bit 440 Hz tone at half scale, `seconds` long, as a WAVE file.
void writeTone(const std::string& path, double seconds) {
    constexpr unsigned kRate = 22050;
    std::string data;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kRate * seconds); ++i) {
        const auto s = static_cast<std::int16_t>(0.5 * 32767 *
                                                 std::sin(2 * std::numbers::pi * 440 * i / kRate));
        data.push_back(static_cast<char>(s & 0xFF));
        data.push_back(static_cast<char>((s >> 8) & 0xFF));
    }
    const auto header = platform::mci::waveHeader({kRate, 1, 16}, std::uint32_t(data.size()));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    out << data;
}

// `sources` gives each line's kind beside its name and marks the default source.
TEST(CliSources, ListsKindsAndMarksTheDefault) {
    CliSandbox sandbox;
    const CliResult r = sandbox.run({"sources"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto rows = lines(r.out);
    ASSERT_EQ(rows.size(), 5u) << r.out;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"  tarvo_null.monitor ", " WAVEOUT "},
        {"  tarvo_null.monitor ", " SYNTHESIZER "},
        {"  tarvo_tone.monitor ", " WAVEOUT "},
        {"* tarvo_sine ", " UNDEFINED "},
        {"  tarvo_drain.monitor ", " WAVEOUT "}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(rows[i].starts_with(expected[i].first)) << rows[i];
        EXPECT_NE(rows[i].find(expected[i].second), std::string::npos) << rows[i];
    }
}

// `record --source WAVEOUT` records what the computer plays, not the default source, and
// leaves the default source as it was; --source by name works the same way.
TEST(CliSources, RecordsTheChosenSource) {
    TestFolder folder;
    writeTone(folder / "440.wav", 12);
    platform::pulse::PulseSound sound;
    ASSERT_TRUE(sound.play(folder / "440.wav"));
    ASSERT_TRUE(soundReachesTheNullSink());
    const std::string defaultSource = pactl({"get-default-source"});
    for (const char* source : {"WAVEOUT", "tarvo_null.monitor"}) {
        CliSandbox sandbox;
        const CliResult r = sandbox.run({"record", "--seconds", "2", "--rate", "22050", "--bits",
                                         "16", "--source", source, "take.wav"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto wave = readWaveFile(sandbox.workFile("take.wav"));
        ASSERT_TRUE(wave);
        EXPECT_GT(toneShare(wave->firstChannel(), 22050, 440), 0.8) << source;
        EXPECT_EQ(pactl({"get-default-source"}), defaultSource);
    }
    sound.stop();
}

// An unknown source ends with status 2 and a line naming it and the sources there are.
TEST(CliSources, UnknownSourceIsRefused) {
    CliSandbox sandbox;
    for (const char* source : {"no_such_source", "PCSPEAKER", "COMPACTDISC"}) {
        const CliResult r = sandbox.run({"record", "--seconds", "1", "--source", source, "x.wav"});
        EXPECT_EQ(r.exitCode, 2) << source;
        EXPECT_NE(r.err.find(std::string("'") + source + "'"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("tarvo_sine (UNDEFINED)"), std::string::npos) << r.err;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(sandbox.workFile("x.wav"))));
    }
}

// `level` sets the default sink and the sources; a percent beyond 0..100 is refused.
TEST(CliSources, LevelSetsVolumes) {
    CliSandbox sandbox;
    for (const char* percent : {"50", "100"}) {
        const CliResult r = sandbox.run({"level", percent});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string shown = std::string(" ") + percent + "%";
        EXPECT_NE(pactl({"get-sink-volume", "tarvo_null"}).find(shown), std::string::npos);
        EXPECT_NE(pactl({"get-source-volume", "tarvo_sine"}).find(shown), std::string::npos);
    }
    for (QStringList args : {QStringList{"level", "101"}, QStringList{"level", "-1"},
                             QStringList{"level"}, QStringList{"level", "5", "6"}}) {
        EXPECT_EQ(sandbox.run(args).exitCode, 2) << args.join(' ').toStdString();
    }
}

// The tones of the recording in order, each with its length in seconds: 440 (played into
// tarvo_null), 1000 (tarvo_sine), told apart over quarter seconds; quarters that hold
// neither (a change between two sources) are left out.
std::vector<std::pair<int, double>> toneSequence(const std::vector<double>& samples, double rate) {
    const auto quarter = static_cast<std::size_t>(rate / 4);
    std::vector<std::pair<int, double>> sequence;
    for (std::size_t at = 0; at + quarter <= samples.size(); at += quarter) {
        const std::vector<double> window(samples.begin() + at, samples.begin() + at + quarter);
        int tone = 0;
        for (int hz : {440, 1000})
            if (toneShare(window, rate, hz) > 0.6) tone = hz;
        if (tone == 0) continue;
        if (sequence.empty() || sequence.back().first != tone) sequence.emplace_back(tone, 0);
        sequence.back().second += 0.25;
    }
    return sequence;
}

// The seconds the last statistics line of a `record` run's output holds; 0 before the first.
double recordedSeconds(const std::string& out) {
    const std::size_t at = out.rfind("Length recording");
    return at == std::string::npos ? 0.0 : std::atof(out.c_str() + at + 16);
}

// A running `tarvo-cli record`: its output so far, read as it comes.
class RunningRecord {
public:
    explicit RunningRecord(QProcess& process) : process_(process) {}

    // Reads the output until `done` holds for it (true), the process ended or `timeoutMs`
    // passed (false).
    template <typename Done>
    bool await(Done done, int timeoutMs = 30000) {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            out_ += process_.readAllStandardOutput().toStdString();
            err_ += process_.readAllStandardError().toStdString();
            if (done(*this)) return true;
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return false;
            process_.waitForReadyRead(50);
        }
    }
    double seconds() const { return recordedSeconds(out_); }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    void finish() {
        process_.waitForFinished(60000);
        out_ += process_.readAllStandardOutput().toStdString();
        err_ += process_.readAllStandardError().toStdString();
    }

private:
    QProcess& process_;
    std::string out_, err_;
};

// A chosen source that goes away is followed back when it returns: recorded (440 Hz, what
// tarvo_null plays, remapped as tarvo_mic), then the default source (1 kHz) while it is
// gone, then it again; each change said once. The source leaves and returns at lengths of
// the recording its statistics report, so a busy machine changes nothing of what is heard.
TEST(CliSources, ChosenSourceThatReturnsIsRecordedAgain) {
    TestFolder folder;
    writeTone(folder / "440.wav", 60);
    platform::pulse::PulseSound sound;
    ASSERT_TRUE(sound.play(folder / "440.wav"));
    ASSERT_TRUE(soundReachesTheNullSink());
    const std::vector<std::string> mic = {"load-module", "module-remap-source",
                                          "master=tarvo_null.monitor", "source_name=tarvo_mic"};
    std::string module = pactl(mic);
    CliSandbox sandbox;
    QProcess process;
    sandbox.start(process, {"record", "--seconds", "9", "--rate", "22050", "--bits", "16",
                            "--source", "tarvo_mic", "take.wav"});
    ASSERT_TRUE(process.waitForStarted(30000));
    RunningRecord record(process);
    const bool recording = record.await([](const RunningRecord& r) { return r.seconds() >= 2; });
    pactl({"unload-module", module});
    double leftAt = 0;
    bool away = false;
    if (recording) {
        leftAt = record.seconds();
        // Gone for 2.5 s of the recording, counted from when the recording was told.
        away = record.await(
            [](const RunningRecord& r) { return r.err().find("went away") != std::string::npos; });
        const double toldAt = record.seconds();
        record.await([toldAt](const RunningRecord& r) { return r.seconds() >= toldAt + 2.5; });
    }
    module = pactl(mic);
    record.finish();
    pactl({"unload-module", module});
    sound.stop();
    const std::string& err = record.err();
    SCOPED_TRACE(err);
    ASSERT_TRUE(recording) << record.out();
    EXPECT_TRUE(away);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_LT(leftAt, 4.5) << record.out();
    for (const std::string note :
         {"the source tarvo_mic went away; recording goes on from tarvo_sine.",
          "the source tarvo_mic is back; recording goes on from it."}) {
        const std::size_t at = err.find(note);
        EXPECT_NE(at, std::string::npos) << note;
        EXPECT_EQ(err.find(note, at + 1), std::string::npos) << note;
    }
    const auto wave = readWaveFile(sandbox.workFile("take.wav"));
    ASSERT_TRUE(wave);
    const auto sequence = toneSequence(wave->firstChannel(), 22050);
    ASSERT_EQ(sequence.size(), 3u);
    EXPECT_EQ(sequence[0].first, 440);
    EXPECT_EQ(sequence[1].first, 1000);
    EXPECT_GE(sequence[1].second, 1.5);  // the 2.5 s tarvo_mic was gone, less the follow-up
    EXPECT_EQ(sequence[2].first, 440);
    EXPECT_GE(sequence[2].second, 1);
}

// The server's index of a source, from pactl's short list; "?" when it has none.
std::string sourceIndex(const std::string& name) {
    for (const std::string& row : lines(pactl({"list", "short", "sources"}))) {
        const std::size_t tab = row.find('\t');
        if (row.substr(tab + 1, row.find('\t', tab + 1) - tab - 1) == name)
            return row.substr(0, tab);
    }
    return "?";
}

// A desktop sound panel moving the recording to another source is told as such (the
// source left is still there), and the recording stays where the panel put it.
TEST(CliSources, MoveByAnotherProgramIsToldAsAMove) {
    // Where the panel moves it: a source that is not a monitor (PipeWire 0.3 does not move a
    // stream onto a monitor), quiet since nothing plays into tarvo_null.
    const std::string module = pactl({"load-module", "module-remap-source",
                                      "master=tarvo_null.monitor", "source_name=tarvo_line"});
    CliSandbox sandbox;
    QProcess process;
    sandbox.start(process, {"record", "--seconds", "12", "--rate", "22050", "--bits", "16",
                            "--source", "tarvo_sine", "take.wav"});
    ASSERT_TRUE(process.waitForStarted(30000));
    // Once the recording holds a second (its statistics say so), its stream is the one in
    // its format.
    const auto seconds = [](const std::string& text) {
        const std::size_t at = text.rfind("Length recording");
        return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + 16);
    };
    std::string out;
    QDeadlineTimer deadline(20000);
    while (seconds(out) < 1 && !deadline.hasExpired() &&
           process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        out += process.readAllStandardOutput().toStdString();
    std::string stream;
    for (const std::string& row : lines(pactl({"list", "short", "source-outputs"})))
        if (row.find("s16le 1ch 22050Hz") != std::string::npos)
            stream = row.substr(0, row.find('\t'));
    ASSERT_FALSE(stream.empty()) << out;
    // The panel's move; PipeWire now and then accepts one and does not carry it out, and a
    // user then moves it again.
    const auto movedThere = [&stream] {
        for (const std::string& row : lines(pactl({"list", "short", "source-outputs"})))
            if (row.starts_with(stream + "\t"))
                return row.find("\t" + sourceIndex("tarvo_line") + "\t") != std::string::npos;
        return false;
    };
    for (int attempt = 0; attempt < 3 && !movedThere(); ++attempt) {
        pactl({"move-source-output", stream, "tarvo_line"});
        // A move carried out shows within a moment; a busy machine may take seconds.
        QDeadlineTimer shown(3000);
        while (!movedThere() && !shown.hasExpired()) QThread::msleep(50);
    }
    EXPECT_TRUE(movedThere());
    ASSERT_TRUE(process.waitForFinished(60000));
    pactl({"unload-module", module});
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << err;
    EXPECT_NE(err.find("the recording now comes from tarvo_line (moved there from tarvo_sine "
                       "by another program)."),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("went away"), std::string::npos) << err;
    const auto wave = readWaveFile(sandbox.workFile("take.wav"));
    ASSERT_TRUE(wave);
    const auto sequence = toneSequence(wave->firstChannel(), 22050);
    ASSERT_FALSE(sequence.empty());
    EXPECT_EQ(sequence.front().first, 1000);
    // The end of the recording comes from the quiet tarvo_line.
    const std::vector<double> samples = wave->firstChannel();
    const std::vector<double> end(samples.end() - 22050 / 2, samples.end());
    EXPECT_LT(toneShare(end, 22050, 1000), 0.1);
}

// The source chosen in the window's options (kept in its settings) is the one `sources`
// marks and `record` records, as long as the server has it.
TEST(CliSources, StoredChoiceIsRecorded) {
    TestFolder folder;
    writeTone(folder / "440.wav", 12);
    platform::pulse::PulseSound sound;
    ASSERT_TRUE(sound.play(folder / "440.wav"));
    ASSERT_TRUE(soundReachesTheNullSink());
    CliSandbox sandbox;
    QDir().mkpath(sandbox.config() + "/tarvo");
    QSettings settings(sandbox.config() + "/tarvo/settings.ini", QSettings::IniFormat);
    settings.setValue("Tarvo/Mixer/RecordingSource", "tarvo_null.monitor");
    settings.sync();
    const CliResult listed = sandbox.run({"sources"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_TRUE(lines(listed.out)[0].starts_with("* tarvo_null.monitor ")) << listed.out;
    EXPECT_TRUE(lines(listed.out)[3].starts_with("  tarvo_sine ")) << listed.out;
    const CliResult r =
        sandbox.run({"record", "--seconds", "2", "--rate", "22050", "--bits", "16", "take.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto wave = readWaveFile(sandbox.workFile("take.wav"));
    ASSERT_TRUE(wave);
    EXPECT_GT(toneShare(wave->firstChannel(), 22050, 440), 0.8);
    sound.stop();
    // A stored source the server does not have: the default source.
    settings.setValue("Tarvo/Mixer/RecordingSource", "tarvo_unplugged");
    settings.sync();
    const CliResult fallback = sandbox.run({"sources"});
    EXPECT_TRUE(lines(fallback.out)[3].starts_with("* tarvo_sine ")) << fallback.out;
}

}  // namespace
