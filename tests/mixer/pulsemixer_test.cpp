#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <numbers>
#include <thread>

#include "mixer/mixeractions.h"
#include "platform/audio_analysis.h"
#include "platform/mci.h"
#include "platform/mci/mciservice.h"
#include "platform/mci/wavefile.h"
#include "platform/pulse/pulseaudiobackend.h"
#include "platform/pulse/pulsemixer.h"
#include "platform/pulse/pulsesound.h"
#include "platform/pulse/pulsewavein.h"
#include "platform/pulse/selectedsource.h"
#include "platform/test_folder.h"
#include "platform/wave_reader.h"

using namespace tarvo;
using namespace tarvo::platform;
using namespace tarvo::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned kRate = 22050;

// A mono 16-bit tone at half scale as a WAVE file.
void writeTone(const std::string& path, double frequencyHz, double seconds) {
    const mci::PcmFormat format{kRate, 1, 16};
    std::string data;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kRate * seconds); ++i) {
        const auto s = static_cast<std::int16_t>(
            0.5 * 32767 * std::sin(2 * std::numbers::pi * frequencyHz * i / kRate));
        data.push_back(static_cast<char>(s & 0xFF));
        data.push_back(static_cast<char>((s >> 8) & 0xFF));
    }
    const auto header = mci::waveHeader(format, static_cast<std::uint32_t>(data.size()));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    out << data;
}

// A one-track MIDI file: 120 bpm, a square-wave lead holding A4 for 3 s.
void writeMidi(const std::string& path) {
    const unsigned char track[] = {
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo 500000 us per quarter
        0x00, 0xC0, 80,                            // program: square lead
        0x00, 0x90, 69,   0x7F,                    // note on A4
        0x96, 0x40, 0x80, 69,   0x40,              // 2880 ticks later: note off
        0x00, 0xFF, 0x2F, 0x00,                    // end of track
    };
    const unsigned char header[] = {'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
                                    1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, sizeof track};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(track), sizeof track);
}

bool onPipeWire() {
    return pactl({"info"}).find("PipeWire") != std::string::npos;
}

std::uint32_t kindOf(std::string_view item) {
    for (const SourceMenuItem& menuItem : SourceMenuItems())
        if (menuItem.name == item) return *menuItem.componentType;
    throw std::runtime_error("no such item");
}

// The volumes pactl shows for a sink or source, as percent per channel.
std::vector<int> percents(const std::string& what, const std::string& name) {
    const std::string text = pactl({"get-" + what + "-volume", name});
    std::vector<int> out;
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
        std::size_t begin = at;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1]))) --begin;
        out.push_back(std::stoi(text.substr(begin, at - begin)));
    }
    return out;
}

class PulseMixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(backend.waitForServer(std::chrono::seconds(10)));
        ASSERT_TRUE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
    }
    void TearDown() override {
        pactl({"set-sink-volume", "tarvo_null", "100%"});
        pactl({"set-source-volume", "tarvo_sine", "100%"});
        for (const char* monitor :
             {"tarvo_null.monitor", "tarvo_tone.monitor", "tarvo_drain.monitor"})
            pactl({"set-source-volume", monitor, "100%"});
    }

    std::uint32_t send(const std::string& command) {
        char reply[128] = "";
        return mci->mciSendString(command, reply, sizeof reply);
    }
    void startRecording() {
        ASSERT_EQ(send("open new type waveaudio alias capture"), 0u);
        ASSERT_EQ(send("set capture alignment 2 bitspersample 16 samplespersec 22050 channels 1 "
                       "bytespersec 44100"),
                  0u);
        ASSERT_EQ(send("record capture"), 0u);
    }
    // Stops, saves and closes the recording; its samples.
    std::vector<double> stopRecording() {
        EXPECT_EQ(send("stop capture"), 0u);
        const std::string file = folder / "recorded.wav";
        EXPECT_EQ(send("save capture " + file), 0u);
        EXPECT_EQ(send("close capture"), 0u);
        const auto wave = readWaveFile(file);
        if (!wave) return {};
        return firstChannel(wave->data.data(), wave->data.size(), 1, 16);
    }
    // The recorded length in milliseconds.
    int lengthMs() {
        char reply[64] = "";
        if (mci->mciSendString("status capture length", reply, sizeof reply) != 0) return -1;
        return std::atoi(reply);
    }
    // Waits until the recording holds `ms` (at most 20 s, for a loaded machine).
    void recordUntil(int ms) {
        const auto give_up = Clock::now() + std::chrono::seconds(20);
        while (lengthMs() < ms && Clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Records 2 s from the chosen source; the strongest frequency after the first tenth
    // of a second.
    double recordedFrequency() {
        startRecording();
        recordUntil(2000);
        const std::vector<double> samples = stopRecording();
        if (samples.size() < kRate) return -static_cast<double>(samples.size());
        return dominantFrequency(samples, kRate, 2000, kRate / 10);
    }

    TestFolder folder;
    pulse::SelectedSource selected;
    pulse::PulseMixer backend{selected, "tarvo-mixer-test"};
    MixerDevice mixer{backend};
    std::unique_ptr<Mci> mci = mci::makeMciService(folder / "cache", &selected);
    pulse::PulseSound sound;
};

// The one device: named after the default sink, a playback and a recording destination,
// one recording line per source plus the synthesiser's.
TEST_F(PulseMixerTest, OffersTheServersSources) {
    EXPECT_EQ(mixer.DeviceCount(MIXER_OBJECTF_MIXER), 1);
    const std::string name = mixer.DeviceName(0, MIXER_OBJECTF_MIXER);
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 31u);
    ASSERT_EQ(mixer.DestinationCount(), 2);
    EXPECT_EQ(mixer.DestinationType(0), std::int32_t{MIXERLINE_COMPONENTTYPE_DST_SPEAKERS});
    EXPECT_EQ(mixer.DestinationType(1), std::int32_t{MIXERLINE_COMPONENTTYPE_DST_WAVEIN});
    EXPECT_EQ(mixer.SourceCount(0), 0);
    // tarvo_null, tarvo_tone and tarvo_drain monitors, tarvo_sine, the synthesiser.
    ASSERT_EQ(mixer.SourceCount(1), 5);
    EXPECT_EQ(mixer.SourceType(1, 0), std::int32_t{MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT});
    EXPECT_EQ(mixer.SourceType(1, 1), std::int32_t{MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER});
    // Before any choice the default source shows selected.
    for (std::int32_t s = 0; s < 5; ++s)
        EXPECT_EQ(mixer.SourceSelected(1, s),
                  mixer.SourceType(1, s) == std::int32_t{MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED})
            << s;
    EXPECT_FALSE(mixer.SourceSelected(0, 0));
}

// A kind chooses what this program records from, by name, and leaves the server's default
// source alone; a kind nobody offers and PCSPEAKER change nothing.
TEST_F(PulseMixerTest, ChoosingAKindSelectsTheProgramsSource) {
    const std::string defaultSource = pactl({"get-default-source"});
    const std::pair<std::string_view, std::string> cases[] = {
        {"WAVEOUT", "tarvo_null.monitor"},
        {"UNDEFINED", "tarvo_sine"},
        {"SYNTHESIZER", "tarvo_null.monitor"},
        {"DIGITAL", "tarvo_null.monitor"},
    };
    for (const auto& [item, source] : cases) {
        SelectSourceKind(mixer, kindOf(item));
        EXPECT_EQ(selected.name(), source) << item;
        EXPECT_EQ(pactl({"get-default-source"}), defaultSource) << item;
    }
    // The synthesiser's line, chosen last, shows selected rather than the monitor's.
    EXPECT_TRUE(mixer.SourceSelected(1, 1));
    EXPECT_FALSE(mixer.SourceSelected(1, 0));
}

