#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "encode/layer1/layer1encoder.h"
#include "encode_layer1/layer1_test_support.h"

namespace tarvo {
namespace {

using test::TempDir;

constexpr int kDialogBitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

struct Decoded {
    Layer1Format format;              // what chooseLayer1Format promised
    std::vector<std::int16_t> input;  // the source at that format, as the encoder got it
    std::map<std::string, std::string> probe;
    std::vector<std::int16_t> pcm;  // decoded by ffmpeg, interleaved
};

std::map<std::string, std::string> parseProbe(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

// Chooses the format for the source, converts the source to it with ffmpeg, encodes it in
// blocks the way the encoding engine does, then probes and decodes the file with ffmpeg.
Decoded roundTrip(const std::vector<std::int16_t>& source, int rate, int channels, int kbps,
                  const TempDir& dir) {
    Decoded d;
    d.format = chooseLayer1Format(rate, channels, kbps);
    d.input = test::convertPcm(source, rate, channels, d.format.sampleRate, d.format.channels, dir);

    Layer1Encoder encoder(d.format);
    std::vector<std::uint8_t> stream;
    constexpr std::size_t kBlock = 65536;
    for (std::size_t at = 0; at < d.input.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, d.input.size() - at);
        encoder.encode(std::span<const std::int16_t>(d.input.data() + at, n), stream);
    }
    encoder.finish(stream);
    const auto file = dir.file("out.mp1");
    test::writeBytes(file, stream);

    const auto probe = test::runProgram(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels", "-of",
         "default=noprint_wrappers=1", file.string()},
        dir.path());
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    d.probe = parseProbe(probe.out);

    const auto raw = dir.file("decoded.raw");
    const auto decode = test::runProgram(
        {"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "s16le", raw.string()},
        dir.path());
    EXPECT_EQ(decode.exitCode, 0) << decode.err;
    d.pcm = test::readSamples(raw);
    return d;
}

// ffprobe sees a Layer I stream of the promised rate and channels, and the decoded length
// is the input's rounded up to a whole frame.
void expectPromisedStream(const Decoded& d) {
    EXPECT_EQ(d.probe.count("codec_name") ? d.probe.at("codec_name") : "", "mp1");
    EXPECT_EQ(d.probe.count("sample_rate") ? d.probe.at("sample_rate") : "",
              std::to_string(d.format.sampleRate));
    EXPECT_EQ(d.probe.count("channels") ? d.probe.at("channels") : "",
              std::to_string(d.format.channels));
    const auto inputFrames = static_cast<long>(d.input.size()) / d.format.channels;
    const auto decodedFrames = static_cast<long>(d.pcm.size()) / d.format.channels;
    EXPECT_GE(decodedFrames, inputFrames);
    EXPECT_LT(decodedFrames, inputFrames + kLayer1FrameSamples);
}

class Layer1Decode : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        const auto wav = dir_->file("speech.wav");
        const auto said = test::runProgram(
            {"espeak-ng", "-w", wav.string(),
             "Recording is ready. Press stop when you are done, then save the take as a wave "
             "file and convert it."},
            dir_->path());
        ASSERT_EQ(said.exitCode, 0) << said.err;
        const auto raw = dir_->file("speech.raw");
        const auto converted =
            test::runProgram({"ffmpeg", "-v", "error", "-y", "-i", wav.string(), "-ar", "22050",
                              "-ac", "1", "-f", "s16le", raw.string()},
                             dir_->path());
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        speech22050_ = std::make_unique<std::vector<std::int16_t>>(test::readSamples(raw));
        ASSERT_GT(speech22050_->size(), 22050u);
    }
    static void TearDownTestSuite() {
        speech22050_.reset();
        dir_.reset();
    }

    // The spoken sentence at 22050 Hz mono, or at 44100 Hz stereo with the right channel
    // quieter and 7 ms later than the left.
    static std::vector<std::int16_t> speech(int rate, int channels) {
        if (channels == 1) return test::convertPcm(*speech22050_, 22050, 1, rate, 1, *dir_);
        const auto mono = test::convertPcm(*speech22050_, 22050, 1, rate, 1, *dir_);
        const std::size_t delay = static_cast<std::size_t>(rate) * 7 / 1000;
        std::vector<std::int16_t> stereo;
        for (std::size_t n = 0; n < mono.size(); ++n) {
            stereo.push_back(mono[n]);
            stereo.push_back(static_cast<std::int16_t>(n >= delay ? mono[n - delay] * 3 / 4 : 0));
        }
        return stereo;
    }

