#pragma once

#include <string>
#include <vector>

namespace tarvo::platform {

// The XDG base folders, as Qt's QStandardPaths reads them from the environment at each call.
struct XdgFolders {
    std::string dataHome;    // $XDG_DATA_HOME, else ~/.local/share
    std::string configHome;  // $XDG_CONFIG_HOME, else ~/.config
    // $XDG_DATA_DIRS, else /usr/local/share and /usr/share, in that order, each once: where
    // packages put their desktop entries and their programs' shared files.
    std::vector<std::string> dataDirs = {};
    std::string cacheHome = {};  // $XDG_CACHE_HOME, else ~/.cache
};

// The folders of the current environment. A relative value counts as unset, as the XDG base
// directory rules require.
XdgFolders xdgFolders();

}  // namespace tarvo::platform
