#include "encode/encoderprograms.h"

#include <QStandardPaths>

namespace tarvo {

std::string FindEncoderProgram(const std::string& program, const std::string& programFolder) {
    const QString name = QString::fromStdString(program);
    QString path;
    if (!programFolder.empty()) {
        path = QStandardPaths::findExecutable(name, {QString::fromStdString(programFolder)});
    }
    if (path.isEmpty()) path = QStandardPaths::findExecutable(name);
    return path.toStdString();
}

}  // namespace tarvo
