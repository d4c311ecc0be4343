#pragma once

#include <string>

namespace tarvo::platform {

// File-system services the program needs beyond reading and writing its own files.
// Paths are UTF-8 text.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True when a file or folder matches the path.
    virtual bool exists(const std::string& path) = 0;
    // Deletes a file; false when it could not be deleted (or did not exist).
    virtual bool remove(const std::string& path) = 0;
    // Moves or renames, replacing an existing target; false on failure.
    virtual bool rename(const std::string& from, const std::string& to) = 0;
    // Creates an empty file (truncating an existing one); false on failure.
    virtual bool createEmpty(const std::string& path) = 0;

    // The blank-free short alias of an existing path; the empty text when the path does
    // not exist. Where the platform has no short names the alias is the path itself.
    virtual std::string shortPathName(const std::string& path) = 0;

    // Folder of the running executable, without a trailing separator.
    virtual std::string programFolder() = 0;
    // The user's configuration folder for this program (created on demand).
    virtual std::string configFolder() = 0;
    // The user's cache folder for this program (created on demand).
    virtual std::string cacheFolder() = 0;
    // True when a new file can be created in the folder.
    virtual bool isWritableFolder(const std::string& folder) = 0;
    // True when an existing file can be opened for writing. A backend that cannot tell
    // answers false.
    virtual bool isWritableFile(const std::string& path) {
        (void)path;
        return false;
    }
};

}  // namespace tarvo::platform