// Recordings come from the chosen source: what the computer plays, or the test tone; a
// recording running across a choice goes on from the new source.
TEST_F(PulseMixerTest, RecordsFromTheChosenSource) {
    const std::string tone = folder / "440.wav";
    writeTone(tone, 440, 12);
    ASSERT_TRUE(sound.play(tone));

    SelectSourceKind(mixer, kindOf("WAVEOUT"));
    EXPECT_NEAR(recordedFrequency(), 440, 10);
    SelectSourceKind(mixer, kindOf("UNDEFINED"));
    EXPECT_NEAR(recordedFrequency(), 1000, 10);

    startRecording();
    recordUntil(1500);
    SelectSourceKind(mixer, kindOf("WAVEOUT"));
    const int chosenMs = lengthMs();
    recordUntil(chosenMs + 1500);
    const std::vector<double> samples = stopRecording();
    sound.stop();
    ASSERT_GT(samples.size(), 2.5 * kRate);
    EXPECT_NEAR(dominantFrequency(samples, kRate, 2000, kRate / 10), 1000, 10);
    // Half a second after the choice the recording holds the played tone (the old stream
    // records until the new one delivers).
    const std::size_t tail = static_cast<std::size_t>(chosenMs) * kRate / 1000 + kRate / 2;
    EXPECT_NEAR(dominantFrequency(samples, kRate, 2000, tail), 440, 10);
    // No hole at the change: every 50 ms holds sound. PipeWire's server may leave a short
    // silence while it links the new stream.
    std::size_t silent = 0;
    for (std::size_t at = kRate / 10; at + kRate / 20 <= samples.size(); at += kRate / 20)
        if (rms(samples, at, kRate / 20) < 0.05) ++silent;
    EXPECT_LE(silent, onPipeWire() ? 4u : 0u);
}

// A recording of what is played goes on from the default source once that is chosen, also
// on PipeWire, whose server does not move a stream off a monitor.
TEST_F(PulseMixerTest, RecordingFollowsAChoiceOfTheDefaultSource) {
    const std::string tone = folder / "440.wav";
    writeTone(tone, 440, 12);
    ASSERT_TRUE(sound.play(tone));
    SelectSourceKind(mixer, kindOf("WAVEOUT"));
    startRecording();
    recordUntil(1500);
    SelectSourceKind(mixer, kindOf("UNDEFINED"));
    const int chosenMs = lengthMs();
    recordUntil(chosenMs + 3000);
    const std::vector<double> samples = stopRecording();
    sound.stop();
    ASSERT_GT(samples.size(), static_cast<std::size_t>(chosenMs + 2600) * kRate / 1000);
    EXPECT_NEAR(dominantFrequency(samples, kRate, 2000, kRate / 10), 440, 10);
    const std::size_t tail = static_cast<std::size_t>(chosenMs + 2200) * kRate / 1000;
    EXPECT_NEAR(dominantFrequency(samples, kRate, 2000, tail), 1000, 10);
}

// A recording that went on from a chosen source leaves nothing behind on the server: once
// the choice is gone, the next recording takes the server's default source, named.
TEST_F(PulseMixerTest, WithoutAChoiceTheDefaultIsRecordedAfterAChange) {
    const std::string tone = folder / "440.wav";
    writeTone(tone, 440, 12);
    ASSERT_TRUE(sound.play(tone));
    selected.setName("");
    startRecording();
    recordUntil(1000);
    SelectSourceKind(mixer, kindOf("WAVEOUT"));
    const int chosenMs = lengthMs();
    recordUntil(chosenMs + 2000);
    const std::vector<double> moved = stopRecording();
    // The played tone is in the recording after the choice.
    bool heard = false;
    for (std::size_t at = static_cast<std::size_t>(chosenMs) * kRate / 1000;
         at + 2000 <= moved.size() && !heard; at += kRate / 10)
        heard = std::abs(dominantFrequency(moved, kRate, 2000, at) - 440) < 10;
    EXPECT_TRUE(heard) << "the choice was not taken up";
    selected.setName("");
    EXPECT_NEAR(recordedFrequency(), 1000, 10) << "the earlier choice decided the source";
    sound.stop();
}

