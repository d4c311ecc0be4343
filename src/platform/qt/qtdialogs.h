#pragma once

#include "platform/dialogs.h"

namespace tarvo::platform {

// Dialogs through Qt Widgets, each owned by the application's active window and modal:
// QMessageBox (buttons and icon from the style, first button the default, plain text with
// CR LF as line breaks), QFileDialog (filters, first filter, default extension, overwrite
// question unless OFN_OVERWRITEPROMPT is missing, an existing file with OFN_FILEMUSTEXIST,
// initial name and folder, title), QInputDialog, and the font families of QFontDatabase.
// Paths cross as the file system's bytes (UTF-8 on Linux). Needs a QApplication.
class QtDialogs : public Dialogs {
public:
    int messageBox(const std::string& text, int style, const std::string& title) override;
    std::optional<std::string> openFile(const FileDialogRequest& request) override;
    std::optional<std::string> saveFile(const FileDialogRequest& request) override;
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    std::vector<std::string> installedFonts() override;
};

}  // namespace tarvo::platform
