#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tarvo {

// Turns SIGTERM and SIGHUP (the desktop session ending, a service manager stopping the
// program) into a call of `onEnd` on the user-interface thread, from the event loop that
// runs then (a modal dialog's included). The handler only writes one byte to a pipe read by
// a socket notifier. A signal that arrives before the event loop runs waits in the pipe;
// one that arrives before setOnEnd is ignored when the loop reads it.
// One instance per process; the previous dispositions come back when it is destroyed.
class EndSignals : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    void setOnEnd(std::function<void()> onEnd) { onEnd_ = std::move(onEnd); }

private:
    void readSignal();

    std::function<void()> onEnd_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tarvo
