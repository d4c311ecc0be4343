#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/pulse/retryschedule.h"

using tarvo::platform::pulse::RetrySchedule;
using namespace std::chrono_literals;

namespace {

// A clock that moves only when told.
struct FakeClock {
    RetrySchedule::Clock::time_point now{std::chrono::hours(1)};
    void advance(std::chrono::milliseconds by) { now += by; }
};

// The waits between failed tries, each found by stepping the clock 10 ms at a time until
// the next try is due.
std::vector<std::chrono::milliseconds> waitsAfterFailures(RetrySchedule& retries, FakeClock& clock,
                                                          int failures) {
    std::vector<std::chrono::milliseconds> waits;
    for (int i = 0; i < failures; ++i) {
        retries.failed(clock.now);
        std::chrono::milliseconds waited{0};
        while (!retries.due(clock.now) && waited < 10s) {
            clock.advance(10ms);
            waited += 10ms;
        }
        waits.push_back(waited);
    }
    return waits;
}

// A breakdown is tried again at once; then the waits double from 250 ms up to 2 s and stay
// there; input that flows again starts them over at the next breakdown.
TEST(RetrySchedule, WaitsDoubleUpToTheLastAndStartOverOnceInputFlows) {
    FakeClock clock;
    RetrySchedule retries(5000ms);
    retries.lost(clock.now);
    EXPECT_TRUE(retries.due(clock.now));
    EXPECT_EQ(
        waitsAfterFailures(retries, clock, 6),
        (std::vector<std::chrono::milliseconds>{250ms, 500ms, 1000ms, 2000ms, 2000ms, 2000ms}));
    // Still failing: the waits stay at the last.
    EXPECT_EQ(waitsAfterFailures(retries, clock, 1), std::vector{2000ms});

    retries.recovered();
    clock.advance(30s);
    retries.lost(clock.now);
    EXPECT_TRUE(retries.due(clock.now));
    EXPECT_EQ(waitsAfterFailures(retries, clock, 2), (std::vector{250ms, 500ms}));
}

// A breakdown while a wait runs (the stream that was opened broke down) is tried at once,
// without giving up how far the waits have grown.
TEST(RetrySchedule, ABreakdownDuringAWaitIsTriedAtOnce) {
    FakeClock clock;
    RetrySchedule retries(5000ms);
    waitsAfterFailures(retries, clock, 3);  // 250, 500, 1000 ms: the next wait is 2 s
    retries.failed(clock.now);
    clock.advance(100ms);
    EXPECT_FALSE(retries.due(clock.now));
    retries.lost(clock.now);
    EXPECT_TRUE(retries.due(clock.now));
    EXPECT_EQ(waitsAfterFailures(retries, clock, 1), std::vector{2000ms});
}

// A stream being opened has the open timeout from its own start: a second opening (the
// default after the named source failed) gets the whole time again.
TEST(RetrySchedule, AnOpeningExpiresAfterTheTimeoutFromItsStart) {
    FakeClock clock;
    RetrySchedule retries(5000ms);
    EXPECT_TRUE(retries.openExpired(clock.now)) << "nothing is being opened";
    retries.opening(clock.now);
    clock.advance(4990ms);
    EXPECT_FALSE(retries.openExpired(clock.now));
    retries.opening(clock.now);
    clock.advance(4990ms);
    EXPECT_FALSE(retries.openExpired(clock.now));
    clock.advance(10ms);
    EXPECT_TRUE(retries.openExpired(clock.now));
}

}  // namespace
