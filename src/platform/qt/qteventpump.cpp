#include "platform/qt/qteventpump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace tarvo::platform {

void QtEventPump::processPendingEvents(bool excludeUserInput, int maxWaitMs) {
    QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents;
    if (excludeUserInput) flags |= QEventLoop::ExcludeUserInputEvents;
    if (maxWaitMs <= 0) {
        QCoreApplication::processEvents(flags);
        return;
    }
    // The timer bounds the wait: its expiry is itself an event that ends it.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(maxWaitMs);
    QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
}

}  // namespace tarvo::platform
