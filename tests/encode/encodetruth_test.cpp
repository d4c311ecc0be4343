#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fstream>
#include <numeric>
#include <set>

#include "audiotools.h"
#include "encode/encoderform.h"
#include "platform/ffmpeg/ffmpegaudiolibrary.h"
#include "shownengine.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// The bitrate (kbit/s) of every MPEG Layer III frame of a file, read from the frame headers.
std::vector<int> mp3FrameBitrates(const std::string& path, int* sampleRate = nullptr) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
    static const int kV1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kV2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int kRates[3][3] = {
        {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    std::vector<int> kbps;
    std::size_t i = 0;
    while (i + 4 <= d.size()) {
        if (d[i] != 0xFF || (d[i + 1] & 0xE0) != 0xE0) return {};  // lost sync: not one stream
        const int version = (d[i + 1] >> 3) & 3;                   // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        const int layer = (d[i + 1] >> 1) & 3;                     // 1: Layer III
        const int index = d[i + 2] >> 4, rateIndex = (d[i + 2] >> 2) & 3, pad = (d[i + 2] >> 1) & 1;
        if (layer != 1 || version == 1 || index == 0 || index == 15 || rateIndex == 3) return {};
        const int family = version == 3 ? 0 : version == 2 ? 1 : 2;
        const int rate = kRates[family][rateIndex];
        const int bitrate = family == 0 ? kV1[index] : kV2[index];
        if (sampleRate) *sampleRate = rate;
        kbps.push_back(bitrate);
        i += static_cast<std::size_t>((family == 0 ? 144 : 72) * bitrate * 1000 / rate + pad);
    }
    return kbps;
}

// Sample rate and channel count of a WAVE file's header.
std::pair<int, int> waveFormat(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[28] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    return {h[24] | h[25] << 8 | h[26] << 16 | h[27] << 24, h[22] | h[23] << 8};
}

// Decoded by mpg123 (not FFmpeg): rate, channels and seconds.
struct Mpg123Decode {
    int rate = 0, channels = 0;
    double seconds = 0;
};
Mpg123Decode decodeWithMpg123(const std::string& path, const std::string& scratchWave) {
    if (run("mpg123",
            {"-q", "-w", QString::fromStdString(scratchWave), QString::fromStdString(path)})
            .exitCode != 0) {
        return {};
    }
    const auto [rate, channels] = waveFormat(scratchWave);
    const qint64 bytes = QFile(QString::fromStdString(scratchWave)).size() - 44;
    return {rate, channels, rate > 0 && channels > 0 ? double(bytes) / (2.0 * channels * rate) : 0};
}

// ogginfo's value for a line such as "Average bitrate: 118.7 kb/s"; -1 when it is missing.
double ogginfoValue(const std::string& report, const std::string& key) {
    const auto match = QRegularExpression(QString::fromStdString(key) + R"(:\s*([0-9.]+))")
                           .match(QString::fromStdString(report));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

class EncodedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir.isValid());
    }
    std::string path(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }
    static EncodeInputs inputs(int k, int position = -1, int freqPosition = -1) {
        EncoderForm form;
        form.chooseFormat(k);
        if (position >= 0) {
            k == 2 || k == 3 ? form.selectOggBitrate(position) : form.selectMp3Bitrate(position);
        }
        if (freqPosition >= 0) form.selectFrequency(freqPosition);
        return form.inputs("");
    }
    QTemporaryDir dir;
    platform::ffmpeg::FfmpegAudioLibrary library;
};

}  // namespace

// "MPEG Layer III ABR" is an average bitrate: the frames' bitrates vary and average near the
// chosen 128 kbit/s; mpg123 and FFmpeg both decode the whole of it.
TEST_F(EncodedFiles, AbrFramesVaryAroundTheChosenBitrate) {
    ASSERT_TRUE(makeSpeech(path("speech.wav"), 44100, 2, 16, path("espeak.wav")));
    const EncodeOutcome o =
        EncodeToEnd(library, path("speech.wav"), "MP3A", path("abr.mp3"), inputs(6));
    ASSERT_EQ(o.status, EncodeStatus::Completed);
    int rate = 0;
    const std::vector<int> kbps = mp3FrameBitrates(path("abr.mp3"), &rate);
    ASSERT_GT(kbps.size(), 20u);
    const std::set<int> distinct(kbps.begin() + 1, kbps.end());  // the first is lame's tag
    EXPECT_GE(distinct.size(), 3u);
    const double average =
        std::accumulate(kbps.begin() + 1, kbps.end(), 0.0) / double(kbps.size() - 1);
    EXPECT_GT(average, 0.6 * 128);
    EXPECT_LT(average, 1.4 * 128);
    EXPECT_EQ(rate, 44100);

    const double sourceSeconds = double(decode(path("speech.wav"), 44100, 1).size()) / 44100;
    const Mpg123Decode m = decodeWithMpg123(path("abr.mp3"), path("mpg123.wav"));
    EXPECT_EQ(m.rate, 44100);
    EXPECT_EQ(m.channels, 2);
    EXPECT_NEAR(m.seconds, sourceSeconds, 0.1);
    EXPECT_NEAR(double(decode(path("abr.mp3"), 44100, 1).size()) / 44100, sourceSeconds, 0.1);
}

