#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarvo::platform {

// Show styles of a started program or opened document.
enum ShowStyle : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
};

// Starting other programs and opening documents with the desktop's associated program.
class Shell {
public:
    virtual ~Shell() = default;

    // Opens a document, a folder or a URL (file path, "mailto:..." or "http://...") with the
    // program the desktop associates with it. Returns false when nothing could be started.
    // When the desktop's opener started but then reports that it could not open the
    // document (no program for it), `notOpened` (when given) runs later, on the thread that
    // made the service, from its event loop; never from inside this call and never after
    // the service is destroyed.
    virtual bool openDocument(const std::string& pathOrUrl, int showStyle,
                              std::function<void()> notOpened) = 0;
    bool openDocument(const std::string& pathOrUrl, int showStyle) {
        return openDocument(pathOrUrl, showStyle, {});
    }

    // Starts a program detached from this one. argv[0] is the program, looked up on PATH
    // when it has no folder; no shell is involved. Returns false when it could not start.
    virtual bool startProgram(const std::vector<std::string>& argv, int showStyle) = 0;

    // True when `program` (a bare name) is found on PATH.
    virtual bool programExists(const std::string& program) = 0;
};

}  // namespace tarvo::platform
