#pragma once

#include <string>

#include "platform/filesystem.h"

namespace tarvo {

// The folder automatic saves go to (their names carry no folder): the folder the program
// was started from when a file can be created there, otherwise the user's home folder.
std::string automaticSaveFolder(platform::FileSystem& files, const std::string& startFolder,
                                const std::string& homeFolder);

}  // namespace tarvo
