#pragma once

namespace tarvo::platform {

// Lets the window system process pending events from inside a handler that waits
// (repaints, timers, and - unless excluded - the user's input).
class EventPump {
public:
    virtual ~EventPump() = default;
    // Processes what is pending and returns; waits at most `maxWaitMs` for something to arrive.
    virtual void processPendingEvents(bool excludeUserInput, int maxWaitMs) = 0;
};

}  // namespace tarvo::platform
