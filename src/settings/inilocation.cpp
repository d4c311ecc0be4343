#include "settings/inilocation.h"

#include "settings/language.h"

namespace tarvo {

std::string iniFilePath(platform::FileSystem& files) {
    static constexpr const char* kFileName = "/Tarvo.ini";
    const std::string programFolder = files.programFolder();
    // The program runs from a folder of its own (as findDataFolders tells one: its language
    // files beside it), so its settings go there too.
    if (!programFolder.empty() && files.exists(languageFolder(programFolder))) {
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
