#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::platform {

// Message-box style: buttons OR icon, with the values of the classic message-box API
// so that a numeric style (an error code used as style, for instance) keeps its meaning.
enum MessageBoxStyle : int {
    MB_OK = 0,
    MB_OKCANCEL = 1,
    MB_ABORTRETRYIGNORE = 2,
    MB_YESNOCANCEL = 3,
    MB_YESNO = 4,
    MB_RETRYCANCEL = 5,
    MB_BUTTONS_MASK = 0x7,
    MB_ICONCRITICAL = 16,
    MB_ICONQUESTION = 32,
    MB_ICONEXCLAMATION = 48,
    MB_ICONINFORMATION = 64,
    MB_ICON_MASK = 0x70,
};

// Message-box answers.
enum MessageBoxResult : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// File-dialog flags (classic common-dialog values).
enum FileDialogFlags : unsigned {
    OFN_READONLY = 0x1,          // read-only box shown ticked
    OFN_OVERWRITEPROMPT = 0x2,   // save: ask before replacing an existing file
    OFN_HIDEREADONLY = 0x4,      // hide the read-only box
    OFN_ALLOWMULTISELECT = 0x200,
    OFN_PATHMUSTEXIST = 0x800,
    OFN_FILEMUSTEXIST = 0x1000,  // open: the chosen file must exist
};

struct FileDialogRequest {
    std::string fileName;      // initial file name; empty for none
    std::string title;         // empty: the platform's default title
    std::string filter;        // "Description|*.ext|Description|*.a;*.b|" pairs, '|' separated
    int filterIndex = 1;       // 1-based index of the filter shown first
    std::string defaultExt;    // appended (with '.') when the chosen name has no extension
    std::string initialDir;    // empty: the platform's choice
    unsigned flags = 0;        // FileDialogFlags
};

// A request showing `filter` with its first entry chosen, no initial name or folder, and the
// platform's default title unless `title` is given.
inline FileDialogRequest fileRequest(std::string filter, std::string defaultExt, unsigned flags,
                                     std::string title = {}) {
    FileDialogRequest request;
    request.title = std::move(title);
    request.filter = std::move(filter);
    request.filterIndex = 1;
    request.defaultExt = std::move(defaultExt);
    request.flags = flags;
    return request;
}

// Dialogs owned by the program's windows: message boxes, file dialogs, input boxes,
// and the list of installed fonts. All calls are made on the user-interface thread and
// block until the user answers.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows text with the buttons and icon of `style` under `title`; returns the answer
    // (MessageBoxResult). Text may contain CR LF line breaks.
    virtual int messageBox(const std::string& text, int style, const std::string& title) = 0;

    // Open-file and save-file dialogs: the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> openFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> saveFile(const FileDialogRequest& request) = 0;

    // Input box: the text entered, or the empty text when cancelled.
    virtual std::string inputBox(const std::string& prompt, const std::string& title,
                                 const std::string& defaultText) = 0;

    // Names of the installed font families, in the system's order.
    virtual std::vector<std::string> installedFonts() = 0;
};

}  // namespace tarvo::platform
