#include "services/windowservices.h"

#include "platform/qt/qtdialogs.h"
#include "platform/qt/qtshell.h"

namespace tarvo {

WindowServices::WindowServices() = default;
WindowServices::~WindowServices() = default;

platform::Dialogs& WindowServices::dialogs() {
    if (!dialogs_) dialogs_ = std::make_unique<platform::QtDialogs>();
    return *dialogs_;
}

platform::Shell& WindowServices::shell() {
    if (!shell_) shell_ = std::make_unique<platform::QtShell>();
    return *shell_;
}

}  // namespace tarvo
