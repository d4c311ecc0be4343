#include "platform/qt/qteventpump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace tarvo::platform {
namespace {

// An event that arrives while the pump waits is handled, and the pump returns well before
// its maximum wait.
TEST(QtEventPump, HandlesAnArrivingEventAndReturns) {
    QtEventPump pump;
    for (const bool excludeUserInput : {false, true}) {
        bool fired = false;
        QTimer::singleShot(20, [&fired] { fired = true; });
        QElapsedTimer clock;
        clock.start();
        while (!fired && clock.elapsed() < 60000)
            pump.processPendingEvents(excludeUserInput, 60000);
        EXPECT_TRUE(fired);
        EXPECT_LT(clock.elapsed(), 30000);
    }
}

// With nothing to do the pump sleeps until its maximum wait instead of spinning: over
// 500 ms a 100 ms pump returns a handful of times, not thousands.
TEST(QtEventPump, SleepsWhenIdle) {
    QtEventPump pump;
    QElapsedTimer clock;
    clock.start();
    int calls = 0;
    while (clock.elapsed() < 500) {
        pump.processPendingEvents(false, 100);
        ++calls;
    }
    EXPECT_LE(calls, 50);
}

}  // namespace
}  // namespace tarvo::platform

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
