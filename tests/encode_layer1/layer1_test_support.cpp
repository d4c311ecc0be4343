/*
 * Helpers for tests that check encoder output against external tools: a self-removing temporary
 * folder, a process runner that captures stdout and stderr through files in a scratch folder, raw
 * little-endian 16-bit PCM file I/O, and alignment of two signals by cross-correlation. convertPcm
 * ties these together by writing samples, running ffmpeg through runProgram and reading the
 * converted samples back.
 */
#include "encode_layer1/layer1_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

// Passed to posix_spawnp so the child inherits the test's environment, including PATH.
extern char** environ;

namespace tarvo::test {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern string is the writable buffer
    // and afterwards holds the created name.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-layer1-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing in the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// mkstemp creates the file to reserve a unique name; the descriptor is closed because the spawn
// reopens the file by name with O_TRUNC.
std::filesystem::path uniqueFile(const std::filesystem::path& folder, const std::string& prefix) {
    std::string pattern = (folder / (prefix + "-XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed in " + folder.string());
    close(fd);
    return pattern;
}

}  // namespace

ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::filesystem::path& scratch) {
    const auto outFile = uniqueFile(scratch, "stdout");
    const auto errFile = uniqueFile(scratch, "stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so the child cannot wait on terminal input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers point into argv's strings, which outlive the spawn; the list must end with a
    // null pointer.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    ProgramResult result;
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns an error number instead of setting errno; on failure
    // exitCode stays -1.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "could not start " + argv[0];
        return result;
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal leaves exitCode at -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = readText(outFile);
    result.err = readText(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return result;
}

void writeBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void writeSamples(const std::filesystem::path& file, std::span<const std::int16_t> samples) {
    std::ofstream out(file, std::ios::binary);
    for (const std::int16_t s : samples) {
        // Low byte first: -2 is 0xFFFE and is written as FE FF.
        const auto u = static_cast<std::uint16_t>(s);
        const char bytes[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        out.write(bytes, 2);
    }
}

std::vector<std::int16_t> readSamples(const std::filesystem::path& file) {
    const std::string bytes = readText(file);
    // A trailing odd byte is ignored.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto lo = static_cast<std::uint8_t>(bytes[2 * i]);
        const auto hi = static_cast<std::uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
    }
    return samples;
}

std::vector<std::int16_t> convertPcm(const std::vector<std::int16_t>& pcm, int rate, int channels,
                                     int toRate, int toChannels, const TempDir& dir) {
    // Same format returns a copy without running ffmpeg.
    if (rate == toRate && channels == toChannels) return pcm;
    const auto in = dir.file("convert-in.raw");
    const auto out = dir.file("convert-out.raw");
    writeSamples(in, pcm);
    const auto result = runProgram(
        {"ffmpeg", "-v", "error", "-y", "-f", "s16le", "-ar", std::to_string(rate), "-ac",
         std::to_string(channels), "-i", in.string(), "-ar", std::to_string(toRate), "-ac",
         std::to_string(toChannels), "-f", "s16le", out.string()},
        dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // On failure the test is already marked failed and an empty vector is returned.
    return result.exitCode == 0 ? readSamples(out) : std::vector<std::int16_t>{};
}

Alignment align(std::span<const std::int16_t> source, std::span<const std::int16_t> decoded,
                int channels, int channel, int maxLag) {
    const auto sourceFrames = static_cast<long>(source.size() / channels);
    const auto decodedFrames = static_cast<long>(decoded.size() / channels);
    // Correlation starts at -2, below any real value in [-1, 1], so the first lag with energy
    // wins; if none has any, lag 0 is returned with correlation -2.
    Alignment best{0, -2.0, 0.0};
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        // The overlap keeps both indices in range: for lag = -3, n starts at 3 so decoded[n - 3]
        // is valid.
        const long first = std::max(0L, -static_cast<long>(lag));
        const long last = std::min(sourceFrames, decodedFrames - lag);
        for (long n = first; n < last; ++n) {
            const double x = source[n * channels + channel];
            const double y = decoded[(n + lag) * channels + channel];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // Skips lags where either side is silent, which would otherwise divide by zero.
        if (xx <= 0.0 || yy <= 0.0) continue;
        const double r = xy / std::sqrt(xx * yy);
        // Strict > keeps the most negative lag on a tie; gain xy / xx is the least-squares factor
        // in decoded ≈ gain * source.
        if (r > best.correlation) best = {lag, r, xy / xx};
    }
    return best;
}

}  // namespace tarvo::test
