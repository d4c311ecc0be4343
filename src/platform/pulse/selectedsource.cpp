/*
 * Every accessor holds the one mutex for its whole body, so the name and the stream set may be
 * read and changed from any thread; reads hand back copies.
 */
#include "platform/pulse/selectedsource.h"

namespace tarvo::platform::pulse {

std::string SelectedSource::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void SelectedSource::setName(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

void SelectedSource::addStream(std::uint32_t sourceOutputIndex) {
    std::lock_guard lock(mutex_);
    // An index already in the set changes nothing.
    streams_.insert(sourceOutputIndex);
}

void SelectedSource::removeStream(std::uint32_t sourceOutputIndex) {
    std::lock_guard lock(mutex_);
    streams_.erase(sourceOutputIndex);
}

// Returned by copy, so the caller can walk it after the lock is released while streams come and
// go.
std::set<std::uint32_t> SelectedSource::streams() const {
    std::lock_guard lock(mutex_);
    return streams_;
}

}  // namespace tarvo::platform::pulse
