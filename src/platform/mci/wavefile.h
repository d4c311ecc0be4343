#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/mci/pcmformat.h"

namespace tarvo::platform::mci {

// The 44-byte header of a canonical RIFF WAVE file: "RIFF" size "WAVE", a 16-byte "fmt "
// chunk (format tag 1 = PCM), then the "data" chunk header. All fields little-endian.
// The RIFF size counts the pad byte that follows an odd-sized data chunk.
std::array<std::uint8_t, 44> waveHeader(const PcmFormat& format, std::uint32_t dataBytes);

// Largest data chunk a RIFF WAVE file can hold.
constexpr std::uint64_t kMaxWaveDataBytes = 0xFFFFFFFFull - 36 - 1;

// The 80-byte header of an RF64 file, the 64-bit form of WAVE for data beyond
// kMaxWaveDataBytes: "RF64" 0xFFFFFFFF "WAVE", a 28-byte "ds64" chunk (RIFF size, data
// size and frame count as 64-bit values, an empty table), the 16-byte "fmt " chunk and
// "data" with size 0xFFFFFFFF.
std::array<std::uint8_t, 80> rf64Header(const PcmFormat& format, std::uint64_t dataBytes);

// Whether data of `lengthBytes` is saved as RF64 with `plainLimitBytes` the largest data
// of a plain WAVE file (kMaxWaveDataBytes but in tests).
constexpr bool needsRf64(std::uint64_t lengthBytes,
                         std::uint64_t plainLimitBytes = kMaxWaveDataBytes) {
    return lengthBytes > plainLimitBytes;
}

// Writes a WAVE file of the first `lengthBytes` bytes of the file `sourceFd` under
// `target`: into a new temporary file in the target's folder, synced, then renamed onto
// `target`, so `target` is either untouched or complete. Data beyond `plainLimitBytes`
// makes an RF64 file (same name); up to it the file is a canonical RIFF WAVE. Returns 0 or
// an MciError code: MCIERR_FILE_NOT_SAVED (folder missing, not writable, target is a
// folder), MCIERR_DISK_FULL, MCIERR_FILE_WRITE (other write or read failure).
std::uint32_t saveWaveFile(const std::string& target, const PcmFormat& format, int sourceFd,
                           std::uint64_t lengthBytes,
                           std::uint64_t plainLimitBytes = kMaxWaveDataBytes);

// Reads up to `lengthBytes` samples at `offsetBytes` of a recording into `data`; returns
// the count read (fewer only at the end of what exists).
using SampleReader = std::function<std::size_t(std::uint64_t offsetBytes, std::uint8_t* data,
                                               std::size_t lengthBytes)>;

// The same, taking the samples from `read`.
std::uint32_t saveWaveFile(const std::string& target, const PcmFormat& format,
                           const SampleReader& read, std::uint64_t lengthBytes,
                           std::uint64_t plainLimitBytes = kMaxWaveDataBytes);

// Where the samples of a WAVE file are and how to read them.
struct WaveInfo {
    PcmFormat format;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataBytes = 0;  // cut to what the file really holds, whole frames
};

// Reads the chunks of a RIFF WAVE or RF64 file. Accepts PCM (format tag 1, or the extensible tag
// with the PCM sub-format) in a format PcmFormat supports; nullopt for anything else.
std::optional<WaveInfo> readWaveInfo(const std::string& path);

}  // namespace tarvo::platform::mci
