#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
