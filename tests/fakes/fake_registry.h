#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

namespace tarvo::fakes {

// Logs every registry write.
class FakeRegistry : public platform::Registry {
public:
    struct Write {
        platform::RegistryRoot root;
        std::string key, subKey, value;
        bool operator==(const Write&) const = default;
    };
    void setDefaultValue(platform::RegistryRoot root, const std::string& key,
                         const std::string& subKey, const std::string& value) override {
        writes.push_back({root, key, subKey, value});
    }
    std::vector<Write> writes;
};

}  // namespace tarvo::fakes
