#include "platform/qt/qtshell.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace tarvo::platform {

bool QtShell::openDocument(const std::string& pathOrUrl, int) {
    if (pathOrUrl.empty()) return false;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QString text = QString::fromStdString(pathOrUrl);
    const QUrl url =
        scheme.match(text).hasMatch()
            ? QUrl(text)
            : QUrl::fromLocalFile(QFileInfo(QFile::decodeName(QByteArray::fromStdString(pathOrUrl)))
                                      .absoluteFilePath());
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool QtShell::startProgram(const std::vector<std::string>& argv, int) {
    if (argv.empty() || argv.front().empty()) return false;
    QStringList arguments;
    for (std::size_t i = 1; i < argv.size(); ++i) arguments << QString::fromStdString(argv[i]);
    return QProcess::startDetached(QFile::decodeName(QByteArray::fromStdString(argv.front())),
                                   arguments);
}

bool QtShell::programExists(const std::string& program) {
    return !program.empty() &&
           !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
}

}  // namespace tarvo::platform
