#pragma once

#include <string>
#include <vector>

namespace tarvo {

// Where the program's own files are; decided once, at start-up.
struct DataFolders {
    // The read-only files shipped with the program: "Language/*.lng" and "help/index.html".
    std::string dataFolder;
    // The user's own language files; empty when no user data folder is known.
    std::string userLanguageFolder;

    // dataFolder + "/Language": the installed language files.
    std::string languageFolder() const;
    // dataFolder + "/help/index.html".
    std::string helpPage() const;
};

// The data folder is `programFolder` (the running executable's folder) when that holds
// "Language" (a build tree, or a copy unpacked into one folder); otherwise
// "<programFolder>/../share/tarvo" (written without the ".."), so an installed program finds
// its files wherever its prefix was moved.
// The user's language folder is `dataHome` + "/tarvo/Language" (`dataHome`: $XDG_DATA_HOME,
// else ~/.local/share; empty gives no user folder).
DataFolders findDataFolders(const std::string& programFolder, const std::string& dataHome);

// The names of the readable "*.lng" files of the installed and the user's language folder,
// each name once, ordered by name without regard to letter case.
std::vector<std::string> languageFileNames(const DataFolders& folders);

// The paths a language file of the bare name `fileName` is read from, in order of
// preference: the user's copy first, then the installed one.
std::vector<std::string> languageFilePaths(const DataFolders& folders, const std::string& fileName);

}  // namespace tarvo
