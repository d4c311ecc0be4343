/*
 * Builds the canonical 44-byte header for 16-bit PCM WAVE output. It also reads back, from an
 * existing RIFF or RIFX WAVE file, the byte order, the block alignment and the stated data size.
 * readWaveLayout walks the chunk list in order, takes the alignment from "fmt " and stops at
 * "data", which must come after it.
 */
#include "platform/ffmpeg/wavheader.h"

#include <cstring>
#include <fstream>

namespace tarvo::platform::ffmpeg {

namespace {

void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Assembles a 32-bit value in the file's byte order; for example, the bytes 10 00 00 00 read as 16
// little-endian or 0x10000000 big-endian.
std::uint32_t get32(const std::uint8_t* at, bool bigEndian) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(at[bigEndian ? 3 - i : i]) << (8 * i);
    }
    return value;
}

// Bounds the walk, so a file of many unknown chunks ends the search with nullopt.
constexpr int kMaxChunks = 64;  // chunks looked through before "data"

}  // namespace

std::optional<WaveLayout> readWaveLayout(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint8_t riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), sizeof riff)) return std::nullopt;
    WaveLayout layout;
    // RIFX changes only the byte order of numbers; the chunk tags are compared the same way.
    if (std::memcmp(riff, "RIFX", 4) == 0) {
        layout.bigEndian = true;
    } else if (std::memcmp(riff, "RIFF", 4) != 0) {
        return std::nullopt;
    }
    if (std::memcmp(riff + 8, "WAVE", 4) != 0) return std::nullopt;
    bool format = false;
    for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
        std::uint8_t header[8];
        if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
        const std::uint32_t size = get32(header + 4, layout.bigEndian);
        if (std::memcmp(header, "data", 4) == 0) {
            if (!format) return std::nullopt;
            layout.statedDataBytes = size;
            return layout;
        }
        // A "fmt " chunk shorter than 16 bytes is skipped like any other chunk and leaves `format`
        // false.
        if (std::memcmp(header, "fmt ", 4) == 0 && size >= 16) {
            std::uint8_t fmt[16];
            if (!in.read(reinterpret_cast<char*>(fmt), sizeof fmt)) return std::nullopt;
            layout.blockAlign = static_cast<std::uint16_t>(
                layout.bigEndian ? (fmt[12] << 8) | fmt[13] : (fmt[13] << 8) | fmt[12]);
            format = true;
            // Skips the rest of a longer fmt chunk plus its pad byte; for example, a size of 18
            // skips 2 bytes, and so does a size of 17.
            in.seekg(static_cast<std::streamoff>(size - 16 + (size & 1)), std::ios::cur);
        } else {
            // Chunks are padded to an even length, so an odd size skips one byte more. A seek past
            // the end makes the next header read fail, which returns nullopt.
            in.seekg(static_cast<std::streamoff>(size) + (size & 1), std::ios::cur);
        }
    }
    return std::nullopt;
}

std::array<std::uint8_t, 44> waveHeader(int sampleRateHz, int channels,
                                        std::uint32_t dataLengthBytes) {
    std::array<std::uint8_t, 44> h{};
    // Two bytes per sample per channel: stereo gives 4, and at 44100 Hz the byte rate is then
    // 176400.
    const auto blockAlign = static_cast<std::uint16_t>(channels * 2);
    std::memcpy(&h[0], "RIFF", 4);
    // The unknown marker fills the RIFF size as well; otherwise the size is the data length plus
    // 36, so 1000 data bytes give 1036.
    put32(&h[4], dataLengthBytes == kUnknownWaveLength ? kUnknownWaveLength : dataLengthBytes + 36);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], static_cast<std::uint16_t>(channels));
    put32(&h[24], static_cast<std::uint32_t>(sampleRateHz));
    put32(&h[28], static_cast<std::uint32_t>(sampleRateHz) * blockAlign);
    put16(&h[32], blockAlign);
    put16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], dataLengthBytes);
    return h;
}

}  // namespace tarvo::platform::ffmpeg
