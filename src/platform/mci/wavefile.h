#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/mci/pcmformat.h"

namespace tarvo::platform::mci {

// The 44-byte header of a canonical RIFF WAVE file: "RIFF" size "WAVE", a 16-byte "fmt "
// chunk (format tag 1 = PCM), then the "data" chunk header. All fields little-endian.
// The RIFF size counts the pad byte that follows an odd-sized data chunk.
std::array<std::uint8_t, 44> waveHeader(const PcmFormat& format, std::uint32_t dataBytes);

// Largest data chunk a WAVE file can hold.
constexpr std::uint64_t kMaxWaveDataBytes = 0xFFFFFFFFull - 36 - 1;

// Writes a WAVE file of the first `lengthBytes` bytes of the file `sourceFd` under
// `target`: into a new temporary file in the target's folder, synced, then renamed onto
// `target`, so `target` is either untouched or complete. Returns 0 or an MciError code:
// MCIERR_FILE_NOT_SAVED (folder missing, not writable, target is a folder),
// MCIERR_DISK_FULL, MCIERR_FILE_WRITE (other write or read failure),
// MCIERR_OUTOFRANGE (too long for a WAVE file).
std::uint32_t saveWaveFile(const std::string& target, const PcmFormat& format, int sourceFd,
                           std::uint64_t lengthBytes);

// Where the samples of a WAVE file are and how to read them.
struct WaveInfo {
    PcmFormat format;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataBytes = 0;  // cut to what the file really holds, whole frames
};

// Reads the chunks of a RIFF WAVE file. Accepts PCM (format tag 1, or the extensible tag
// with the PCM sub-format) in a format PcmFormat supports; nullopt for anything else.
std::optional<WaveInfo> readWaveInfo(const std::string& path);

}  // namespace tarvo::platform::mci
