// Saves a recording past the 32-bit WAVE limit: writes a spool of raw 48 kHz stereo 16-bit
// samples of BYTES bytes (a pattern that names each frame's index), saves it as the
// program saves a recording, and prints the time taken, the header form, and what ffprobe
// and soxi read back: the frame count, and the samples of the last second through FFmpeg
// compared with the pattern.
//   bench_rf64 FOLDER BYTES
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mci/wavefile.h"

namespace {

using tarvo::platform::mci::PcmFormat;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrameBytes = 4;

// The pattern: left = low 16 bits of the frame index, right = the next 16.
void frameAt(std::uint64_t frame, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(frame);
    out[1] = static_cast<std::uint8_t>(frame >> 8);
    out[2] = static_cast<std::uint8_t>(frame >> 16);
    out[3] = static_cast<std::uint8_t>(frame >> 24);
}

// Standard output of a program run with `args` (no shell).
std::string outputOf(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    return text;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_rf64 FOLDER BYTES\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10) / kFrameBytes * kFrameBytes;
    const std::uint64_t frames = bytes / kFrameBytes;
    const std::string spool = folder + "/spool.pcm";
    const std::string wave = folder + "/long.wav";

    auto start = std::chrono::steady_clock::now();
    const int fd = ::open(spool.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    std::vector<std::uint8_t> block(1 << 20);
    for (std::uint64_t frame = 0; frame < frames;) {
        const std::uint64_t n = std::min<std::uint64_t>(block.size() / kFrameBytes, frames - frame);
        for (std::uint64_t i = 0; i < n; ++i) frameAt(frame + i, &block[i * kFrameBytes]);
        if (::write(fd, block.data(), n * kFrameBytes) != static_cast<ssize_t>(n * kFrameBytes))
            return 1;
        frame += n;
    }
    std::printf("spool: %llu bytes written in %.1f s\n", static_cast<unsigned long long>(bytes),
                secondsSince(start));

    start = std::chrono::steady_clock::now();
    const std::uint32_t code =
        tarvo::platform::mci::saveWaveFile(wave, PcmFormat{kRate, 2, 16}, fd, bytes);
    ::close(fd);
    ::unlink(spool.c_str());
    std::printf("save: code %u in %.1f s\n", code, secondsSince(start));
    if (code != 0) return 1;

    char head[4] = {};
    const int in = ::open(wave.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0 || ::read(in, head, 4) != 4) return 1;
    ::close(in);
    std::printf("header: %.4s (%s)\n", head,
                tarvo::platform::mci::needsRf64(bytes) ? "past the WAVE limit" : "within it");

    const auto firstLine = [](std::string text) { return text.substr(0, text.find('\n')); };
    const std::string soxFrames = firstLine(outputOf({"soxi", "-s", wave}));
    const std::string probed =
        firstLine(outputOf({"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts", "-of",
                            "default=nw=1:nk=1", wave}));
    std::printf("frames: written %llu, soxi %s, ffprobe %s\n",
                static_cast<unsigned long long>(frames),
                soxFrames.empty() ? "?" : soxFrames.c_str(), probed.empty() ? "?" : probed.c_str());

    // The last second through FFmpeg, against the pattern.
    const std::uint64_t tailFrom = frames > kRate ? frames - kRate : 0;
    const std::string tail = outputOf({"ffmpeg", "-v", "error", "-ss",
                                       std::to_string(static_cast<double>(tailFrom) / kRate), "-i",
                                       wave, "-f", "s16le", "-"});
    std::uint64_t same = 0;
    std::uint8_t expected[kFrameBytes];
    for (std::uint64_t i = 0; (i + 1) * kFrameBytes <= tail.size(); ++i) {
        frameAt(tailFrom + i, expected);
        if (std::memcmp(tail.data() + i * kFrameBytes, expected, kFrameBytes) == 0) ++same;
    }
    std::printf("last second through FFmpeg: %llu of %llu frames as written\n",
                static_cast<unsigned long long>(same),
                static_cast<unsigned long long>(frames - tailFrom));
    ::unlink(wave.c_str());
    const bool ok =
        same == frames - tailFrom && std::strtoull(soxFrames.c_str(), nullptr, 10) == frames;
    std::printf("agree: %s\n", ok ? "yes" : "NO");
    return ok ? 0 : 1;
}
