#include "settings/inilocation.h"

namespace tarvo {

std::string iniFilePath(platform::FileSystem& files) {
    static constexpr const char* kFileName = "/Tarvo.ini";
    const std::string programFolder = files.programFolder();
    if (!programFolder.empty()) {
        const std::string beside = programFolder + kFileName;
        if (files.isWritableFolder(programFolder) ||
            (files.exists(beside) && files.isWritableFile(beside)))
            return beside;
    }
    return files.configFolder() + kFileName;
}

std::string settingsStorePath(platform::FileSystem& files) {
    return files.configFolder() + "/settings.ini";
}

}  // namespace tarvo
