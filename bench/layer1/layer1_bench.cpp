// Speed of the Layer I encoder: encodes 10 minutes of 44.1 kHz stereo (tones, a sweep and
// noise, generated beforehand) at 192 kbit/s in 262,144-byte blocks, as the encoding engine
// feeds it, and prints the multiple of real time on one core.
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include "encode/layer1/layer1encoder.h"

namespace {

// Counts only this thread's CPU time, so signal generation before the timing and other threads do
// not enter it.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument gives 0, which the format check below rejects.
    const int kbps = argc > 1 ? std::atoi(argv[1]) : 192;
    constexpr int kRate = 44100;
    constexpr int kSeconds = 600;
    const tarvo::Layer1Format format{kRate, 2, kbps};
    if (!tarvo::isValidLayer1Format(format)) {
        std::fprintf(stderr, "%d kbit/s is not a valid 44.1 kHz stereo Layer I bitrate\n", kbps);
        return 2;
    }

    // 44100 × 600 × 2 = 52,920,000 interleaved samples, left then right.
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(kRate) * kSeconds * 2);
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 600.0f);
    constexpr double twoPi = 2 * std::numbers::pi;
    for (std::size_t n = 0; n < pcm.size() / 2; ++n) {
        // Time restarts every 10 s (n % 441000), so the envelope and the sweeps repeat 60 times
        // over the 10 minutes.
        const double t = static_cast<double>(n % (kRate * 10)) / kRate;
        const double envelope = 0.6 + 0.4 * std::sin(twoPi * 0.7 * t);
        const double left = 7000 * envelope * std::sin(twoPi * 440 * t) +
                            4000 * std::sin(twoPi * (100 + 400 * t) * t) + noise(random);
        const double right = 6000 * envelope * std::sin(twoPi * 660 * t) +
                             4000 * std::sin(twoPi * (150 + 300 * t) * t) + noise(random);
        pcm[2 * n] = static_cast<std::int16_t>(left);
        pcm[2 * n + 1] = static_cast<std::int16_t>(right);
    }

    tarvo::Layer1Encoder encoder(format);
    std::vector<std::uint8_t> out;
    // Bitrate bytes per second times the length, e.g. 192 × 1000 / 8 × 600 = 14,400,000, plus
    // 4096, so the output should not have to grow inside the timed loop.
    out.reserve(static_cast<std::size_t>(kbps) * 1000 / 8 * kSeconds + 4096);
    // 131072 samples are 262144 bytes; 52,920,000 samples make 403 full blocks and one of 97,984.
    constexpr std::size_t kBlockSamples = 262144 / 2;
    const double cpuStart = threadCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < pcm.size(); at += kBlockSamples) {
        const std::size_t n = std::min(kBlockSamples, pcm.size() - at);
        encoder.encode(std::span<const std::int16_t>(pcm.data() + at, n), out);
    }
    // Flushing is counted in both the CPU and the wall time.
    encoder.finish(out);
    const double cpu = threadCpuSeconds() - cpuStart;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    std::printf("layer1 encoder: %d s of 44.1 kHz stereo at %d kbit/s -> %zu bytes\n", kSeconds,
                kbps, out.size());
    // Real-time multiple: 600 s of audio over the CPU seconds spent, e.g. 600 / 10 = 60x.
    std::printf("  cpu  %.2f s  %.1fx real time on one core (target 50x)\n", cpu, kSeconds / cpu);
    std::printf("  wall %.2f s  %.1fx real time\n", wall, kSeconds / wall);
    return 0;
}
