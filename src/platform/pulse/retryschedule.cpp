/*
 * A failed try puts the next one after the current wait, then doubles that wait up to kLastDelay:
 * 250, 500, 1000, 2000, 2000 ms.
 */
#include "platform/pulse/retryschedule.h"

#include <algorithm>

namespace tarvo::platform::pulse {

void RetrySchedule::failed(Clock::time_point now) {
    nextTry_ = now + delay_;
    delay_ = std::min(delay_ * 2, kLastDelay);
}

}  // namespace tarvo::platform::pulse