// Choosing SYNTHESIZER records the MIDI file being played.
TEST_F(PulseMixerTest, RecordsTheSynthesiser) {
    const std::string song = folder / "song.mid";
    writeMidi(song);
    ASSERT_EQ(send("open " + song + " type sequencer alias midi"), 0u);
    SelectSourceKind(mixer, kindOf("SYNTHESIZER"));
    ASSERT_EQ(send("play midi"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    startRecording();
    recordUntil(2000);
    const std::vector<double> samples = stopRecording();
    EXPECT_EQ(send("close midi"), 0u);
    ASSERT_GT(samples.size(), kRate);
    // The note (A4; the sound font's lead is not tuned exactly) is far stronger than the
    // default source's 1 kHz.
    double note = 0;
    for (double f = 430; f <= 480; f += 5) note = std::max(note, tonePower(samples, kRate, f));
    EXPECT_GT(note, 10 * tonePower(samples, kRate, 1000));
}

// The server index of a source, from pactl's short list.
std::string sourceIndex(const std::string& name) {
    const std::string list = pactl({"list", "short", "sources"});
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find('\n', at);
        if (end == std::string::npos) end = list.size();
        const std::string row = list.substr(at, end - at);
        const std::size_t tab = row.find('\t');
        if (row.substr(tab + 1, row.find('\t', tab + 1) - tab - 1) == name)
            return row.substr(0, tab);
        at = end + 1;
    }
    return "?";
}

// The source a record stream of the server takes from (its index), by the stream's index.
std::string streamSource(std::uint32_t stream) {
    const std::string list = pactl({"list", "short", "source-outputs"});
    const std::string prefix = std::to_string(stream) + "\t";
    const std::size_t at = list.find(prefix);
    if (at == std::string::npos || (at > 0 && list[at - 1] != '\n')) return "none";
    const std::size_t from = at + prefix.size();
    return list.substr(from, list.find('\t', from) - from);
}

// The visualiser's input opens on the chosen source and follows a later choice.
TEST_F(PulseMixerTest, VisualiserInputFollowsTheChoice) {
    PulseWaveIn waveIn("tarvo-mixer-test", &selected);
    SelectSourceKind(mixer, kindOf("UNDEFINED"));
    WaveFormat format;
    format.formatTag = kWaveFormatPcm;
    format.channels = 1;
    format.samplesPerSec = 11025;
    format.bitsPerSample = 16;
    format.blockAlign = 2;
    format.avgBytesPerSec = 22050;
    WaveInHandle handle = 0;
    ASSERT_EQ(waveIn.open(&handle, 0, format, [](const WaveHeader&) {}), WAVEIN_OK);
    // The open does not wait for the server: the stream joins the program's once ready.
    const auto openedBy = Clock::now() + std::chrono::seconds(10);
    while (selected.streams().empty() && Clock::now() < openedBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto streams = selected.streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streamSource(*streams.begin()), sourceIndex("tarvo_sine"));
    // The input takes a choice up with a new stream on the source, which joins the
    // program's streams once ready.
    const auto followedTo = [this](const std::string& source) {
        const std::string index = sourceIndex(source);
        const auto onIt = [this, &index] {
            const auto now = selected.streams();
            return now.size() == 1 && streamSource(*now.begin()) == index;
        };
        const auto giveUp = Clock::now() + std::chrono::seconds(20);
        while (!onIt() && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return onIt();
    };
    SelectSourceKind(mixer, kindOf("WAVEOUT"));
    EXPECT_TRUE(followedTo("tarvo_null.monitor"));
    SelectSourceKind(mixer, kindOf("UNDEFINED"));
    EXPECT_TRUE(followedTo("tarvo_sine"));
    EXPECT_EQ(waveIn.close(handle), WAVEIN_OK);
    EXPECT_TRUE(selected.streams().empty());
}

// Collects what a capture delivers, as mono 16-bit samples.
class CollectingSink : public mci::CaptureSink {
public:
    void onCaptured(const std::uint8_t* data, std::size_t lengthBytes) override {
        const std::vector<double> more = firstChannel(data, lengthBytes, 1, 16);
        std::lock_guard lock(mutex_);
        samples_.insert(samples_.end(), more.begin(), more.end());
    }
    std::vector<double> samples() const {
        std::lock_guard lock(mutex_);
        return samples_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<double> samples_;
};

// Waits (at most 20 s) until the last tenth of a second of what `sink` got is the tone.
bool hears(const CollectingSink& sink, double frequencyHz) {
    const auto giveUp = Clock::now() + std::chrono::seconds(20);
    for (;;) {
        const std::vector<double> samples = sink.samples();
        if (samples.size() > kRate / 10 &&
            std::abs(dominantFrequency(samples, kRate, 2000, samples.size() - kRate / 10) -
                     frequencyHz) < 10)
            return true;
        if (Clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The lines of a text.
std::vector<std::string> rows(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// WirePlumber's store of stream settings and targets in the test server's folder.
std::string sessionManagerStore() {
    std::string server = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
    const std::string socket = "/pulse/native";
    if (!server.starts_with("unix:") || !server.ends_with(socket)) return {};
    return server.substr(5, server.size() - 5 - socket.size()) +
           "/state/wireplumber/restore-stream";
}

// The routing rules (`<stream key>:target=<node>`) in WirePlumber's store that name `who`.
std::vector<std::string> storedTargets(const std::string& who) {
    std::ifstream in(sessionManagerStore());
    std::vector<std::string> rules;
    for (std::string line; std::getline(in, line);)
        if (line.find(who) != std::string::npos && line.find(":target=") != std::string::npos)
            rules.push_back(line);
    return rules;
}

// Changing the recording source while the recording and the visualiser's input run leaves
// no routing rule in the session manager: the streams are opened anew on the chosen source,
// never moved (WirePlumber remembers a move as the program's target and ignores a stream's
// request not to). A later recording with no choice records the server's default source.
TEST_F(PulseMixerTest, ASourceChangeLeavesNoRoutingRuleBehind) {
    const std::string tone = folder / "440.wav";
    writeTone(tone, 440, 30);
    ASSERT_TRUE(sound.play(tone));
    selected.setName("");
    const mci::PcmFormat format{kRate, 1, 16};
    // WirePlumber keys what it stores by a stream's media role before its application's
    // name; FluidSynth, played in this process before, gives every later stream the role
    // "Music" through the environment. Without it, the keys name this run's own clients
    // (the store outlives the server).
    const char* role = std::getenv("PULSE_PROP_media.role");
    const std::string savedRole = role ? role : "";
    ::unsetenv("PULSE_PROP_media.role");
    const std::string name = "tarvo-route-test-" + std::to_string(::getpid());
    const std::string sentinel = "route-sentinel-" + std::to_string(::getpid());
    pulse::PulseAudioBackend audio(name, 0, &selected);
    PulseWaveIn waveIn(name + "-input", &selected);
    {
        CollectingSink sink;
        auto capture = audio.openCapture(format, sink);
        ASSERT_TRUE(capture);
        WaveFormat inputFormat{kWaveFormatPcm, 1, 11025, 22050, 2, 16};
        WaveInHandle input = 0;
        ASSERT_EQ(waveIn.open(&input, 0, inputFormat, [](const WaveHeader&) {}), WAVEIN_OK);
        ASSERT_TRUE(hears(sink, 1000));
        const auto bothRunning = Clock::now() + std::chrono::seconds(20);
        while (selected.streams().size() < 2 && Clock::now() < bothRunning)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(selected.streams().size(), 2u);

        SelectSourceKind(mixer, kindOf("WAVEOUT"));
        EXPECT_TRUE(hears(sink, 440)) << "the recording did not follow the choice";
        // Both streams record the monitor now.
        const std::string monitor = sourceIndex("tarvo_null.monitor");
        const auto followedBy = Clock::now() + std::chrono::seconds(20);
        const auto followed = [this, &monitor] {
            const auto streams = selected.streams();
            return streams.size() == 2 &&
                   std::all_of(streams.begin(), streams.end(),
                               [&monitor](std::uint32_t s) { return streamSource(s) == monitor; });
        };
        while (!followed() && Clock::now() < followedBy)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(followed());
        EXPECT_EQ(waveIn.close(input), WAVEIN_OK);
    }

    if (onPipeWire()) {
        // WirePlumber stores what it learnt a moment later, all at once and in order: once a
        // rule for a stream of another program moved afterwards is stored, one for this
        // program's streams would be too. That stream records a source that is not the
        // default (a stream on the default has its target cleared once it is linked there);
        // a move asked before the session manager knew the stream is lost, so it is asked
        // again until stored.
        pa_sample_spec spec{PA_SAMPLE_U8, 8000, 1};
        int error = 0;
        pa_simple* other =
            pa_simple_new(nullptr, sentinel.c_str(), PA_STREAM_RECORD, "tarvo_drain.monitor",
                          "sentinel", &spec, nullptr, nullptr, &error);
        ASSERT_TRUE(other) << pa_strerror(error);
        const auto storedBy = Clock::now() + std::chrono::seconds(30);
        auto askedAt = Clock::now() - std::chrono::seconds(10);
        while (storedTargets(sentinel).empty() && Clock::now() < storedBy) {
            if (Clock::now() - askedAt > std::chrono::seconds(2)) {
                for (const std::string& row : rows(pactl({"list", "short", "source-outputs"})))
                    if (row.find("u8 1ch 8000Hz") != std::string::npos)
                        pactl({"move-source-output", row.substr(0, row.find('\t')),
                               "tarvo_null.monitor"});
                askedAt = Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        pa_simple_free(other);
        ASSERT_FALSE(storedTargets(sentinel).empty()) << sessionManagerStore();
        const std::vector<std::string> left = storedTargets(name);
        EXPECT_TRUE(left.empty()) << left.front();
    }

    // With no choice, the default source (the 1 kHz tone), not the one chosen before.
    selected.setName("");
    CollectingSink sink;
    auto capture = audio.openCapture(format, sink);
    ASSERT_TRUE(capture);
    EXPECT_TRUE(hears(sink, 1000));
    capture.reset();
    sound.stop();
    if (role) ::setenv("PULSE_PROP_media.role", savedRole.c_str(), 1);
}

// The level sets the default sink and every source, keeping each one's balance.
TEST_F(PulseMixerTest, LevelSetsSinkAndSources) {
    // The mixer answers from its copy of the server, which follows the server's events.
    const auto waitForVolume = [this](const std::vector<int>& wanted) {
        const auto giveUp = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < giveUp &&
               (mixer.DestinationCount() < 0 || mixer.SourceVolume(1, 3, 0) != wanted[0] ||
                mixer.SourceVolume(1, 3, 1) != wanted[1]))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    for (int percent : {50, 0, 100}) {
        SetRecordingLevel(mixer, percent);
        ASSERT_TRUE(backend.flush(std::chrono::seconds(10)));
        EXPECT_EQ(percents("sink", "tarvo_null"), std::vector<int>(2, percent));
        EXPECT_EQ(percents("source", "tarvo_sine"), std::vector<int>(2, percent));
        EXPECT_EQ(percents("source", "tarvo_drain.monitor"), std::vector<int>(2, percent));
    }
    pactl({"set-source-volume", "tarvo_sine", "100%", "50%"});
    waitForVolume(std::vector<int>{100, 50});
    SetRecordingLevel(mixer, 80);
    ASSERT_TRUE(backend.flush(std::chrono::seconds(10)));
    EXPECT_EQ(percents("source", "tarvo_sine"), (std::vector<int>{80, 40}));
    waitForVolume(std::vector<int>{80, 40});
    EXPECT_EQ(mixer.SourceVolume(1, 3, -1), 80);  // tarvo_sine
    EXPECT_EQ(mixer.SourceVolume(1, 3, 1), 40);
    // One channel set to the other's value changes only itself.
    mixer.SourceVolume(1, 3, 0, 40);
    ASSERT_TRUE(backend.flush(std::chrono::seconds(10)));
    EXPECT_EQ(percents("source", "tarvo_sine"), (std::vector<int>{40, 40}));
}

// With no server reachable there is no device, and nothing waits long.
TEST(PulseMixerUnreachableTest, NoDeviceWithoutServer) {
    const std::string saved = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
    TestFolder folder;
    ::setenv("PULSE_SERVER", ("unix:" + folder.path() + "/none").c_str(), 1);
    const auto start = Clock::now();
    {
        pulse::SelectedSource selected;
        pulse::PulseMixer backend(selected, "tarvo-mixer-test");
        MixerDevice mixer(backend);
        EXPECT_EQ(mixer.DeviceCount(MIXER_OBJECTF_MIXER), 0);
        EXPECT_EQ(mixer.DeviceCount(MIXER_OBJECTF_WAVEIN), 0);
        EXPECT_FALSE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
        SelectSourceKind(mixer, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
        EXPECT_EQ(selected.name(), "");
    }
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
    ::setenv("PULSE_SERVER", saved.c_str(), 1);
}

}  // namespace
