#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/xdg/xdgfolders.h"

namespace tarvo::platform {

// Registry writes translated into the per-user desktop registrations of freedesktop.org.
// The program registers itself only, so every file class maps onto its one desktop entry
// kDesktopFileId, the name of the entry a package installs too. When a package installed
// the running program (an entry of that name in one of the system data folders
// $XDG_DATA_DIRS whose Exec program, looked up on the PATH, is the running executable), the
// package's entry is the one registered and no copy of it is written: a copy in the user's
// folder would hide the package's entry and its later changes. Otherwise:
//   ClassesRoot <class> = <description>            installs <dataHome>/applications/<id>
//                                                  unless it exists
//   ClassesRoot <class> \ shell\open\command = cmd (re)writes that entry with Exec = cmd, its
//                                                  program replaced by the running executable's
//                                                  absolute path and "%1" by "%f"
//   ClassesRoot .<ext> = <class>                   installs the entry as above and makes it the
//                                                  default application of the extension's
//                                                  MIME types in <configHome>/mimeapps.list
//                                                  (".wav": audio/x-wav and audio/wav), as
//                                                  xdg-mime default writes it: "type=<id>" in
//                                                  [Default Applications]; other entries of
//                                                  that file are kept, and the id leaves the
//                                                  types' [Removed Associations]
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
    // Of these, dataHome, configHome and dataDirs are used.
    using Folders = XdgFolders;

    XdgRegistry(std::string executablePath, Folders folders = xdgFolders());

    void setDefaultValue(RegistryRoot root, const std::string& key, const std::string& subKey,
                         const std::string& value) override;
    bool hasDefaultValue(RegistryRoot root, const std::string& key,
                         const std::string& subKey) override;
    void removeKey(RegistryRoot root, const std::string& key, const std::string& subKey) override;

    std::string applicationEntryPath() const;
    std::string autostartEntryPath() const;
    std::string mimeAppsPath() const;
    // The desktop entry a package installed for the running executable; empty when there is
    // none (see above).
    std::string packageEntryPath() const;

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
