#include "platform/dbus/logindinhibitor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <tuple>
#include <vector>

namespace {

using Inhibitor = std::tuple<QString, QString, QString, QString>;  // what, who, why, mode

// A private bus standing in for the system bus, and on it, once started, python-dbusmock's
// logind. The test process's system bus is that bus.
class PrivateLogind {
public:
    PrivateLogind() {
        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!bus_.waitForReadyRead(10000)) return;
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
    }
    ~PrivateLogind() {
        for (QProcess* p : {&logind_, &bus_}) {
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
            p->waitForFinished(5000);
        }
    }
    bool busUp() const { return !address_.isEmpty(); }

    bool startLogind() {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", address_);
        logind_.setProcessEnvironment(env);
        logind_.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "--template", "logind"});
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (QDBusConnection::systemBus().interface()->isServiceRegistered(
                    "org.freedesktop.login1"))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    static std::vector<Inhibitor> inhibitors() {
        const QDBusMessage reply = QDBusConnection::systemBus().call(
            QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "ListInhibitors"));
        std::vector<Inhibitor> found;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return found;
        const auto list = reply.arguments().at(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            found.emplace_back(what, who, why, mode);
        }
        list.endArray();
        return found;
    }

    // The inhibitors once they equal `expected` (logind notices a lock let go a little later).
    static std::vector<Inhibitor> inhibitorsSettledTo(const std::vector<Inhibitor>& expected) {
        QDeadlineTimer deadline(3000);
        std::vector<Inhibitor> found = inhibitors();
        while (found != expected && !deadline.hasExpired()) {
            QThread::msleep(20);
            found = inhibitors();
        }
        return found;
    }

private:
    QProcess bus_;
    QProcess logind_;
    QString address_;
};

// Without logind on the bus nothing is held and nothing fails; with it, the lock is taken
// for sleep and idle in Tarvo's name, changes its reason without a second lock, and is let
// go by release() and by the end of the object.
TEST(LogindInhibitor, TakesChangesAndLetsGoTheLock) {
    int argc = 1;
    char name[] = "logind_inhibitor_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    PrivateLogind logind;
    ASSERT_TRUE(logind.busUp());
    {
        tarvo::platform::LogindInhibitor inhibitor;
        inhibitor.hold("Recording");
        EXPECT_EQ(inhibitor.heldFor(), "");
    }
    ASSERT_TRUE(logind.startLogind());
    const auto lock = [](const char* why) {
        return std::vector<Inhibitor>{{"sleep:idle", "Tarvo", why, "block"}};
    };
    {
        tarvo::platform::LogindInhibitor inhibitor;
        inhibitor.hold("Waiting for a programmed recording");
        EXPECT_EQ(inhibitor.heldFor(), "Waiting for a programmed recording");
        EXPECT_EQ(logind.inhibitorsSettledTo(lock("Waiting for a programmed recording")),
                  lock("Waiting for a programmed recording"));
        inhibitor.hold("Recording");
        EXPECT_EQ(logind.inhibitorsSettledTo(lock("Recording")), lock("Recording"));
        inhibitor.release();
        EXPECT_EQ(inhibitor.heldFor(), "");
        EXPECT_EQ(logind.inhibitorsSettledTo({}), std::vector<Inhibitor>{});
        inhibitor.hold("Recording");
        EXPECT_EQ(logind.inhibitorsSettledTo(lock("Recording")), lock("Recording"));
    }
    EXPECT_EQ(logind.inhibitorsSettledTo({}), std::vector<Inhibitor>{});
}

}  // namespace
