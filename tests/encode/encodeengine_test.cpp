#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <filesystem>

#include "audiotools.h"
#include "encode/encodeengine.h"
#include "encode/encodeplan.h"
#include "encode/encoderform.h"
#include "fakes/fake_dialogs.h"
#include "platform/ffmpeg/ffmpegaudiolibrary.h"
#include "shownengine.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

constexpr double kToneSeconds = 1.5;

struct Source {
    const char* name;
    int rate, channels, bits;
    bool speech;
};

const Source kSources[] = {
    {"tone22050mono8", 22050, 1, 8, false},
    {"speech22050mono8", 22050, 1, 8, true},
    {"tone44100stereo16", 44100, 2, 16, false},
    {"speech44100stereo16", 44100, 2, 16, true},
};

// The folder with the generated sources, made once for all tests.
const std::string& fixtureFolder() {
    static QTemporaryDir dir;
    static bool made = [] {
        for (const Source& s : kSources) {
            const std::string path = dir.path().toStdString() + "/" + s.name + ".wav";
            const bool ok = s.speech ? makeSpeech(path, s.rate, s.channels, s.bits,
                                                  dir.path().toStdString() + "/espeak.wav")
                                     : makeTone(path, s.rate, s.channels, s.bits, kToneSeconds);
            if (!ok) return false;
        }
        return true;
    }();
    static const std::string folder = made ? dir.path().toStdString() : std::string();
    return folder;
}

std::string sourcePath(const Source& s) {
    return fixtureFolder() + "/" + s.name + ".wav";
}

// A target: format index k, position in its main list (-1: the default), and for some the
// frequency, WMA rate and channels positions.
struct Target {
    const char* label;
    int k;
    int position = -1;
    int freqPosition = -1;
    int ratePosition = -1;
    int samplePosition = -1;
    double minCorrelation = 0.9;
};

const Target kTargets[] = {
    {"mp3cbr_default", 0},
    {"mp3cbr_8k", 0, 0},
    {"mp3cbr_320k", 0, 16},
    {"mp3cbr_8kHz", 0, -1, 0},
    {"mp3cbr_22kHz", 0, -1, 4},
    {"mp3vbr_default", 1},
    {"mp3vbr_q0", 1, 0},
    {"mp3vbr_q9", 1, 9},
    {"mp3abr_default", 6},
    {"mp3abr_32k", 6, 0},
    {"mp3abr_320k", 6, 13},
    {"oggcbr_default", 2},
    {"oggcbr_64k", 2, 0},
    {"oggcbr_320k", 2, 8},
    {"oggvbr_default", 3},
    {"oggvbr_q0", 3, 0},
    {"oggvbr_q10", 3, 10},
    {"wma_default", 4},
    {"wma_32k", 4, 0},
    {"wma_320k", 4, 13},
    {"wma_48000mono", 4, -1, -1, 0, 1},
    {"wma_32000", 4, -1, -1, 2},
    {"mp2_default", 8},
    // Layer II at 8 kbit/s (16 kHz mono, half a bit per sample) keeps about 0.87 of a speech
    // waveform; no rate or psychoacoustic model of twolame reaches 0.9 there.
    {"mp2_8k", 8, 0, -1, -1, -1, 0.85},
    {"mp2_160k", 8, 12},
    {"mp1_default", 7},
    {"mp1_32k", 7, 0},
    {"mp1_192k", 7, 10, -1, -1, -1, 0.98},
    {"mp1_320k", 7, 13},
    {"flac_default", 9},
    {"flac_0", 9, 0},
    {"flac_8", 9, 8},
    {"opus_default", 10},
    // Opus at 6 kbit/s keeps about 0.76 of a speech waveform.
    {"opus_6k", 10, 0, -1, -1, -1, 0.7},
    {"opus_256k", 10, 14},
};

EncoderForm formFor(const Target& t) {
    EncoderForm form;
    form.chooseFormat(t.k);
    if (t.position >= 0) {
        if (t.k == 2 || t.k == 3) {
            form.selectOggBitrate(t.position);
        } else if (t.k == 4) {
            form.selectWmaBitrate(t.position);
        } else if (t.k == EncoderForm::kFlac) {
            form.selectFlacLevel(t.position);
        } else if (t.k == EncoderForm::kOpus) {
            form.selectOpusBitrate(t.position);
        } else {
            form.selectMp3Bitrate(t.position);
        }
    }
    if (t.freqPosition >= 0) form.selectFrequency(t.freqPosition);
    if (t.ratePosition >= 0) form.selectRate(t.ratePosition);
    if (t.samplePosition >= 0) form.selectSample(t.samplePosition);
    return form;
}

struct Expected {
    std::string codec;
    int frameSamples;
};

