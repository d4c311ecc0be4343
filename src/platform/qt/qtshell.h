#pragma once

#include "platform/shell.h"

namespace tarvo::platform {

// Documents open through QDesktopServices (a path as a file URL, anything with a scheme of
// two or more letters - "http:", "mailto:" - as it is); programs start detached through
// QProcess with the argument list as given, never through a shell; programs are looked up
// on PATH. The show style has no meaning for the Linux desktop and is not used.
class QtShell : public Shell {
public:
    bool openDocument(const std::string& pathOrUrl, int showStyle) override;
    bool startProgram(const std::vector<std::string>& argv, int showStyle) override;
    bool programExists(const std::string& program) override;
};

}  // namespace tarvo::platform
