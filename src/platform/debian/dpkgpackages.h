#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/packages.h"

namespace tarvo::platform::debian {

// dpkg's database through dpkg's own interface: `dpkg-query --admindir=<database> --search
// PATTERN` (spawned with an argument list, in the C locale), first for the path itself,
// then, when no package has it, for '*/NAME': every installed path of that last name and
// the diversions of such paths. A file is a package's when a listed path leads to the same
// file (device and inode), so /bin/x listed and /usr/bin/x asked (a
// merged /usr), folders reached through links, and hard links of the same name match. A
// file a diversion moved aside ("diversion by P to: /path") is the package's that lists the
// original name (asked again for that exact path), else the diverting package's.
// Lookups run on the object's own thread pool (QThreadPool); answers are posted to the thread that
// constructed this object, which must run a Qt event loop. Destroying the object waits for running
// lookups and drops their answers. The platform name comes from uname(2).
class DpkgPackages : public Packages {
public:
    explicit DpkgPackages(std::string database = "/var/lib/dpkg");
    ~DpkgPackages() override;
    DpkgPackages(const DpkgPackages&) = delete;
    DpkgPackages& operator=(const DpkgPackages&) = delete;

    std::string platformName() override;
    void findOwner(const std::string& path,
                   std::function<void(const std::optional<std::string>&)> onDone) override;

    // The lookup itself, on the calling thread.
    std::optional<std::string> owner(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvo::platform::debian
