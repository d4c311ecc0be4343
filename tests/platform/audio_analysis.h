#pragma once

#include <pulse/error.h>
#include <pulse/simple.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <optional>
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
// thread of its own from construction on, in 10 ms reads, until it is told to stop or holds
// `maxSeconds`. A test awaits the sound it expects (untilHeard) rather than a fixed stretch
// from the recorder's creation, so a playback that starts late on a busy machine is still
// heard.
class MonitorRecorder {
public:
    static constexpr int kRateHz = 16000;
    static constexpr std::size_t kChunk = kRateHz / 100;

    // `threshold`: the RMS level of a 10 ms stretch that counts as heard (untilHeard).
    explicit MonitorRecorder(double maxSeconds = 60, double threshold = 0.05)
        : max_(static_cast<std::size_t>(maxSeconds * kRateHz)), threshold_(threshold) {
        pa_sample_spec spec{PA_SAMPLE_S16LE, kRateHz, 1};
        int error = 0;
        simple_ = pa_simple_new(nullptr, "tarvo-test", PA_STREAM_RECORD, "tarvo_null.monitor",
                                "monitor", &spec, nullptr, nullptr, &error);
        if (!simple_) throw std::runtime_error(std::string("monitor: ") + pa_strerror(error));
        thread_ = std::thread([this] { run(); });
    }
    ~MonitorRecorder() {
        stop();
        pa_simple_free(simple_);
    }

    // Waits until a 10 ms stretch above the threshold was recorded and `afterSeconds` more
    // followed it, or until `deadlineSeconds` passed (on the wall clock, from this call) or
    // `maxSeconds` are held; then stops and returns the recording.
    std::vector<double> untilHeard(double afterSeconds, double deadlineSeconds = 30) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(deadlineSeconds);
        const auto after = static_cast<std::size_t>(afterSeconds * kRateHz);
        {
            std::unique_lock lock(mutex_);
            changed_.wait_until(lock, deadline, [&] {
                return done_ || (heardAt_ && samples_.size() >= *heardAt_ + after);
            });
        }
        return samples();
    }

    // Stops recording and returns what was recorded (throws when a read failed).
    std::vector<double> samples() {
        stop();
        if (failed_) throw std::runtime_error("monitor: read failed");
        std::lock_guard lock(mutex_);
        return samples_;
    }

    // Waits until `maxSeconds` are held, then returns them.
    std::vector<double> full() {
        if (thread_.joinable()) thread_.join();
        return samples();
    }

private:
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    void run() {
        std::uint8_t chunk[kChunk * 2];
        while (!stopping_) {
            if (pa_simple_read(simple_, chunk, sizeof chunk, nullptr) != 0) {
                failed_ = true;
                break;
            }
            const std::vector<double> part = firstChannel(chunk, sizeof chunk, 1, 16);
            std::lock_guard lock(mutex_);
            if (!heardAt_ && rms(part, 0, part.size()) > threshold_) heardAt_ = samples_.size();
            samples_.insert(samples_.end(), part.begin(), part.end());
            if (samples_.size() >= max_) break;
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }

    const std::size_t max_;
    pa_simple* simple_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<double> samples_;
    const double threshold_;
    std::optional<std::size_t> heardAt_;
    bool done_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

// Waits until something plays into the test server's null sink (its monitor carries a
// 10 ms stretch above 0.05 RMS), at most `deadlineSeconds`; true when it does. Tests that
// record a tone they play await it so, rather than assuming the playback has begun.
inline bool soundReachesTheNullSink(double deadlineSeconds = 30) {
    MonitorRecorder monitor(deadlineSeconds + 1);
    const std::vector<double> heard = monitor.untilHeard(0.02, deadlineSeconds);
    for (std::size_t at = 0; at + MonitorRecorder::kChunk <= heard.size();
         at += MonitorRecorder::kChunk)
        if (rms(heard, at, MonitorRecorder::kChunk) > 0.05) return true;
    return false;
}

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

}  // namespace tarvo::testing
