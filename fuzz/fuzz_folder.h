#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarvo::fuzz {

// The one scratch folder of a fuzzing process, in memory where the system has /dev/shm,
// created on first use and emptied between inputs by the targets that write into it.
inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "tarvo-fuzz-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        std::string path = made ? made : std::string();
        if (!path.empty()) {
            static const std::string remove = path;
            std::atexit([] {
                std::error_code e;
                std::filesystem::remove_all(remove, e);
            });
        }
        return path;
    }();
    return folder;
}

// Removes everything inside the scratch folder.
inline void emptyScratchFolder() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(scratchFolder(), ec))
        std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace tarvo::fuzz
