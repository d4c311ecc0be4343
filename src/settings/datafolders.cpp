/*
 * Finds the folders that hold the program's shipped files and builds paths inside them.
 * findDataFolders gathers candidates in order: the user's data home, then the program's own folder
 * or its share folder, then each system data folder. It normalizes each candidate and drops
 * repeats, and the result's order is the order of preference that the other functions keep.
 * languageFolders maps each folder to its Language subfolder. languageFileNames and
 * languageFilePaths walk those subfolders, and helpPage looks for the help file in each folder.
 */
#include "settings/datafolders.h"

#include <QDir>
#include <algorithm>
#include <filesystem>
#include <set>

#include "settings/language.h"

namespace tarvo {
namespace {

// Joins with exactly one slash: "/data/" and "x" give "/data/x", and "/data" gives the same; an
// empty folder gives "/x".
std::string inFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

std::vector<std::string> DataFolders::languageFolders() const {
    std::vector<std::string> out;
    for (const std::string& folder : folders) out.push_back(tarvo::languageFolder(folder));
    return out;
}

std::string DataFolders::helpPage() const {
    constexpr const char* kPage = "help/index.html";
    std::error_code error;
    // The error_code overload keeps a missing or unreadable path from throwing; such a folder
    // simply counts as not holding the page.
    for (const std::string& folder : folders)
        if (std::filesystem::is_regular_file(inFolder(folder, kPage), error))
            return inFolder(folder, kPage);
    // When no folder holds the page, the first folder's path is still returned; only an empty
    // folder list gives an empty string.
    return folders.empty() ? std::string() : inFolder(folders.front(), kPage);
}

DataFolders findDataFolders(const std::string& programFolder, const std::string& dataHome,
                            const std::vector<std::string>& dataDirs) {
    namespace fs = std::filesystem;
    std::vector<std::string> candidates;
    if (!dataHome.empty()) candidates.push_back(inFolder(dataHome, "tarvo"));
    std::error_code error;
    // It tests the Language subfolder rather than the folder itself, to tell a self-contained copy
    // from an installed one. Any error, such as a missing folder or no permission, counts as not a
    // directory and chooses the share path.
    if (fs::is_directory(tarvo::languageFolder(programFolder), error))
        candidates.push_back(programFolder);
    else
        candidates.push_back((fs::path(programFolder) / ".." / "share" / "tarvo").string());
    for (const std::string& dir : dataDirs) candidates.push_back(inFolder(dir, "tarvo"));

    DataFolders folders;
    std::set<std::string> seen;
    for (const std::string& candidate : candidates) {
        // lexically_normal folds the "..", so "/opt/t/bin/../share/tarvo" becomes
        // "/opt/t/share/tarvo". It can leave a trailing slash, which is removed next, though a
        // lone "/" is kept.
        std::string folder = fs::path(candidate).lexically_normal().string();
        if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // Repeats are compared after normalizing, so one folder reached by two spellings appears
        // once, at its first and best position.
        if (seen.insert(folder).second) folders.folders.push_back(folder);
    }
    return folders;
}

std::vector<std::string> languageFileNames(const DataFolders& folders) {
    std::set<std::string> names;
    // A set collects the names, so a file present in several folders is listed once.
    for (const std::string& folder : folders.languageFolders()) {
        const QDir dir(QString::fromStdString(folder));
        const QStringList found = dir.entryList({QString(kLanguageFilePattern)},
                                                QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& name : found) names.insert(name.toStdString());
    }
    std::vector<std::string> out(names.begin(), names.end());
    // This replaces the set's byte order with a case-insensitive order. Being stable, it keeps
    // byte order among names that differ only in letter case.
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) <
               0;
    });
    return out;
}

std::vector<std::string> languageFilePaths(const DataFolders& folders,
                                           const std::string& fileName) {
    std::vector<std::string> paths;
    // One path per language folder, whether or not the file exists there; nothing is checked on
    // disk.
    for (const std::string& folder : folders.languageFolders())
        paths.push_back(inFolder(folder, fileName));
    return paths;
}

}  // namespace tarvo
