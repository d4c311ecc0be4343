#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/settingsstore.h"

namespace tarvo::fakes {

// In-memory settings store; keeps the order of writes for tests that pin it.
class FakeSettingsStore : public platform::SettingsStore {
public:
    using Key = std::tuple<std::string, std::string, std::string>;

    std::string getSetting(const std::string& application, const std::string& section,
                           const std::string& key, const std::string& defaultValue) override {
        reads.push_back(key);
        auto it = values.find({application, section, key});
        return it == values.end() ? defaultValue : it->second;
    }
    void saveSetting(const std::string& application, const std::string& section,
                     const std::string& key, const std::string& value) override {
        writes.push_back(key);
        values[{application, section, key}] = value;
    }

    std::map<Key, std::string> values;
    std::vector<std::string> reads;   // keys in the order read
    std::vector<std::string> writes;  // keys in the order written
};

}  // namespace tarvo::fakes
