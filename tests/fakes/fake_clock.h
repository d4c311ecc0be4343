#pragma once

#include <QDateTime>

#include "platform/clock.h"

namespace tarvo::fakes {

// A clock that stands still until the test moves it.
class FakeClock : public platform::Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2007, 5, 1), QTime(15, 0, 0)))
        : now_(std::move(start)) {}
    QDateTime now() const override { return now_; }
    void set(const QDateTime& t) { now_ = t; }
    void advanceMs(qint64 ms) { now_ = now_.addMSecs(ms); }

private:
    QDateTime now_;
};

}  // namespace tarvo::fakes
