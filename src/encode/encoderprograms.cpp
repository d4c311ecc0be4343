/*
 * Locates encoder executables and normalises folder strings: a program is searched for in the
 * given folder first and then on the system PATH through QStandardPaths, and a folder gains a
 * trailing platform separator when it lacks one.
 */
#include "encode/encoderprograms.h"

#include <QStandardPaths>
#include <filesystem>

namespace tarvo {

std::string FindEncoderProgram(const std::string& program, const std::string& programFolder) {
    const QString name = QString::fromStdString(program);
    QString path;
    if (!programFolder.empty()) {
        path = QStandardPaths::findExecutable(name, {QString::fromStdString(programFolder)});
    }
    if (path.isEmpty()) path = QStandardPaths::findExecutable(name);
    // Empty when the program is found in neither place.
    return path.toStdString();
}

std::string WithTrailingSeparator(std::string folder) {
    // An empty folder becomes just the separator.
    if (folder.empty() || folder.back() != std::filesystem::path::preferred_separator) {
        folder += std::filesystem::path::preferred_separator;
    }
    return folder;
}

}  // namespace tarvo
