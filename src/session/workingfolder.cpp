/*
 * Picks the automatic-save folder: the start folder when it is non-empty and isWritableFolder
 * accepts it, otherwise the home folder.
 */
#include "session/workingfolder.h"

namespace tarvo {

std::string automaticSaveFolder(platform::FileSystem& files, const std::string& startFolder,
                                const std::string& homeFolder) {
    if (!startFolder.empty() && files.isWritableFolder(startFolder)) return startFolder;
    return homeFolder;
}

}  // namespace tarvo
