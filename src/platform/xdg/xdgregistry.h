#pragma once

#include <string>

#include "platform/registry.h"

namespace tarvo::platform {

// Registry writes translated into the per-user desktop registrations of freedesktop.org.
// The program registers itself only, so every file class maps onto its one desktop entry
// kDesktopFileId, the name of the entry a package installs too (so that a registration
// replaces the installed entry instead of showing the program twice):
//   ClassesRoot <class> = <description>            installs <dataHome>/applications/<id>
//                                                  unless it exists
//   ClassesRoot <class> \ shell\open\command = cmd (re)writes that entry with Exec = cmd, its
//                                                  program replaced by the running executable's
//                                                  absolute path and "%1" by "%f"
//   ClassesRoot .<ext> = <class>                   installs the entry unless it exists and makes
//                                                  it the default application of the extension's
//                                                  MIME types in <configHome>/mimeapps.list
//                                                  (".wav": audio/x-wav and audio/wav); other
//                                                  entries of that file are kept
//   LocalMachine Software\...\CurrentVersion\Run = path
//                                                  writes <configHome>/autostart/<id>
//                                                  starting that program with the session
// Of these, only the start entry is read back (hasDefaultValue: the autostart file exists)
// and removed (removeKey deletes that file); the others answer false and are not removed.
// Linux has no machine-wide counterpart that a user may write, so the start entry is per
// user. Other keys and extensions without a known MIME type are not translated (the
// registration does not happen). Every file is written atomically (a new file renamed over
// the old one) and only from these writes, so writing the same values again gives the same
// files. Failures are not reported.
class XdgRegistry : public Registry {
public:
    struct Folders {
        std::string dataHome;    // $XDG_DATA_HOME, else ~/.local/share
        std::string configHome;  // $XDG_CONFIG_HOME, else ~/.config
    };
    // The user's folders from the environment; relative values are ignored, as the XDG base
    // directory rules require.
    static Folders userFolders();

    XdgRegistry(std::string executablePath, Folders folders = userFolders());

    void setDefaultValue(RegistryRoot root, const std::string& key, const std::string& subKey,
                         const std::string& value) override;
    bool hasDefaultValue(RegistryRoot root, const std::string& key,
                         const std::string& subKey) override;
    void removeKey(RegistryRoot root, const std::string& key, const std::string& subKey) override;

    std::string applicationEntryPath() const;
    std::string autostartEntryPath() const;
    std::string mimeAppsPath() const;

    // The application id (TARVO_APP_ID, reverse-DNS), also the name of the program's icon.
    static constexpr const char* kApplicationId = TARVO_APP_ID;
    static constexpr const char* kDesktopFileId = TARVO_APP_ID ".desktop";

private:
    void installApplicationEntry(const std::string& execLine, bool replace);
    void setDefaultApplication(const std::string& extension);
    void writeAutostartEntry(const std::string& command);
    std::string execForCommand(const std::string& command) const;

    std::string executablePath_;
    Folders folders_;
};

}  // namespace tarvo::platform
