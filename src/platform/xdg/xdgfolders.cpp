#include "platform/xdg/xdgfolders.h"

#include <QDir>
#include <QStandardPaths>

namespace tarvo::platform {
namespace {

// A user's folder of that kind; `fallback` under the home folder when the variable holds a
// relative path (which Qt 6.4 takes as it stands, where the XDG rules say to ignore it).
std::string userFolder(QStandardPaths::StandardLocation kind, const char* fallback) {
    const QString folder = QStandardPaths::writableLocation(kind);
    if (QDir::isAbsolutePath(folder)) return folder.toStdString();
    return (QDir::homePath() + "/" + fallback).toStdString();
}

}  // namespace

XdgFolders xdgFolders() {
    XdgFolders folders;
    folders.dataHome = userFolder(QStandardPaths::GenericDataLocation, ".local/share");
    folders.configHome = userFolder(QStandardPaths::GenericConfigLocation, ".config");
    folders.cacheHome = userFolder(QStandardPaths::GenericCacheLocation, ".cache");
    // Qt lists the user's data folder first, then $XDG_DATA_DIRS without relative entries.
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (qsizetype i = 1; i < all.size(); ++i) folders.dataDirs.push_back(all[i].toStdString());
    return folders;
}

}  // namespace tarvo::platform
