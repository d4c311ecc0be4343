/*
 * Parses RIFF WAVE files independently: readWaveFile loads the whole file, checks the RIFF and
 * WAVE tags, walks the chunks after byte 12 and fills a WaveFile from the fmt and data chunks.
 * WaveFile keeps the header's stated sizes beside the bytes actually present, so a test can
 * compare the two, and turns the samples into seconds or channel-0 values.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// A RIFF WAVE reader of its own for the tests, so saved files are checked independently of
// the program's reader.
namespace tarvo::testing {

struct WaveFile {
    int formatTag = 0, channels = 0, bitsPerSample = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t riffSize = 0, dataSize = 0;  // as the header states them
    std::size_t fileSize = 0;
    std::vector<std::uint8_t> data;

    double seconds() const {
        const double frameBytes = channels * bitsPerSample / 8.0;
        // Duration comes from the bytes present, not dataSize: 32000 bytes of 16-bit stereo is
        // 8000 frames, 1 s at 8000 Hz; zero when no format was read.
        return frameBytes > 0 ? data.size() / frameBytes / sampleRate : 0;
    }
    // Channel 0 as values from -1 to 1.
    std::vector<double> firstChannel() const {
        std::vector<double> samples;
        const std::size_t frame = static_cast<std::size_t>(channels * bitsPerSample / 8);
        for (std::size_t at = 0; frame > 0 && at + frame <= data.size(); at += frame) {
            // 8-bit samples are unsigned with 128 as zero, others signed 16-bit little-endian;
            // only the first sample of each frame is taken.
            if (bitsPerSample == 8) {
                samples.push_back((data[at] - 128) / 128.0);
            } else {
                const auto v = static_cast<std::int16_t>(data[at] | (data[at + 1] << 8));
                samples.push_back(v / 32768.0);
            }
        }
        return samples;
    }
};

inline std::uint32_t littleEndian(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    // Reads from the highest byte down, so each shift moves the bytes already read up; at most 4
    // bytes fit.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// The header fields and samples of a RIFF WAVE file; nothing when it is not one.
inline std::optional<WaveFile> readWaveFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return std::nullopt;
    WaveFile wave;
    wave.fileSize = b.size();
    wave.riffSize = littleEndian(b, 4, 4);
    bool haveFormat = false, haveData = false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size = littleEndian(b, at + 4, 4);
        const std::size_t body = at + 8;
        // A fmt chunk counts only when it holds the 16 basic bytes; bitsPerSample sits at offset
        // 14 of its body.
        if (!std::memcmp(b.data() + at, "fmt ", 4) && size >= 16 && body + 16 <= b.size()) {
            wave.formatTag = static_cast<int>(littleEndian(b, body, 2));
            wave.channels = static_cast<int>(littleEndian(b, body + 2, 2));
            wave.sampleRate = littleEndian(b, body + 4, 4);
            wave.bitsPerSample = static_cast<int>(littleEndian(b, body + 14, 2));
            haveFormat = true;
        } else if (!std::memcmp(b.data() + at, "data", 4)) {
            wave.dataSize = size;
            // Data is cut at the file's end, so dataSize can exceed data.size() when the file is
            // truncated.
            const std::size_t end = std::min<std::size_t>(b.size(), body + size);
            wave.data.assign(b.begin() + static_cast<std::ptrdiff_t>(body),
                             b.begin() + static_cast<std::ptrdiff_t>(end));
            haveData = true;
        }
        // Chunks are padded to even length, so an odd size skips one more byte.
        at = body + size + (size & 1);
    }
    // Both chunks must be found, in either order.
    if (!haveFormat || !haveData) return std::nullopt;
    return wave;
}

}  // namespace tarvo::testing
