/*
 * Holds at most one logind sleep-and-idle inhibitor lock as a duplicated file descriptor, asks for
 * a new lock when the reason changes, and closes it on release or destruction.
 */
#include "platform/dbus/logindinhibitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

namespace tarvo::platform {

LogindInhibitor::LogindInhibitor() = default;

LogindInhibitor::~LogindInhibitor() {
    release();
}

void LogindInhibitor::hold(const std::string& why) {
    // Holding the same reason again makes no bus call; a different reason asks for a new lock.
    if (fd_ >= 0 && why == why_) return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager", "Inhibit");
    call << QString("sleep:idle") << QString("Tarvo") << QString::fromStdString(why)
         << QString("block");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid() || !reply.value().isValid()) return;
    // The reply's descriptor is closed with the reply; the lock lives in a copy of its own.
    const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;
    // The old lock is released only once the new one is obtained, so a failed call leaves the
    // previous lock and reason held.
    release();
    fd_ = fd;
    why_ = why;
}

void LogindInhibitor::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    why_.clear();
}

}  // namespace tarvo::platform
