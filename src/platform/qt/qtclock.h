#pragma once

#include "platform/clock.h"

namespace tarvo::platform {

// The system's wall clock in local time.
class QtClock : public Clock {
public:
    QDateTime now() const override;
};

}  // namespace tarvo::platform
