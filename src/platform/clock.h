#pragma once

#include <QDateTime>

namespace tarvo::platform {

// Wall-clock time, local time zone. Tests move it without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

}  // namespace tarvo::platform
