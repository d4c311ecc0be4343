#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/packages.h"

namespace tarvo::platform::debian {

// dpkg's database read directly: `<database>/info/*.list` hold, one per installed package
// ("name.list" or "name:arch.list"), the paths the package installed, one a line. A file is
// a package's when a listed path with the same last name leads to the same file (device and
// inode), so /bin/x listed and /usr/bin/x asked (a merged /usr) match, and so do hard links
// of the same name.
// Lookups run on worker threads; answers are posted to the thread that constructed this
// object, which must run a Qt event loop. Destroying the object waits for running lookups
// and drops their answers. The platform name comes from uname(2).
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
