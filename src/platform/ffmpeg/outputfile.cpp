/*
 * Creates a uniquely named empty file beside a target, and later either publishes it over the
 * target or deletes it. CreateOutputBeside retries random names with O_EXCL, so it never takes
 * over an existing file. ReplaceWithOutput fsyncs the data before the rename and the folder after
 * it. RemoveOutput undoes a creation.
 */
#include "platform/ffmpeg/outputfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <random>

namespace tarvo::platform::ffmpeg {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = ".tarvo-";
constexpr int kRandomLetters = 6;
constexpr int kAttempts = 100;

std::string randomLetters() {
    static constexpr char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    // sizeof kAlphabet counts the terminating zero, so the last valid index is sizeof - 2: 61 for
    // the 62 letters and digits.
    std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
    std::string letters;
    for (int i = 0; i < kRandomLetters; ++i) letters += kAlphabet[pick(generator)];
    return letters;
}

// The stem cut to at most `bytes`, never inside a UTF-8 sequence.
std::string shortened(std::string stem, std::size_t bytes) {
    if (stem.size() <= bytes) return stem;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80) --end;
    stem.resize(end);
    return stem;
}

fs::path folderOf(const std::string& target) {
    const fs::path folder = fs::path(target).parent_path();
    // A bare file name has no parent, so the folder becomes ".", which gives relative candidates
    // their "./" prefix.
    return folder.empty() ? fs::path(".") : folder;
}

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Syncing the folder is best effort: a folder that cannot be opened is skipped.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string CreateOutputBeside(const std::string& target) {
    const fs::path path(target);
    if (target.empty() || !path.has_filename()) return {};
    const fs::path folder = folderOf(target);
    const std::string extension = path.extension().string();
    // The fixed part is the leading dot, the 7-byte marker, the six letters and the extension.
    // With ".flac" that is 1+7+6+5 = 19 bytes, which leaves NAME_MAX - 19 bytes for the stem.
    const std::size_t fixed = 1 + std::char_traits<char>::length(kMarker) + kRandomLetters +
                              extension.size();
    if (fixed >= NAME_MAX) return {};
    const std::string stem = shortened(path.stem().string(), NAME_MAX - fixed);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string name = "." + stem + kMarker + randomLetters() + extension;
        const std::string candidate = (folder / name).string();
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Only a name collision is retried; any other error, such as a missing folder, ends the
        // search.
        if (errno != EEXIST) return {};
    }
    return {};
}

bool ReplaceWithOutput(const std::string& temporary, const std::string& target) {
    if (temporary.empty() || target.empty()) return false;
    bool ok = false;
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ok = ::fsync(fd) == 0;
        // ok stays true only when both fsync and close succeed.
        ok = ::close(fd) == 0 && ok;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) {
        syncFolder(folderOf(target));
        return true;
    }
    // A failed sync or rename removes the temporary file here, so the caller has nothing left to
    // clean up.
    RemoveOutput(temporary);
    return false;
}

void RemoveOutput(const std::string& temporary) {
    if (!temporary.empty()) ::unlink(temporary.c_str());
}

}  // namespace tarvo::platform::ffmpeg
