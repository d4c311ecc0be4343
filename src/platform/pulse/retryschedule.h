#pragma once

#include <chrono>

namespace tarvo::platform::pulse {

// When a capture that lost its stream tries again, and how long a new stream may take to
// get ready. After a breakdown the first try is due at once; each failed try puts the next
// one kFirstDelay later, the wait doubling after every failure up to kLastDelay. Input that
// flows again starts the waits over. Plain logic on the times it is given (a monotonic
// clock's), so that it can be driven by any clock.
class RetrySchedule {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    static constexpr Duration kFirstDelay{250};
    static constexpr Duration kLastDelay{2000};

    // `openTimeout`: how long a stream being opened may take to get ready.
    explicit RetrySchedule(Duration openTimeout) : openTimeout_(openTimeout) {}

    // The stream broke down at `now`: a try is due at once.
    void lost(Clock::time_point now) { nextTry_ = now; }
    // A try failed at `now`: the next one after the current wait, which then doubles.
    void failed(Clock::time_point now);
    // Input flows again: the next breakdown's waits start from kFirstDelay.
    void recovered() { delay_ = kFirstDelay; }
    // Whether the next try is due at `now`.
    bool due(Clock::time_point now) const { return now >= nextTry_; }
    Clock::time_point nextTry() const { return nextTry_; }

    // A stream (or the question before it) begins at `now`; it has openTimeout to get ready.
    void opening(Clock::time_point now) { openDeadline_ = now + openTimeout_; }
    // Whether the stream being opened took longer than it may.
    bool openExpired(Clock::time_point now) const { return now >= openDeadline_; }

private:
    const Duration openTimeout_;
    Duration delay_ = kFirstDelay;
    Clock::time_point nextTry_{};
    Clock::time_point openDeadline_{};
};

}  // namespace tarvo::platform::pulse
