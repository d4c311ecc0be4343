#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/packages.h"

namespace tarvo::fakes {

// Scripted package database: `owners` maps paths to package names; lookups answer at once.
class FakePackages : public platform::Packages {
public:
    std::string platform = "linux-x86_64";
    std::map<std::string, std::string> owners;
    std::vector<std::string> lookups;  // paths asked about, in order

    std::string platformName() override { return platform; }
    void findOwner(const std::string& path,
                   std::function<void(const std::optional<std::string>&)> onDone) override {
        lookups.push_back(path);
        const auto it = owners.find(path);
        onDone(it == owners.end() ? std::nullopt : std::optional<std::string>(it->second));
    }
};

}  // namespace tarvo::fakes