    // Two seconds of 1 kHz at half scale; in stereo the right channel is quieter and shifted
    // in phase.
    static std::vector<std::int16_t> tone(int rate, int channels) {
        std::vector<std::int16_t> pcm;
        for (int n = 0; n < 2 * rate; ++n) {
            const double phase = 2 * std::numbers::pi * 1000.0 * n / rate;
            pcm.push_back(static_cast<std::int16_t>(16000 * std::sin(phase)));
            if (channels == 2)
                pcm.push_back(static_cast<std::int16_t>(11000 * std::sin(phase + 1.0)));
        }
        return pcm;
    }

    static std::unique_ptr<TempDir> dir_;
    static std::unique_ptr<std::vector<std::int16_t>> speech22050_;
};

std::unique_ptr<TempDir> Layer1Decode::dir_;
std::unique_ptr<std::vector<std::int16_t>> Layer1Decode::speech22050_;

struct QualityCase {
    bool speech;
    int rate;
    int channels;
    int kbps;
    double minCorrelation;
};

// FFmpeg's Layer I decoder gives back the signal: correlation with the encoder's input at
// the best lag, per channel, for a tone and speech from mono 22.05 kHz and stereo 44.1 kHz
// sources, high and lowest bitrates; at 192 kbit/s the output is aligned with the input
// (lag 0) at the input's level.
TEST_F(Layer1Decode, DecodedSignalMatchesTheSource) {
    const QualityCase cases[] = {
        {false, 22050, 1, 192, 0.98}, {false, 22050, 1, 32, 0.9}, {false, 22050, 1, 40, 0.9},
        {false, 44100, 2, 192, 0.98}, {false, 44100, 2, 32, 0.9}, {false, 44100, 2, 40, 0.9},
        {true, 22050, 1, 192, 0.98},  {true, 22050, 1, 32, 0.9},  {true, 22050, 1, 40, 0.9},
        {true, 44100, 2, 192, 0.98},  {true, 44100, 2, 32, 0.9},  {true, 44100, 2, 40, 0.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.speech ? "speech " : "tone ") << c.rate << " Hz "
                                          << c.channels << " ch " << c.kbps << " kbit/s");
        const auto source = c.speech ? speech(c.rate, c.channels) : tone(c.rate, c.channels);
        const Decoded d = roundTrip(source, c.rate, c.channels, c.kbps, *dir_);
        expectPromisedStream(d);
        for (int ch = 0; ch < d.format.channels; ++ch) {
            const auto a = test::align(d.input, d.pcm, d.format.channels, ch, 400);
            EXPECT_GE(a.correlation, c.minCorrelation) << "channel " << ch << " lag " << a.lag;
            if (c.kbps == 192 && c.speech) {
                EXPECT_EQ(a.lag, 0) << "channel " << ch;
            }
            if (c.kbps == 192) {
                EXPECT_NEAR(a.gain, 1.0, 0.05) << "channel " << ch;
            }
        }
    }
}

// Every dialog bitrate from sources of several rates and channel counts gives a file that
// FFmpeg decodes as the promised Layer I format, the input's length, and the input itself.
TEST_F(Layer1Decode, EveryDialogBitrateAndSourceDecodes) {
    struct Source {
        int rate;
        int channels;
    };
    const Source sources[] = {{8000, 1},  {11025, 2}, {16000, 2},
                              {22050, 1}, {44100, 2}, {48000, 1}};
    for (const auto& s : sources) {
        // Half a second of a sweep and a tone, different in each channel.
        std::vector<std::int16_t> source;
        for (int n = 0; n < s.rate / 2; ++n) {
            const double t = static_cast<double>(n) / s.rate;
            for (int ch = 0; ch < s.channels; ++ch) {
                const double sweep = std::sin(2 * std::numbers::pi * (150.0 + 1500.0 * t) * t);
                const double steady = std::sin(2 * std::numbers::pi * (330.0 + 110.0 * ch) * t);
                source.push_back(static_cast<std::int16_t>(9000 * sweep + 7000 * steady));
            }
        }
        for (const int kbps : kDialogBitrates) {
            SCOPED_TRACE(::testing::Message()
                         << s.rate << " Hz " << s.channels << " ch " << kbps << " kbit/s");
            const Decoded d = roundTrip(source, s.rate, s.channels, kbps, *dir_);
            EXPECT_TRUE(isValidLayer1Format(d.format));
            expectPromisedStream(d);
            for (int ch = 0; ch < d.format.channels; ++ch) {
                const auto a = test::align(d.input, d.pcm, d.format.channels, ch, 0);
                EXPECT_GT(a.correlation, 0.8) << "channel " << ch;
            }
        }
    }
}

}  // namespace
}  // namespace tarvo
