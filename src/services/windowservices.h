#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/shell.h"
#include "services/linuxservices.h"

namespace tarvo {

// The window program's services: LinuxServices and the two that need the window system,
// the Qt dialogs (message boxes, input boxes, file dialogs, fonts) and the desktop's shell
// (opening files and links). Built at their first use, like the others. Needs a
// QApplication.
class WindowServices : public LinuxServices {
public:
    WindowServices();
    ~WindowServices() override;

    platform::Dialogs& dialogs();
    platform::Shell& shell();

    // Starts removing the files of killed updates beside the program (the program swap's
    // leftovers) on a thread of its own, so that the start never waits for it.
    void removeUpdateLeftoversInBackground();
    // The user's data folder ($XDG_DATA_HOME, else ~/.local/share) and the shared ones
    // ($XDG_DATA_DIRS, else /usr/local/share and /usr/share), in the order they are searched.
    static std::string userDataFolder();
    static std::vector<std::string> sharedDataFolders();

private:
    std::unique_ptr<platform::Dialogs> dialogs_;
    std::unique_ptr<platform::Shell> shell_;
};

}  // namespace tarvo
