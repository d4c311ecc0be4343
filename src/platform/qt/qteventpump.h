#pragma once

#include "platform/eventpump.h"

namespace tarvo::platform {

// Runs the Qt event loop of the calling thread once: handles what is pending, or, when
// nothing is, sleeps until an event arrives or maxWaitMs (> 0) have passed. With
// excludeUserInput, input events wait in the queue for a later pass. Needs a
// QCoreApplication.
class QtEventPump : public EventPump {
public:
    void processPendingEvents(bool excludeUserInput, int maxWaitMs) override;
};

}  // namespace tarvo::platform
