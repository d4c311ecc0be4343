#pragma once

#include <string>

namespace tarvo::platform {

enum class RegistryRoot { ClassesRoot, LocalMachine };

// System registrations written as (root, key, subkey) -> default string value.
// Creates the key when missing and replaces what it held; nothing is ever removed.
// Results are not reported: a registration the system refuses simply does not happen.
// On the desktop the writes are translated into the desktop's own registrations
// (file association, start with the session).
class Registry {
public:
    virtual ~Registry() = default;

    // Sets the unnamed default value of `key` (or of `key`\`subKey` when subKey is not empty).
    virtual void setDefaultValue(RegistryRoot root, const std::string& key,
                                 const std::string& subKey, const std::string& value) = 0;
};

}  // namespace tarvo::platform
