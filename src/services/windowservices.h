#pragma once

#include <memory>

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

private:
    std::unique_ptr<platform::Dialogs> dialogs_;
    std::unique_ptr<platform::Shell> shell_;
};

}  // namespace tarvo
