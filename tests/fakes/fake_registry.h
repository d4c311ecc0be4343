/*
 * Keeps two views of the registry: append-only logs of writes and removals, for checking order and
 * repeats, and a map from root, key and subKey to the current default value. A write overwrites
 * that map entry, removeKey erases only its exact triple, and hasDefaultValue consults the map
 * alone.
 */
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/registry.h"

namespace tarvo::fakes {

// Logs every registry write and removal, and keeps the values written (every key can be
// read back and removed).
class FakeRegistry : public platform::Registry {
public:
    struct Write {
        platform::RegistryRoot root;
        std::string key, subKey, value;
        // Defaulted comparison lets a test compare logged writes whole.
        bool operator==(const Write&) const = default;
    };
    using Key = std::tuple<platform::RegistryRoot, std::string, std::string>;

    void setDefaultValue(platform::RegistryRoot root, const std::string& key,
                         const std::string& subKey, const std::string& value) override {
        writes.push_back({root, key, subKey, value});
        values[{root, key, subKey}] = value;
    }
    bool hasDefaultValue(platform::RegistryRoot root, const std::string& key,
                         const std::string& subKey) override {
        return values.count({root, key, subKey}) > 0;
    }
    void removeKey(platform::RegistryRoot root, const std::string& key,
                   const std::string& subKey) override {
        removals.push_back({root, key, subKey});
        // Removing a triple never written is still logged.
        values.erase({root, key, subKey});
    }

    std::vector<Write> writes;
    std::vector<Key> removals;
    std::map<Key, std::string> values;
};

}  // namespace tarvo::fakes
