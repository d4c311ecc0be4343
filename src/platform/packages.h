#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tarvo::platform {

// What the installed system knows about programs: the platform a release must be built
// for, and which installed package a file belongs to.
class Packages {
public:
    virtual ~Packages() = default;

    // The platform as a release names it: "linux-" and the machine's hardware name as
    // `uname -m` prints it ("linux-x86_64", "linux-aarch64").
    virtual std::string platformName() = 0;

    // Looks up the installed package that lists the file at `path`, under any of the file's
    // names (links, and folders reached through links, count); `onDone` gets the package's
    // name, or nothing when no package lists it or the database cannot be read. The lookup
    // runs on a worker; `onDone` runs later on the calling thread (the UI thread).
    virtual void findOwner(const std::string& path,
                           std::function<void(const std::optional<std::string>&)> onDone) = 0;
};

}  // namespace tarvo::platform
