// encode_bench <input.wav> <scratch folder> [rounds]
// Prints, for a WAVE file (meant: 10 minutes of 44.1 kHz stereo), measured side by side:
//  - the engine's MP3 128 kbit/s time divided by `lame -b 128 in.wav out.mp3`;
//  - the engine's WMA 128 kbit/s time divided by `ffmpeg -i in.wav -c:a wmav2 -b:a 128k out.wma`;
//  - the Layer I encoder's speed at 192 kbit/s as a multiple of real time, on one thread.
// Each side runs `rounds` times, alternating; the fastest run of each side counts.

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <span>

#include "encode/encodeengine.h"
#include "encode/encoderform.h"
#include "encode/layer1/layer1encoder.h"
#include "platform/ffmpeg/ffmpegaudiolibrary.h"

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

// Times one run on the steady clock; a failed run ends the whole program with status 1, so a
// failure never becomes a timing that could win the minimum.
double seconds(const std::function<bool()>& work) {
    const auto start = Clock::now();
    if (!work()) {
        std::fprintf(stderr, "encode_bench: a run failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Standard error goes straight to the bench's own standard error. The run counts as a success only
// if the program starts, finishes (no time limit, -1), exits normally and returns 0; anything else
// makes seconds() stop the bench.
bool runProgram(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForStarted() && p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
}

// Builds a fresh library, engine and form for every run, so their setup is part of the measured
// time. Format index 4 goes through EncodeWMA, any other index through EncodeFile with that
// index's type name. Only a Started outcome waits in the event loop; success is then read from
// lastOutcome, not from the finished signal's arguments.
bool runEngine(const std::string& source, int k, const std::string& output) {
    platform::ffmpeg::FfmpegAudioLibrary library;
    EncodeEngine engine(library);
    EncoderForm form;
    form.chooseFormat(k);
    QEventLoop loop;
    QObject::connect(&engine, &EncodeEngine::finished, [&](bool, int) { loop.quit(); });
    const EncodeOutcome start =
        k == 4 ? engine.EncodeWMA(source, output, form.inputs(""))
               : engine.EncodeFile(source, EncoderForm::typeName(k), output, form.inputs(""));
    if (start.status != EncodeStatus::Started) return false;
    loop.exec();
    return engine.lastOutcome().succeeded();
}

// Interleaved 16-bit samples, with the rate and channel count the decoder reported.
struct Pcm {
    std::vector<std::int16_t> samples;
    int rate = 0, channels = 0;
};

// Decodes the whole input into memory. Each request asks for 262144 bytes into a block of 131072
// samples; n counts bytes, so n / 2 samples are appended. Reading stops when the channel goes
// inactive or a request returns nothing or an error.
Pcm decodeAll(const std::string& source) {
    platform::ffmpeg::FfmpegAudioLibrary library;
    library.init();
    const auto ch = library.streamCreateFile(source);
    Pcm pcm;
    const auto format = library.channelGetFormat(ch);
    pcm.rate = format.sampleRateHz;
    pcm.channels = format.channels;
    std::vector<std::int16_t> block(131072);
    while (library.channelIsActive(ch)) {
        const auto n = library.channelGetData(ch, block.data(), 262144);
        if (n <= 0) break;
        pcm.samples.insert(pcm.samples.end(), block.begin(), block.begin() + n / 2);
    }
    return pcm;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: encode_bench <input.wav> <scratch folder> [rounds]\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::string scratch = argv[2];
    // A missing count gives 2 rounds; a zero, negative or non-numeric count still gives 1.
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
    const QString in = QString::fromStdString(input);
    const QString mp3 = QString::fromStdString(scratch + "/direct.mp3");
    const QString wma = QString::fromStdString(scratch + "/direct.wma");

    // Starting from the largest double lets the first run's time replace it through std::min.
    double lameDirect = std::numeric_limits<double>::max(), lameEngine = lameDirect;
    double wmaDirect = lameDirect, wmaEngine = lameDirect;
    // The four sides take turns within each round, so a change in machine load during the bench
    // falls on every side and not on one alone.
    for (int r = 0; r < rounds; ++r) {
        lameDirect = std::min(lameDirect, seconds([&] {
                                  return runProgram("lame", {"--quiet", "-b", "128", in, mp3});
                              }));
        lameEngine = std::min(lameEngine,
                              seconds([&] { return runEngine(input, 0, scratch + "/engine.mp3"); }));
        wmaDirect = std::min(wmaDirect, seconds([&] {
                                 return runProgram("ffmpeg", {"-v", "error", "-y", "-i", in, "-c:a",
                                                              "wmav2", "-b:a", "128k", wma});
                             }));
        wmaEngine = std::min(wmaEngine,
                             seconds([&] { return runEngine(input, 4, scratch + "/engine.wma"); }));
    }
    // A ratio above 1 means the engine took longer than the program run directly.
    std::printf("MP3 128 kbit/s: engine %.2f s, lame directly %.2f s, ratio %.3f (target <= 1.05)\n",
                lameEngine, lameDirect, lameEngine / lameDirect);
    std::printf("WMA 128 kbit/s: engine %.2f s, ffmpeg directly %.2f s, ratio %.3f (target <= 1.1)\n",
                wmaEngine, wmaDirect, wmaEngine / wmaDirect);

    const Pcm pcm = decodeAll(input);
    // For 10 minutes of 44.1 kHz stereo: 52,920,000 samples / 2 / 44100 = 600 s. The std::max
    // keeps a rate of 0 from dividing by zero.
    const double audioSeconds =
        static_cast<double>(pcm.samples.size()) / pcm.channels / std::max(pcm.rate, 1);
    // The chosen format may differ from the input; since the samples are fed as they are, without
    // resampling, only an exact match is accepted.
    const Layer1Format format = chooseLayer1Format(pcm.rate, pcm.channels, 192);
    if (format.sampleRate != pcm.rate || format.channels != pcm.channels) {
        std::fprintf(stderr, "encode_bench: the input is not in a Layer I format\n");
        return 1;
    }
    double layer1 = std::numeric_limits<double>::max();
    std::size_t bytes = 0;
    // Each round builds a new encoder and output buffer, so no state carries over between the
    // timed runs.
    for (int r = 0; r < rounds; ++r) {
        layer1 = std::min(layer1, seconds([&] {
                              Layer1Encoder encoder(format);
                              std::vector<std::uint8_t> out;
                              out.reserve(pcm.samples.size() / 4);
                              const std::span<const std::int16_t> all(pcm.samples);
                              for (std::size_t at = 0; at < all.size(); at += 131072) {
                                  // Feeds 131072-sample slices, as decodeAll read them; the last
                                  // slice holds only what remains.
                                  encoder.encode(all.subspan(at, std::min<std::size_t>(131072, all.size() - at)), out);
                              }
                              // Any partial frame is written out here, inside the timed span;
                              // bytes keeps the size from the last round, and an empty output
                              // counts as a failed run.
                              encoder.finish(out);
                              bytes = out.size();
                              return !out.empty();
                          }));
    }
    // For example, 600 s of audio encoded in 6 s prints 100.0x.
    std::printf("MPEG Layer I 192 kbit/s: %.1f s of audio in %.2f s, %.1fx real time on one core "
                "(target >= 50x), %zu bytes\n",
                audioSeconds, layer1, audioSeconds / layer1, bytes);
    return 0;
}
