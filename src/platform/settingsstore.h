#pragma once

#include <string>

namespace tarvo::platform {

// Per-user key/value store addressed by (application, section, key). Values are text.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored text, or `defaultValue` when the key does not exist.
    virtual std::string getSetting(const std::string& application, const std::string& section,
                                   const std::string& key, const std::string& defaultValue) = 0;

    // Creates or replaces the value. Failures are silent; the store reaches the disk
    // atomically (a crash leaves either the old or the new file).
    virtual void saveSetting(const std::string& application, const std::string& section,
                             const std::string& key, const std::string& value) = 0;
};

}  // namespace tarvo::platform
