// Reading a WAVE file's chunks (as playback does) and then its samples where it says they
// are: the input is the file.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_folder.h"
#include "platform/mci/wavefile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = tarvo::fuzz::scratchFolder() + "/input.wav";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto info = tarvo::platform::mci::readWaveInfo(path);
    if (!info) return 0;
    // The samples it points at lie inside the file and are whole frames.
    if (info->dataOffset + info->dataBytes > size) __builtin_trap();
    if (info->dataBytes % info->format.blockAlign() != 0) __builtin_trap();
    if (!info->format.isSupported()) __builtin_trap();
    std::vector<std::uint8_t> samples(data + info->dataOffset,
                                      data + info->dataOffset + info->dataBytes);
    return 0;
}
