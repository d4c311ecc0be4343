// What the input level meter costs, as CPU time:
//
//   bench_level device [SECONDS]       the capture device's measuring of every block: the
//                                      device recording SECONDS of 44.1 kHz 16-bit stereo
//                                      fed in 20 ms blocks, once as it measures them and the
//                                      level queried 25 times a second, and the same blocks
//                                      measured alone, as a share of one core in real time
//   bench_level window on|off SECONDS  a recording over the real sound server (default
//                                      source, 44.1 kHz 16-bit stereo) with the statistics
//                                      every 200 ms as the main window asks them, and with
//                                      ("on") or without ("off") the level meter shown and
//                                      fed 25 times a second; prints the process's CPU time
//                                      per second as a share of one core
//
// ./run runs both, the window part alternately on and off, and prints the difference.

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/levelmeterfeed.h"
#include "capture/captureengine.h"
#include "platform/mci/blocklevel.h"
#include "platform/mci/levelaccumulator.h"
#include "platform/mci/mciinterpreter.h"
#include "platform/mci/mciservice.h"
#include "platform/stdfs/stdfilesystem.h"
#include "widgets/levelmeter.h"

namespace {

using namespace tarvo;
using platform::mci::PcmFormat;

constexpr PcmFormat kFormat{44100, 2, 16};
constexpr std::size_t kBlockFrames = 882;  // 20 ms

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// One second of a speech-like signal: a 220 Hz tone under a slow swell, with noise.
std::vector<std::uint8_t> testSecond() {
    std::vector<std::uint8_t> bytes;
    unsigned noise = 12345;
    for (std::uint32_t i = 0; i < kFormat.samplesPerSec; ++i) {
        const double t = static_cast<double>(i) / kFormat.samplesPerSec;
        noise = noise * 1103515245u + 12345u;
        const double value = 0.3 * std::sin(2 * std::numbers::pi * 220 * t) *
                                 (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 3 * t)) +
                             0.01 * ((noise >> 16) / 32768.0 - 1.0);
        const auto sample = static_cast<std::int16_t>(std::lround(value * 32767));
        for (int c = 0; c < 2; ++c) {
            bytes.push_back(static_cast<std::uint8_t>(sample & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
        }
    }
    return bytes;
}

// Blocks fed by hand; nothing plays.
class HandFedAudio : public platform::mci::AudioBackend {
public:
    class Capture : public platform::mci::CaptureStream {
    public:
        explicit Capture(platform::mci::CaptureSink& sink) : sink(sink) {}
        bool failed() const override { return false; }
        platform::mci::CaptureSink& sink;
    };
    std::unique_ptr<platform::mci::CaptureStream> openCapture(
        const PcmFormat&, platform::mci::CaptureSink& sink) override {
        auto made = std::make_unique<Capture>(sink);
        capture = made.get();
        return made;
    }
    std::unique_ptr<platform::mci::PlaybackStream> openPlayback(
        const PcmFormat&, std::unique_ptr<platform::mci::PlaybackSource>,
        std::function<void()>) override {
        return nullptr;
    }
    Capture* capture = nullptr;
};

class NoSequencer : public platform::mci::SequencerBackend {
public:
    Opened open(const std::string&) override { return {}; }
};

int benchDevice(double seconds) {
    const std::vector<std::uint8_t> second = testSecond();
    const std::size_t block = kBlockFrames * kFormat.blockAlign();
    const auto wholeSeconds = static_cast<int>(std::ceil(seconds));

    // The measuring alone, as the device does it for each block.
    platform::mci::LevelAccumulator level;
    double cpu0 = threadCpuSeconds();
    std::size_t blocks = 0;
    for (int s = 0; s < wholeSeconds; ++s) {
        for (std::size_t at = 0; at + block <= second.size(); at += block, ++blocks) {
            level.add(platform::mci::MeasureBlock(second.data() + at, block, kFormat));
            if (blocks % 2 == 0) level.take();
        }
    }
    const double measuring = threadCpuSeconds() - cpu0;

    // The whole device, recording into its spool, with the level queried every 40 ms.
    QTemporaryDir folder;
    HandFedAudio audio;
    NoSequencer sequencer;
    platform::mci::MciInterpreter mci(audio, sequencer, folder.path().toStdString());
    char reply[256];
    mci.mciSendString("open new type waveaudio alias capture", nullptr, 0);
    mci.mciSendString("set capture alignment 4 bitspersample 16 samplespersec 44100 channels 2 "
                      "bytespersec 176400",
                      nullptr, 0);
    mci.mciSendString("record capture", nullptr, 0);
    cpu0 = threadCpuSeconds();
    blocks = 0;
    for (int s = 0; s < wholeSeconds; ++s) {
        for (std::size_t at = 0; at + block <= second.size(); at += block, ++blocks) {
            audio.capture->sink.onCaptured(second.data() + at, block);
            if (blocks % 2 == 0) mci.mciSendString("status capture level", reply, sizeof reply);
        }
    }
    const double device = threadCpuSeconds() - cpu0;
    mci.mciSendString("close all", nullptr, 0);

    std::printf("device: %d s of 44.1 kHz 16-bit stereo in 20 ms blocks\n", wholeSeconds);
    std::printf("  measuring every block and 25 level readings a second: %.4f s CPU = %.4f %% "
                "of one core\n",
                measuring, 100 * measuring / wholeSeconds);
    std::printf("  the device recording them (spool appends, measuring, level queries): %.4f s "
                "CPU on the feeding thread = %.4f %% of one core\n",
                device, 100 * device / wholeSeconds);
    return 0;
}

int benchWindow(bool meterOn, double seconds, int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir spool;
    const auto mci = platform::mci::makeMciService(spool.path().toStdString());
    class QuietDialogs : public platform::Dialogs {
    public:
        int messageBox(const std::string& text, int, const std::string&) override {
            std::fprintf(stderr, "message: %s\n", text.c_str());
            failed = true;
            return platform::IDOK;
        }
        std::optional<std::string> openFile(const platform::FileDialogRequest&) override {
            return {};
        }
        std::optional<std::string> saveFile(const platform::FileDialogRequest&) override {
            return {};
        }
        std::string inputBox(const std::string&, const std::string&, const std::string&) override {
            return {};
        }
        std::vector<std::string> installedFonts() override { return {}; }
        bool failed = false;
    } dialogs;
    platform::StdFileSystem files;
    SharedValues values;
    values.SampleRate = 44100;
    values.ChannelCount = 2;
    values.BitsPerSample = 16;
    SessionState state;
    CaptureEngine wave(*mci, dialogs, files, values, state);
    wave.OpenCapture();
    wave.SetCaptureFormat();
    wave.StartRecording();
    if (dialogs.failed) return 1;

    QWidget window;
    window.resize(560, 60);
    LevelMeter* meter = nullptr;
    std::unique_ptr<LevelMeterFeed> feed;
    if (meterOn) {
        meter = new LevelMeter(&window);
        meter->setGeometry(10, 10, 540, meter->sizeHint().height());
        feed = std::make_unique<LevelMeterFeed>(wave, *meter);
    }
    window.show();
    QTimer autoTimes;  // the window's 200 ms step: statistics, and the meter following
    QObject::connect(&autoTimes, &QTimer::timeout, [&] {
        wave.BuildStatistics();
        state.StatisticsText += wave.DropoutText() + wave.ClippedBlocksText();
        if (feed) feed->follow();
    });
    autoTimes.start(200);
    // Measured from a second on, once the stream delivers. The user-interface thread is
    // where the meter works (the device's measuring is the device part's); the whole
    // process, with the sound server's and the spool's threads, varies more.
    double cpu0 = 0, uiCpu0 = 0;
    QElapsedTimer wall;
    QTimer::singleShot(1000, [&] {
        cpu0 = cpuSeconds();
        uiCpu0 = threadCpuSeconds();
        wall.start();
    });
    QTimer::singleShot(static_cast<int>(1000 + seconds * 1000), [&] {
        const double cpu = cpuSeconds() - cpu0;
        const double uiCpu = threadCpuSeconds() - uiCpu0;
        const double elapsed = wall.nsecsElapsed() / 1e9;
        std::printf("window, level meter %s: process %.3f %%, user-interface thread %.3f s CPU "
                    "in %.2f s = %.3f %% of one core\n",
                    meterOn ? "on " : "off", 100 * cpu / elapsed, uiCpu, elapsed,
                    100 * uiCpu / elapsed);
        app.quit();
    });
    const int status = app.exec();
    wave.StopRecording();
    wave.CloseCapture();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && !std::strcmp(argv[1], "device"))
        return benchDevice(argc >= 3 ? std::atof(argv[2]) : 600);
    if (argc >= 4 && !std::strcmp(argv[1], "window")) {
        int qtArgc = 1;
        return benchWindow(!std::strcmp(argv[2], "on"), std::atof(argv[3]), qtArgc, argv);
    }
    std::fprintf(stderr, "usage: %s device [SECONDS] | window on|off SECONDS\n", argv[0]);
    return 2;
}
