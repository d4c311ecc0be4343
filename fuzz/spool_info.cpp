// Recovery of a spool left behind: the input is the sidecar text, then (after the first NUL
// byte) the samples. A spool the reader accepts is found and saved as a WAVE file, which
// must hold exactly its whole frames.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_folder.h"
#include "platform/mci/spoolrecovery.h"
#include "platform/mci/wavefile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view info = input.substr(0, nul);
    const std::string_view samples =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    const auto parsed = tarvo::platform::mci::parseSpoolInfo(info);

    const std::string folder = tarvo::fuzz::scratchFolder() + "/spool";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/spool-7-0.info", std::ios::binary)
        .write(info.data(), static_cast<std::streamsize>(info.size()));
    std::ofstream(folder + "/spool-7-0.pcm", std::ios::binary)
        .write(samples.data(), static_cast<std::streamsize>(samples.size()));
    {
        tarvo::platform::mci::SpoolRecovery recovery(folder);
        const auto found = recovery.findUnsaved();
        const std::size_t align = parsed ? parsed->format.blockAlign() : 1;
        const bool offered = parsed && samples.size() >= align;
        if (found.size() != (offered ? 1u : 0u)) __builtin_trap();
        if (offered) {
            const std::string target = tarvo::fuzz::scratchFolder() + "/saved.wav";
            if (recovery.save(found[0].id, target) != 0) __builtin_trap();
            const auto wave = tarvo::platform::mci::readWaveInfo(target);
            if (!wave || wave->format != parsed->format ||
                wave->dataBytes != samples.size() / align * align)
                __builtin_trap();
        }
    }
    tarvo::fuzz::emptyScratchFolder();
    return 0;
}
