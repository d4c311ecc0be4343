#pragma once

#include <pulse/error.h>
#include <pulse/simple.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::testing {

// Power of `frequencyHz` in the samples (Goertzel), normalised by the sample count.
inline double tonePower(const std::vector<double>& samples, double rateHz, double frequencyHz) {
    const double w = 2 * std::numbers::pi * frequencyHz / rateHz;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double x : samples) {
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return power / (samples.size() * samples.size());
}

// The strongest frequency between 100 Hz and `maxHz`, in 5 Hz steps, over the first
// 8192 samples after `skip`.
inline double dominantFrequency(const std::vector<double>& samples, double rateHz,
                                double maxHz = 4000, std::size_t skip = 0) {
    const std::size_t n = std::min<std::size_t>(8192, samples.size() - skip);
    const std::vector<double> window(samples.begin() + skip, samples.begin() + skip + n);
    double best = 0, bestPower = -1;
    for (double f = 100; f <= maxHz; f += 5) {
        const double p = tonePower(window, rateHz, f);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

inline double rms(const std::vector<double>& samples, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += samples[i] * samples[i];
    return std::sqrt(sum / count);
}

// Interleaved PCM (8-bit unsigned or 16-bit signed) as the first channel, in -1..1.
inline std::vector<double> firstChannel(const std::uint8_t* data, std::size_t lengthBytes,
                                        int channels, int bits) {
    std::vector<double> out;
    const std::size_t frame = channels * bits / 8;
    for (std::size_t at = 0; at + frame <= lengthBytes; at += frame) {
        if (bits == 8)
            out.push_back((data[at] - 128) / 128.0);
        else
            out.push_back(static_cast<std::int16_t>(data[at] | (data[at + 1] << 8)) / 32768.0);
    }
    return out;
}

// Records what is played into the test server's null sink, as mono 16-bit at 16 kHz, on a
// thread of its own from construction until `seconds` have been captured.
class MonitorRecorder {
public:
    static constexpr int kRateHz = 16000;

    explicit MonitorRecorder(double seconds) {
        pa_sample_spec spec{PA_SAMPLE_S16LE, kRateHz, 1};
        int error = 0;
        simple_ = pa_simple_new(nullptr, "tarvo-test", PA_STREAM_RECORD, "tarvo_null.monitor",
                                "monitor", &spec, nullptr, nullptr, &error);
        if (!simple_) throw std::runtime_error(std::string("monitor: ") + pa_strerror(error));
        data_.resize(static_cast<std::size_t>(seconds * kRateHz) * 2);
        thread_ = std::thread(
            [this] { ok_ = pa_simple_read(simple_, data_.data(), data_.size(), nullptr) == 0; });
    }
    ~MonitorRecorder() {
        if (thread_.joinable()) thread_.join();
        pa_simple_free(simple_);
    }

    // Waits for the capture to complete and returns it.
    std::vector<double> samples() {
        if (thread_.joinable()) thread_.join();
        if (!ok_) throw std::runtime_error("monitor: read failed");
        return firstChannel(data_.data(), data_.size(), 1, 16);
    }

private:
    pa_simple* simple_ = nullptr;
    std::vector<std::uint8_t> data_;
    bool ok_ = false;
    std::thread thread_;
};

// Runs pactl with the given arguments (no shell) and returns its output, without the final
// line break; throws when it fails.
inline std::string pactl(std::vector<std::string> args) {
    args.insert(args.begin(), "pactl");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "pactl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        throw std::runtime_error("pactl " + args[1] + " failed");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// A steady 1 kHz input for recording tests, made the server's default source while it
// exists: a sine player into a null sink of its own, whose monitor is the source. (The
// server's sine source hands out its samples in 2-second blocks, too coarse to time a
// recording against.) A low-latency reader keeps the sink rendering in small blocks.
class ToneInput {
public:
    static constexpr const char* kSink = "tarvo_test_tone";

    ToneInput() {
        previousSource_ = pactl({"get-default-source"});
        sinkModule_ = pactl({"load-module", "module-null-sink", std::string("sink_name=") + kSink});
        sineModule_ =
            pactl({"load-module", "module-sine", std::string("sink=") + kSink, "frequency=1000"});
        pactl({"set-default-source", std::string(kSink) + ".monitor"});
        pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = 441 * 2 * 2;  // 20 ms
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        int error = 0;
        keeper_ = pa_simple_new(nullptr, "tarvo-test-keeper", PA_STREAM_RECORD,
                                (std::string(kSink) + ".monitor").c_str(), "keeper", &spec, nullptr,
                                &attr, &error);
        if (!keeper_) throw std::runtime_error(std::string("keeper: ") + pa_strerror(error));
        // Once half a second has come through, the sink runs at the low latency.
        std::vector<std::uint8_t> warmUp(44100);
        pa_simple_read(keeper_, warmUp.data(), warmUp.size(), nullptr);
        reader_ = std::thread([this] {
            std::vector<std::uint8_t> block(1764);
            while (!stop_ && pa_simple_read(keeper_, block.data(), block.size(), nullptr) == 0) {
            }
        });
    }
    ~ToneInput() {
        stop_ = true;
        reader_.join();
        pa_simple_free(keeper_);
        pactl({"set-default-source", previousSource_});
        pactl({"unload-module", sineModule_});
        pactl({"unload-module", sinkModule_});
    }

private:
    std::string previousSource_, sinkModule_, sineModule_;
    pa_simple* keeper_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

}  // namespace tarvo::testing
