/*
 * Gives the window program its Qt dialogs and desktop shell, each built on its first request and
 * kept for the object's life, and passes leftover removal and the data-folder lookups on to the
 * Debian and XDG helpers.
 */
#include "services/windowservices.h"

#include "platform/debian/posixprogramswap.h"
#include "platform/qt/qtdialogs.h"
#include "platform/qt/qtshell.h"
#include "platform/xdg/xdgfolders.h"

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

void WindowServices::removeUpdateLeftoversInBackground() {
    platform::debian::RemoveLeftoversInBackground(files().programFolder());
}

std::string WindowServices::userDataFolder() {
    return platform::xdgFolders().dataHome;
}

std::vector<std::string> WindowServices::sharedDataFolders() {
    return platform::xdgFolders().dataDirs;
}

}  // namespace tarvo
