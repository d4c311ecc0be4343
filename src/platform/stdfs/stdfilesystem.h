#pragma once

#include <string>

#include "platform/filesystem.h"

namespace tarvo::platform {

// The file system through std::filesystem. Linux has no short names: shortPathName gives
// the path itself for an existing path and the empty text for a missing one.
// Folders: programFolder is the folder of /proc/self/exe; configFolder and cacheFolder are
// "tarvo" in the user's XDG configuration and cache folders (xdgFolders(): $XDG_CONFIG_HOME
// and $XDG_CACHE_HOME when absolute, else ~/.config and ~/.cache), created when first asked
// for. The environment is read at each call.
class StdFileSystem : public FileSystem {
public:
    bool exists(const std::string& path) override;
    // Files (and links) only; a folder is not deleted.
    bool remove(const std::string& path) override;
    // Replaces an existing file target; across file systems the file is copied beside the
    // target, renamed onto it and the source removed.
    bool rename(const std::string& from, const std::string& to) override;
    bool createEmpty(const std::string& path) override;
    std::string shortPathName(const std::string& path) override;
    std::string programFolder() override;
    std::string configFolder() override;
    std::string cacheFolder() override;
    // Creates and removes a uniquely named probe file in the folder.
    bool isWritableFolder(const std::string& folder) override;
    bool isWritableFile(const std::string& path) override;
};

}  // namespace tarvo::platform
