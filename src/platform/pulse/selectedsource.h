#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace tarvo::platform::pulse {

// The recording source this program records from, shared by its record streams (which
// open on it, and open anew on a new choice) and the mixer (which chooses it).
// Empty: the server's default source. Sources are named, never indexed. Thread-safe.
class SelectedSource {
public:
    std::string name() const;
    void setName(std::string name);

    // The server's indexes of the program's record streams that are running; streams add
    // themselves once ready and remove themselves before they end.
    void addStream(std::uint32_t sourceOutputIndex);
    void removeStream(std::uint32_t sourceOutputIndex);
    std::set<std::uint32_t> streams() const;

private:
    mutable std::mutex mutex_;
    std::string name_;
    std::set<std::uint32_t> streams_;
};

}  // namespace tarvo::platform::pulse
