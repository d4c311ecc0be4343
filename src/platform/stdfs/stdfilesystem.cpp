/*
 * Implements the file operations with std::filesystem and a few POSIX calls, mostly through the
 * error_code overloads, so file-system errors become false or empty text instead of exceptions.
 * createUniqueFile, built on mkstemp, has two uses: the probe file of isWritableFolder and the
 * temporary file beside the target when a rename must copy across file systems. The configuration
 * and cache folders come from xdgFolders(), with a tarvo subfolder created on every call.
 */
#include "platform/stdfs/stdfilesystem.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/xdg/xdgfolders.h"

namespace tarvo::platform {
namespace fs = std::filesystem;
namespace {

// A new, uniquely named empty file "<folder>/<stem>XXXXXX"; the empty text on failure.
std::string createUniqueFile(const fs::path& folder, const std::string& stem) {
    // For the folder /tmp and the stem "a", the pattern is /tmp/aXXXXXX; mkstemp replaces the six
    // X characters in this writable copy.
    std::string pattern = (folder / (stem + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    return name.data();
}

// <base>/tarvo, created when missing.
std::string ourFolder(const std::string& base) {
    fs::path folder = fs::path(base) / "tarvo";
    std::error_code ec;
    // A failure to create the folder is ignored, and the path is returned anyway.
    fs::create_directories(folder, ec);
    return folder.string();
}

bool moveAcrossFileSystems(const fs::path& from, const fs::path& to) {
    // A hidden temporary beside the target, e.g. ".song.wav.XXXXXX", keeps the final rename on one
    // file system, where it replaces the target atomically.
    const std::string temporary =
        createUniqueFile(to.parent_path(), "." + to.filename().string() + ".");
    if (temporary.empty()) return false;
    std::error_code ec;
    if (!fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec) ||
        (fs::rename(temporary, to, ec), ec)) {
        fs::remove(temporary, ec);
        return false;
    }
    // The source goes only after the target is in place; a failure to remove it is not reported,
    // which leaves both files.
    fs::remove(from, ec);
    return true;
}

}  // namespace

bool StdFileSystem::exists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // symlink_status makes a dangling link still count as existing.
    return fs::exists(fs::symlink_status(path, ec));
}

bool StdFileSystem::remove(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    // Folders are refused; a link to a folder has the status of a link, so only the link itself is
    // removed.
    if (ec || !fs::exists(status) || fs::is_directory(status)) return false;
    return fs::remove(path, ec) && !ec;
}

bool StdFileSystem::rename(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return false;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    // Only EXDEV falls back to copying, and only for a regular file (links followed); folders
    // cannot move across file systems.
    if (ec == std::errc::cross_device_link) {
        const fs::file_status status = fs::status(from, ec);
        return !ec && fs::is_regular_file(status) && moveAcrossFileSystems(from, to);
    }
    return false;
}

bool StdFileSystem::createEmpty(const std::string& path) {
    if (path.empty()) return false;
    // trunc empties an existing file; a missing file is created.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) return false;
    file.close();
    // Closing flushes the stream and can fail, which fail() then reports.
    return !file.fail();
}

std::string StdFileSystem::shortPathName(const std::string& path) {
    return exists(path) ? path : std::string();
}

std::string StdFileSystem::programFolder() {
    std::error_code ec;
    // Empty when the link to the running executable cannot be read.
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return executable.parent_path().string();
}

std::string StdFileSystem::configFolder() {
    return ourFolder(xdgFolders().configHome);
}

std::string StdFileSystem::cacheFolder() {
    return ourFolder(xdgFolders().cacheHome);
}

bool StdFileSystem::isWritableFolder(const std::string& folder) {
    if (folder.empty()) return false;
    const std::string probe = createUniqueFile(folder, ".tarvo-probe-");
    if (probe.empty()) return false;
    std::error_code ec;
    fs::remove(probe, ec);
    return true;
}

bool StdFileSystem::isWritableFile(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(path, ec))) return false;
    // access checks the permission of the real user, not just the mode bits.
    return ::access(path.c_str(), W_OK) == 0;
}

}  // namespace tarvo::platform