// "OGG Vorbis CBR" holds its bitrate: lowest and highest set to it, and a tone averages near it
// (oggenc's default managed mode averaged about 25 of 128 kbit/s); FFmpeg decodes it.
TEST_F(EncodedFiles, OggCbrHoldsTheChosenBitrate) {
    ASSERT_TRUE(makeTone(path("tone.wav"), 44100, 2, 16, 3.0));
    for (const auto& [position, chosen] : {std::pair{2, 128}, std::pair{0, 64}}) {
        const std::string out = path("cbr" + std::to_string(chosen) + ".ogg");
        const EncodeOutcome o =
            EncodeToEnd(library, path("tone.wav"), "OGGC", out, inputs(2, position));
        ASSERT_EQ(o.status, EncodeStatus::Completed) << chosen;
        const RunResult info = run("ogginfo", {QString::fromStdString(out)});
        ASSERT_EQ(info.exitCode, 0) << info.out.toStdString();
        const std::string report = info.out.toStdString();
        EXPECT_EQ(ogginfoValue(report, "Upper bitrate"), chosen) << report;
        EXPECT_EQ(ogginfoValue(report, "Lower bitrate"), chosen) << report;
        const double average = ogginfoValue(report, "Average bitrate");
        EXPECT_GT(average, 0.85 * chosen) << report;
        EXPECT_LT(average, 1.15 * chosen) << report;
        EXPECT_EQ(o.written.bitrateKbps, chosen);
        EXPECT_NEAR(double(decode(out, 44100, 1).size()) / 44100, 3.0, 0.05);
    }
}

