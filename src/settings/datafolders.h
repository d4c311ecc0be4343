#pragma once

#include <string>
#include <vector>

namespace tarvo {

// Where the program's own files are; decided once, at start-up.
struct DataFolders {
    // The folders that may hold the read-only files shipped with the program,
    // "Language/*.lng" and "help/index.html", best first.
    std::vector<std::string> folders;

    // folder + "/Language" for each of `folders`, in their order.
    std::vector<std::string> languageFolders() const;
    // "help/index.html" in the first folder holding it; in the first folder when none does.
    std::string helpPage() const;
};

// The program's own data folder is `programFolder` (the running executable's folder) when
// that holds "Language" (a build tree, or a copy unpacked into one folder); otherwise
// "<programFolder>/../share/tarvo" (written without the ".."), so an installed program finds
// its files wherever its prefix was moved.
// The folders, best first: "<dataHome>/tarvo" (the user's; `dataHome` is $XDG_DATA_HOME, else
// ~/.local/share; empty gives none), the program's own, then "<dir>/tarvo" for each of
// `dataDirs` ($XDG_DATA_DIRS, such as /usr/local/share and /usr/share), each folder once.
DataFolders findDataFolders(const std::string& programFolder, const std::string& dataHome,
                            const std::vector<std::string>& dataDirs = {});

// The names of the readable "*.lng" files of all language folders, each name once, ordered
// by name without regard to letter case.
std::vector<std::string> languageFileNames(const DataFolders& folders);

// The paths a language file of the bare name `fileName` is read from, in order of
// preference: one in each language folder, best first.
std::vector<std::string> languageFilePaths(const DataFolders& folders, const std::string& fileName);

}  // namespace tarvo
