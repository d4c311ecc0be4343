#pragma once

#include <QObject>
#include <functional>
#include <vector>

#include "platform/shell.h"

namespace tarvo::platform {

// Documents open through the desktop's opener xdg-open, started by this object with the
// address as one argument (a path as a file URL, anything with a scheme of two or more
// letters - "http:", "mailto:" - as it is, encoded as a URL); its exit status tells whether
// it found a program. Where xdg-open is not installed, QDesktopServices opens the document
// and a failure shows only in the result. Programs start detached through QProcess with the
// argument list as given, never through a shell; programs are looked up on PATH. The show
// style has no meaning for the Linux desktop and is not used.
class QtShell : public QObject, public Shell {
public:
    QtShell();
    ~QtShell() override;

    using Shell::openDocument;
    bool openDocument(const std::string& pathOrUrl, int showStyle,
                      std::function<void()> notOpened) override;
    bool startProgram(const std::vector<std::string>& argv, int showStyle) override;
    bool programExists(const std::string& program) override;

private:
    class OpenerWatch;
};

}  // namespace tarvo::platform
