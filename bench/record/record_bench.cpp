// Records a long synthetic session through the waveaudio device, fed faster than real
// time through its capture interface, and prints the peak memory growth beyond a short
// recording and the save time against copying the same bytes with cp.
//
//   bench_record FOLDER [MINUTES]     FOLDER receives the spool and the saved files

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/mci.h"
#include "platform/mci/mciinterpreter.h"

using namespace tarvo::platform;
using namespace tarvo::platform::mci;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t kBytesPerSec = 176400;  // 44.1 kHz, 16 bits, stereo

// Capture streams that deliver `bytesToFeed` bytes of a synthetic signal in 20 ms blocks
// as fast as the sink takes them, from a thread of their own.
class FeedingAudio : public AudioBackend {
public:
    class Stream : public CaptureStream {
    public:
        Stream(CaptureSink& sink, std::uint64_t bytes, std::atomic<bool>& done)
            : thread_([this, &sink, bytes, &done] {
                  std::vector<std::uint8_t> block(3528);
                  std::uint64_t fed = 0;
                  std::uint32_t phase = 0;
                  while (fed < bytes && !stop_) {
                      for (std::size_t i = 0; i < block.size(); ++i)
                          block[i] = static_cast<std::uint8_t>((phase++ * 37u) >> 3);
                      sink.onCaptured(block.data(), block.size());
                      fed += block.size();
                  }
                  done = true;
                  done.notify_all();
              }) {}
        ~Stream() override {
            stop_ = true;
            thread_.join();
        }
        bool failed() const override { return false; }

    private:
        std::atomic<bool> stop_{false};
        std::thread thread_;
    };

    std::unique_ptr<CaptureStream> openCapture(const PcmFormat&, CaptureSink& sink) override {
        done = false;
        return std::make_unique<Stream>(sink, bytesToFeed, done);
    }
    std::unique_ptr<PlaybackStream> openPlayback(const PcmFormat&, std::unique_ptr<PlaybackSource>,
                                                 std::function<void()>) override {
        return nullptr;
    }

    std::uint64_t bytesToFeed = 0;
    std::atomic<bool> done{false};
};

class NoSequencer : public SequencerBackend {
public:
    Opened open(const std::string&) override { return {MCIERR_CANNOT_LOAD_DRIVER, nullptr}; }
};

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void check(std::uint32_t code, const char* what) {
    if (code != 0) {
        std::fprintf(stderr, "bench_record: \"%s\" failed with %u\n", what, code);
        std::exit(1);
    }
}

// Records `seconds` of audio as fast as it can be taken, stops, saves; returns the times.
struct Session {
    double recordSeconds;
    double saveSeconds;
};
Session recordSession(Mci& mci, FeedingAudio& audio, double seconds, const std::string& file) {
    check(mci.mciSendString("close all", nullptr, 0), "close all");
    check(mci.mciSendString("open new type waveaudio alias capture", nullptr, 0), "open");
    check(mci.mciSendString("set capture alignment 4 bitspersample 16 samplespersec 44100 "
                            "channels 2 bytespersec 176400",
                            nullptr, 0),
          "set");
    audio.bytesToFeed = static_cast<std::uint64_t>(seconds) * kBytesPerSec;
    const auto start = Clock::now();
    check(mci.mciSendString("record capture", nullptr, 0), "record");
    audio.done.wait(false);
    check(mci.mciSendString("stop capture", nullptr, 0), "stop");
    const double recordSeconds = secondsSince(start);
    // Fed this fast, the spool is still being written back; a real recording's is not.
    ::sync();
    const auto saveStart = Clock::now();
    check(mci.mciSendString("save capture " + file, nullptr, 0), "save");
    return {recordSeconds, secondsSince(saveStart)};
}

// Runs a program (no shell) and waits for it.
bool run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds cp takes to copy `from` to `to`, and with `sync` of the copy added (what the
// save does to make the file durable).
std::pair<double, double> copySeconds(const std::string& from, const std::string& to) {
    ::sync();
    auto start = Clock::now();
    if (!run({"cp", from, to})) return {-1, -1};
    const double plain = secondsSince(start);
    std::filesystem::remove(to);
    ::sync();
    start = Clock::now();
    if (!run({"cp", from, to}) || !run({"sync", to})) return {plain, -1};
    return {plain, secondsSince(start)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_record FOLDER [MINUTES]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const double minutes = argc > 2 ? std::atof(argv[2]) : 10.0;
    std::filesystem::create_directories(folder);

    FeedingAudio audio;
    NoSequencer sequencer;
    MciInterpreter mci(audio, sequencer, folder + "/cache");

    const std::string shortFile = folder + "/short.wav";
    recordSession(mci, audio, 10, shortFile);
    const long baseHwm = statusKb("VmHWM:");
    const long baseRss = statusKb("VmRSS:");

    const std::string longFile = folder + "/long.wav";
    const Session session = recordSession(mci, audio, minutes * 60, longFile);
    const long peakHwm = statusKb("VmHWM:");
    const long endRss = statusKb("VmRSS:");

    // Medians of three, the machine being shared: saves of the long recording, then copies.
    std::vector<double> saves{session.saveSeconds}, cps, cpSyncs;
    for (int i = 0; i < 2; ++i) {
        ::sync();
        const auto start = Clock::now();
        check(mci.mciSendString("save capture " + folder + "/again.wav", nullptr, 0), "save");
        saves.push_back(secondsSince(start));
    }
    check(mci.mciSendString("close all", nullptr, 0), "close all");
    for (int i = 0; i < 3; ++i) {
        const auto [plain, synced] = copySeconds(longFile, folder + "/copy.wav");
        cps.push_back(plain);
        cpSyncs.push_back(synced);
        std::filesystem::remove(folder + "/copy.wav");
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double save = median(saves), cp = median(cps), cpSync = median(cpSyncs);
    const double mb = static_cast<double>(std::filesystem::file_size(longFile)) / 1e6;
    std::printf("session: %.1f min of 44.1 kHz 16-bit stereo (%.1f MB)\n", minutes, mb);
    std::printf("recording fed at %.0fx real time (%.2f s)\n", minutes * 60 / session.recordSeconds,
                session.recordSeconds);
    std::printf("peak memory after 10 s recording + save: VmHWM %ld kB, VmRSS %ld kB\n", baseHwm,
                baseRss);
    std::printf("peak memory after the long session + save: VmHWM %ld kB, VmRSS %ld kB\n", peakHwm,
                endRss);
    std::printf("peak memory growth beyond the 10 s recording: %.2f MB (target < 4 MB)\n",
                (peakHwm - baseHwm) / 1024.0);
    std::printf("save: %.3f s (written, fsynced, renamed; median of 3)\n", save);
    std::printf("cp of the same file: %.3f s; cp + sync of the copy: %.3f s\n", cp, cpSync);
    std::printf("save / cp: %.2fx (target <= 1.5x)\n", save / cp);
    std::printf("save / (cp + sync): %.2fx\n", save / cpSync);
    std::filesystem::remove_all(folder);
    return 0;
}
