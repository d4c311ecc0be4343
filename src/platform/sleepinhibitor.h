#pragma once

#include <string>

namespace tarvo::platform {

// Keeps the machine from suspending or idling into sleep while the program holds it: a
// block lock on "sleep" and "idle" taken in the program's name with a reason the system
// shows to the user. Where the system offers no such lock nothing happens and nothing
// fails. One controlling thread.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    // Takes the lock with `why`, or gives it that reason when held already; the previous
    // lock is let go only once the new one is held.
    virtual void hold(const std::string& why) = 0;
    // Lets the lock go; nothing when none is held.
    virtual void release() = 0;
    // The reason of the lock held; empty when none is.
    virtual std::string heldFor() const = 0;
};

}  // namespace tarvo::platform
