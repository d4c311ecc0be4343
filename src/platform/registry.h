#pragma once

#include <string>

namespace tarvo::platform {

enum class RegistryRoot { ClassesRoot, LocalMachine };

// System registrations written as (root, key, subkey) -> default string value.
// Writing creates the key when missing and replaces what it held. Results are not
// reported: a registration the system refuses simply does not happen.
// On the desktop the writes are translated into the desktop's own registrations
// (file association, start with the session).
class Registry {
public:
    virtual ~Registry() = default;

    // Sets the unnamed default value of `key` (or of `key`\`subKey` when subKey is not empty).
    virtual void setDefaultValue(RegistryRoot root, const std::string& key,
                                 const std::string& subKey, const std::string& value) = 0;

    // True when `key` (or `key`\`subKey`) holds a default value that the platform can read
    // back; keys it cannot read back answer false.
    virtual bool hasDefaultValue(RegistryRoot root, const std::string& key,
                                 const std::string& subKey) = 0;

    // Removes `key` (or `key`\`subKey`) with its value; an absent key, or one the platform
    // cannot remove, stays as it is.
    virtual void removeKey(RegistryRoot root, const std::string& key,
                           const std::string& subKey) = 0;
};

}  // namespace tarvo::platform