Expected expectedFor(int k) {
    switch (k) {
        case 2:
        case 3:
            return {"vorbis", 2048};
        case 4:
            return {"wmav2", 2048};
        case 7:
            return {"mp1", 384};
        case 8:
            return {"mp2", 1152};
        case EncoderForm::kFlac:
            return {"flac", 4608};
        case EncoderForm::kOpus:
            return {"opus", 960};
        default:
            return {"mp3", 1152};
    }
}

// Runs one encoding to its end; false when it did not start.
bool encodeAndWait(ShownEngine& engine, const std::string& source, int k, const std::string& output,
                   const EncodeInputs& inputs, int* outcome = nullptr) {
    QSignalSpy finished(&engine.engine, &EncodeEngine::finished);
    const bool started = k == 4
                             ? engine.EncodeWMA(source, output, inputs)
                             : engine.EncodeFile(source, EncoderForm::typeName(k), output, inputs);
    if (!started) return false;
    if (!finished.wait(120000)) return false;
    if (outcome) *outcome = finished.at(0).at(1).toInt();
    return true;
}

class EncodeTargets : public ::testing::TestWithParam<std::tuple<Target, Source>> {};

}  // namespace

// Every target at its default and at its lists' extremes, from both source formats, gives a
// file of the right codec and format whose duration matches the source within one frame and
// whose decoded signal correlates with the source.
TEST_P(EncodeTargets, WritesAValidFileThatCarriesTheSignal) {
    app();
    const auto& [target, source] = GetParam();
    ASSERT_FALSE(fixtureFolder().empty()) << "fixtures could not be generated";
    QTemporaryDir out;
    const Expected expected = expectedFor(target.k);
    const std::string output =
        out.path().toStdString() + "/out." + EncoderForm::defaultExtension(target.k);
    platform::ffmpeg::FfmpegAudioLibrary library;
    fakes::FakeDialogs dialogs;
    ShownEngine engine(library, dialogs);
    const EncoderForm form = formFor(target);
    QSignalSpy started(&engine.engine, &EncodeEngine::started);
    int outcome = -1;
    ASSERT_TRUE(
        encodeAndWait(engine, sourcePath(source), target.k, output, form.inputs(""), &outcome))
        << (dialogs.messageBoxes.empty() ? "" : dialogs.messageBoxes[0].text);
    EXPECT_EQ(outcome, statusOf(EncodeStatus::Completed));
    EXPECT_TRUE(dialogs.messageBoxes.empty()) << dialogs.messageBoxes[0].text;

    const StreamInfo info = probe(output);
    EXPECT_EQ(info.codec, expected.codec);
    // The file has the format the engine chose (lame told the rate it must write), and what
    // the engine reports as written is what the file holds.
    const EncodePlan plan = PlanEncoding(EncoderForm::typeName(target.k), form.inputs(""),
                                         {source.rate, source.channels});
    EXPECT_EQ(info.sampleRate, plan.format.sampleRateHz);
    EXPECT_EQ(info.channels, plan.format.channels);
    ASSERT_EQ(started.size(), 1);
    const WrittenFormat written = engine.engine.lastOutcome().written;
    EXPECT_EQ(written.codec, info.codec);
    EXPECT_EQ(written.sampleRateHz, info.sampleRate);
    EXPECT_EQ(written.channels, info.channels);

    // The decoded signal, aligned with the source: where a format cannot state its encoder
    // delay (MP3 frames too small for the encoder's tag) the leading delay is not counted.
    const std::vector<std::int16_t> original = decode(sourcePath(source), source.rate, 1);
    const std::vector<std::int16_t> decoded = decode(output, source.rate, 1);
    const Alignment alignment = align(original, decoded, source.rate / 4);
    EXPECT_GE(alignment.correlation, target.minCorrelation);
    ASSERT_GT(info.sampleRate, 0);
    const double frameSeconds = static_cast<double>(expected.frameSamples) / info.sampleRate;
    const double decodedSeconds =
        static_cast<double>(decoded.size() - std::max(alignment.lag, 0)) / source.rate;
    const double sourceSeconds = static_cast<double>(original.size()) / source.rate;
    EXPECT_NEAR(decodedSeconds, sourceSeconds, frameSeconds)
        << "lag " << alignment.lag << " at " << source.rate << " Hz";
    RecordProperty("correlation", std::to_string(alignment.correlation));
}

INSTANTIATE_TEST_SUITE_P(AllTargets, EncodeTargets,
                         ::testing::Combine(::testing::ValuesIn(kTargets),
                                            ::testing::ValuesIn(kSources)),
                         [](const ::testing::TestParamInfo<std::tuple<Target, Source>>& info) {
                             return std::string(std::get<0>(info.param).label) + "_" +
                                    std::get<1>(info.param).name;
                         });
