#pragma once

#include <functional>

#include "platform/eventpump.h"

namespace tarvo::fakes {

// Counts the calls; runs `onPump` (if set) on each, standing in for events that arrive.
class FakeEventPump : public platform::EventPump {
public:
    void processPendingEvents(bool excludeUserInput, int) override {
        ++calls;
        if (excludeUserInput) ++callsExcludingInput;
        if (onPump) onPump();
    }
    int calls = 0;
    int callsExcludingInput = 0;
    std::function<void()> onPump;
};

}  // namespace tarvo::fakes
