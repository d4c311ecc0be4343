/*
 * Reads the current wall-clock time, in the local time zone, through QDateTime.
 */
#include "platform/qt/qtclock.h"

namespace tarvo::platform {

QDateTime QtClock::now() const {
    return QDateTime::currentDateTime();
}

}  // namespace tarvo::platform
