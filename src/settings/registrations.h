#pragma once

#include <string>

#include "platform/registry.h"

namespace tarvo {

// The two system registrations the options dialog makes on request. They are written each
// time they are asked for; the start entry can also be read back and removed. Nothing is
// reported.
class Registrations {
public:
    // `executablePath` is the running program's file (absolute).
    Registrations(platform::Registry& registry, std::string executablePath);

    // The ".wav" association, in this order: class "MyApp" = "Rec"; ".wav" = "MyApp";
    // "MyApp" \ "shell\open\command" = "<executable file name> %1" (no folder).
    void registerFileAssociation();

    // Start together with the session: "Software\Microsoft\Windows\CurrentVersion\Run" under
    // the machine root = startValue(folder of the executable, its file name).
    void registerStartWithSession();
    // True when the start entry exists.
    bool startsWithSession();
    // Removes the start entry.
    void unregisterStartWithSession();

    // `folder` followed by a separator and `fileName`; a folder that already ends in a
    // separator ("/" or a drive root such as "C:\") is followed directly by the name. The
    // separator is the one the folder uses ("\" when it holds one, else "/"); no folder gives
    // the name alone.
    static std::string startValue(const std::string& folder, const std::string& fileName);

    static constexpr const char* kClassName = "MyApp";
    static constexpr const char* kClassDescription = "Rec";
    static constexpr const char* kExtension = ".wav";
    static constexpr const char* kOpenCommandKey = "shell\\open\\command";
    static constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

private:
    platform::Registry& registry_;
    std::string folder_;
    std::string fileName_;
};

}  // namespace tarvo