// What the engine reports as written is the file itself, and lame writes the rate chosen:
// 96 kbit/s stays at 44.1 kHz (lame alone chose 32 kHz), 32 kHz at 32 kbit/s stays 32 kHz
// (lame alone: 16 kHz), ABR at 64 kbit/s keeps the source's 44.1 kHz (lame alone: 24 kHz).
TEST_F(EncodedFiles, WrittenFormatIsTheFilesAndTheChosenRate) {
    ASSERT_TRUE(makeTone(path("tone.wav"), 44100, 2, 16, 2.0));
    struct Case {
        const char* type;
        int k, position, freqPosition;
        int rate, kbps;  // kbps 0: an average, not checked
    };
    const std::vector<Case> cases{
        {"MP3C", 0, 9, -1, 44100, 96},
        {"MP3C", 0, 3, 6, 32000, 32},
        {"MP3A", 6, 4, -1, 44100, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string out = path("w" + std::to_string(n++) + ".mp3");
        SCOPED_TRACE(out);
        const EncodeOutcome o = EncodeToEnd(library, path("tone.wav"), c.type, out,
                                            inputs(c.k, c.position, c.freqPosition));
        ASSERT_EQ(o.status, EncodeStatus::Completed);
        const StreamInfo ffprobe = probe(out);
        const Mpg123Decode m = decodeWithMpg123(out, path("mpg123.wav"));
        EXPECT_EQ(o.written.codec, "mp3");
        EXPECT_EQ(o.written.sampleRateHz, c.rate);
        EXPECT_EQ(ffprobe.sampleRate, c.rate);
        EXPECT_EQ(m.rate, c.rate);
        EXPECT_EQ(o.written.channels, ffprobe.channels);
        EXPECT_EQ(o.written.channels, m.channels);
        if (c.kbps > 0) {
            EXPECT_EQ(o.written.bitrateKbps, c.kbps);
            const std::vector<int> kbps = mp3FrameBitrates(out);
            ASSERT_FALSE(kbps.empty());
            EXPECT_EQ(std::set<int>(kbps.begin(), kbps.end()), std::set<int>{c.kbps});
        }
    }
}

// FLAC is lossless: flac itself tests the file (its MD5 of the samples included) and both
// flac and FFmpeg decode it to exactly the source's samples, for 8- and 16-bit, mono and
// stereo WAVE sources at every compression level's ends; the file keeps the source's rate and
// channels, and what "Written as:" says is what the file holds.
TEST_F(EncodedFiles, FlacDecodesToTheSourcesExactSamples) {
    struct Case {
        int rate, channels, bits, level;
    };
    const std::vector<Case> cases{
        {22050, 1, 8, 5}, {44100, 2, 16, 0}, {44100, 1, 16, 8}, {11025, 2, 8, 5}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string source = path("s" + std::to_string(n) + ".wav");
        const std::string out = path("s" + std::to_string(n++) + ".flac");
        SCOPED_TRACE(out + " from " + std::to_string(c.bits) + " bits");
        ASSERT_TRUE(makeTone(source, c.rate, c.channels, c.bits, 1.3));
        EncodeInputs in = EncoderForm::defaultInputs("FLAC", "");
        in.fields.flacLevel = std::to_string(c.level);
        const EncodeOutcome o = EncodeToEnd(library, source, "FLAC", out, in);
        ASSERT_EQ(o.status, EncodeStatus::Completed);
        EXPECT_EQ(o.written.codec, "flac");
        EXPECT_EQ(o.written.sampleRateHz, c.rate);
        EXPECT_EQ(o.written.channels, c.channels);
        const StreamInfo info = probe(out);
        EXPECT_EQ(info.codec, "flac");
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(run("flac", {"-t", "-s", QString::fromStdString(out)}).exitCode, 0);
        const std::vector<std::int16_t> original = decode(source);
        ASSERT_EQ(original.size(), static_cast<std::size_t>(c.rate * 1.3) * c.channels);
        EXPECT_TRUE(decode(out) == original) << "FFmpeg's decoding differs";
        const RunResult flac = run("flac", {"-d", "-s", "-c", "--force-raw-format",
                                            "--endian=little", "--sign=signed",
                                            QString::fromStdString(out)});
        std::vector<std::int16_t> byFlac(static_cast<std::size_t>(flac.out.size()) / 2);
        std::memcpy(byFlac.data(), flac.out.constData(), byFlac.size() * 2);
        EXPECT_TRUE(byFlac == original) << "flac's decoding differs";
    }
}

// Opus goes into an Ogg file that opusinfo accepts, at 48 kHz with the source's channels and
// its length; the stated bitrate is the file's average, and the tone comes back out.
TEST_F(EncodedFiles, OpusPassesOpusinfoAndDecodes) {
    struct Case {
        int rate, channels, kbps;
    };
    const std::vector<Case> cases{{22050, 1, 96}, {44100, 2, 6}, {44100, 2, 256}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string source = path("o" + std::to_string(n) + ".wav");
        const std::string out = path("o" + std::to_string(n++) + ".opus");
        SCOPED_TRACE(out);
        ASSERT_TRUE(makeTone(source, c.rate, c.channels, 16, 2.0));
        EncodeInputs in = EncoderForm::defaultInputs("OPUS", "");
        in.fields.opusKbps = std::to_string(c.kbps);
        const EncodeOutcome o = EncodeToEnd(library, source, "OPUS", out, in);
        ASSERT_EQ(o.status, EncodeStatus::Completed);
        EXPECT_EQ(o.written.codec, "opus");
        EXPECT_EQ(o.written.sampleRateHz, 48000);
        EXPECT_EQ(o.written.channels, c.channels);
        const RunResult info = run("opusinfo", {QString::fromStdString(out)});
        EXPECT_EQ(info.exitCode, 0) << info.out.toStdString();
        const std::string report = info.out.toStdString();
        EXPECT_NE(report.find("Channels: " + std::to_string(c.channels)), std::string::npos)
            << report;
        EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
        EXPECT_NEAR(ogginfoValue(report, "Playback length: 0m"), 2.0, 0.01) << report;
        const double average = ogginfoValue(report, "Average bitrate");
        EXPECT_NEAR(o.written.bitrateKbps, average, average * 0.05 + 1) << report;
        ASSERT_EQ(run("opusdec", {"--quiet", QString::fromStdString(out),
                                  QString::fromStdString(path("opusdec.wav"))})
                      .exitCode,
                  0);
        const std::vector<std::int16_t> decoded = decode(path("opusdec.wav"), c.rate, 1);
        EXPECT_NEAR(static_cast<double>(decoded.size()) / c.rate, 2.0, 0.01);
        const Alignment a = align(decode(source, c.rate, 1), decoded, c.rate / 10);
        EXPECT_GT(a.correlation, c.kbps <= 6 ? 0.5 : 0.9) << c.kbps << " kbit/s";
    }
}

// A caller without the dialog gets each format's defaults: FLAC level 5, Opus 96 kbit/s,
// Ogg Vorbis and MP3 as their lists select them; the engine encodes with them.
TEST_F(EncodedFiles, DefaultInputsEncodeWithoutTheDialog) {
    ASSERT_TRUE(makeTone(path("tone.wav"), 44100, 2, 16, 1.0));
    EXPECT_EQ(EncoderForm::defaultInputs("FLAC", "").fields.flacLevel, "5");
    EXPECT_EQ(EncoderForm::defaultInputs("OPUS", "").fields.opusKbps, "96");
    for (const std::string type : {"FLAC", "OPUS", "OGGV", "MP3C"}) {
        const std::string out = path("default." + type);
        const EncodeOutcome o =
            EncodeToEnd(library, path("tone.wav"), type, out, EncoderForm::defaultInputs(type, ""));
        EXPECT_EQ(o.status, EncodeStatus::Completed) << type;
        EXPECT_EQ(probe(out).codec, o.written.codec) << type;
    }
}
