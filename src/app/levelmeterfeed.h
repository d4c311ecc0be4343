#pragma once

#include <QObject>
#include <QTimer>

namespace tarvo {

class CaptureEngine;
class LevelMeter;

// Feeds a level meter from the capture engine: while the device's input is open
// (recording, paused or armed) and the meter can be seen (its window not minimised) it
// reads the level every kIntervalMs on its own timer; otherwise the timer is stopped (an
// unseen meter costs nothing) and, once the input is closed, the meter shows an empty
// scale. follow() finds out which; the window calls it after its commands and on every tick
// of its 200 ms timer.
class LevelMeterFeed : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 50;  // 20 readings a second

    LevelMeterFeed(CaptureEngine& wave, LevelMeter& meter, QObject* parent = nullptr);

    void follow();
    // One reading into the meter.
    void read();
    QTimer& timer() { return timer_; }

private:
    CaptureEngine& wave_;
    LevelMeter& meter_;
    QTimer timer_;
};

}  // namespace tarvo
