#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tarvo::test {

// A folder under the system's temporary folder, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct ProgramResult {
    int exitCode = -1;  // -1 when the program could not be started or did not exit normally
    std::string out;
    std::string err;
};

// Runs argv[0] (looked up in PATH) with the given arguments, no shell involved, and waits.
ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::filesystem::path& scratch);

void writeBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
void writeSamples(const std::filesystem::path& file, std::span<const std::int16_t> samples);
std::vector<std::int16_t> readSamples(const std::filesystem::path& file);

// Raw interleaved signed 16-bit little-endian PCM converted by ffmpeg to another rate and
// channel count. Fails the calling test (and returns empty) when ffmpeg fails.
std::vector<std::int16_t> convertPcm(const std::vector<std::int16_t>& pcm, int rate, int channels,
                                     int toRate, int toChannels, const TempDir& dir);

struct Alignment {
    int lag = 0;               // decoded[n + lag] matches source[n]
    double correlation = 0.0;  // normalised, over the overlapping part
    double gain = 0.0;         // least-squares gain of decoded over source at that lag
};

// The lag within [-maxLag, maxLag] that maximises the normalised cross-correlation of one
// channel of two interleaved signals with the same channel count.
Alignment align(std::span<const std::int16_t> source, std::span<const std::int16_t> decoded,
                int channels, int channel, int maxLag);

}  // namespace tarvo::test
