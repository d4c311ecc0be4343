// The level bar of the options over a sound server with many sources: how long each step
// holds the UI thread, the longest the event loop went without serving a 10 ms timer while
// the bar is dragged, and how soon the server has the bar's last value. Then the same drag
// with the server's process held (it takes connections and answers nothing).
//   bench_mixer [--hold PID]   PID: the server's process, held for the second drag
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "mixer/recordingsourcepanel.h"
#include "platform/dialogs.h"
#include "platform/pulse/pulsemixer.h"
#include "platform/pulse/selectedsource.h"

namespace {

// Dialogs that no one answers: the bench shows nothing.
class SilentDialogs : public tarvo::platform::Dialogs {
public:
    int messageBox(const std::string&, int, const std::string&) override { return 0; }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    std::optional<std::string> openFile(const tarvo::platform::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFile(const tarvo::platform::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::vector<std::string> installedFonts() override { return {}; }
};

struct Drag {
    double stepMs = 0;      // UI thread time per step, on average
    qint64 longestMs = 0;   // longest gap between two 10 ms timer events
    int steps = 0;
};

// Drags the bar one step every 15 ms for `ms` milliseconds.
Drag drag(QScrollBar* bar, int ms) {
    Drag result;
    QEventLoop loop;
    QElapsedTimer since;
    QElapsedTimer stepTime;
    qint64 stepNs = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { result.longestMs = std::max(result.longestMs, since.restart()); });
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, [&] {
        stepTime.start();
        bar->setValue(bar->value() == 100 ? 1 : bar->value() + 1);
        stepNs += stepTime.nsecsElapsed();
        ++result.steps;
    });
    since.start();
    ticks.start(10);
    steps.start(15);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    result.longestMs = std::max(result.longestMs, since.elapsed());
    result.stepMs = result.steps ? stepNs / 1e6 / result.steps : 0;
    return result;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    long hold = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--hold") hold = std::atol(argv[i + 1]);

    tarvo::platform::pulse::SelectedSource selected;
    tarvo::platform::pulse::PulseMixer mixer(selected, "tarvo-bench-mixer");
    if (!mixer.waitForServer(std::chrono::seconds(10))) {
        std::fprintf(stderr, "bench_mixer: the sound server cannot be reached\n");
        return 1;
    }
    SilentDialogs dialogs;
    tarvo::RecordingSourcePanel panel(mixer, dialogs);
    panel.load();
    auto* bar = panel.findChild<QScrollBar*>("HSRecVolume");
    const std::size_t sources = mixer.recordingSources() ? mixer.recordingSources()->size() : 0;

    const Drag live = drag(bar, 3000);
    QElapsedTimer settled;
    settled.start();
    const bool all = mixer.flush(std::chrono::seconds(60));
    std::printf(
        "level bar over %zu recording lines: %.3f ms of UI thread per step (%d steps), longest "
        "event-loop stall %lld ms; the server had the last value %.2f s after the drag%s\n",
        sources, live.stepMs, live.steps, static_cast<long long>(live.longestMs),
        settled.elapsed() / 1000.0, all ? "" : " (not every volume was taken)");

    if (hold > 0) {
        ::kill(static_cast<pid_t>(hold), SIGSTOP);
        const Drag held = drag(bar, 3000);
        ::kill(static_cast<pid_t>(hold), SIGCONT);
        std::printf(
            "level bar over a server that answers nothing: %.3f ms of UI thread per step, "
            "longest event-loop stall %lld ms\n",
            held.stepMs, static_cast<long long>(held.longestMs));
    }
    return 0;
}
