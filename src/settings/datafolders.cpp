#include "settings/datafolders.h"

#include <QDir>
#include <algorithm>
#include <filesystem>
#include <set>

#include "settings/language.h"

namespace tarvo {
namespace {

std::string inFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

std::string DataFolders::languageFolder() const {
    return tarvo::languageFolder(dataFolder);
}

std::string DataFolders::helpPage() const {
    return inFolder(dataFolder, "help/index.html");
}

DataFolders findDataFolders(const std::string& programFolder, const std::string& dataHome) {
    DataFolders folders;
    std::error_code error;
    if (std::filesystem::is_directory(tarvo::languageFolder(programFolder), error)) {
        folders.dataFolder = programFolder;
    } else {
        const std::filesystem::path installed =
            std::filesystem::path(programFolder) / ".." / "share" / "tarvo";
        folders.dataFolder = installed.lexically_normal().string();
    }
    if (!dataHome.empty()) folders.userLanguageFolder = inFolder(dataHome, "tarvo/Language");
    return folders;
}

std::vector<std::string> languageFileNames(const DataFolders& folders) {
    std::set<std::string> names;
    for (const std::string& folder : {folders.languageFolder(), folders.userLanguageFolder}) {
        if (folder.empty()) continue;
        const QDir dir(QString::fromStdString(folder));
        const QStringList found = dir.entryList({QString(kLanguageFilePattern)},
                                                QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& name : found) names.insert(name.toStdString());
    }
    std::vector<std::string> out(names.begin(), names.end());
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) <
               0;
    });
    return out;
}

std::vector<std::string> languageFilePaths(const DataFolders& folders,
                                           const std::string& fileName) {
    std::vector<std::string> paths;
    if (!folders.userLanguageFolder.empty())
        paths.push_back(inFolder(folders.userLanguageFolder, fileName));
    paths.push_back(inFolder(folders.languageFolder(), fileName));
    return paths;
}

}  // namespace tarvo
