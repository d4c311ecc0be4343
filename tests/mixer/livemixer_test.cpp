#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "fakes/fake_dialogs.h"
#include "fakes/fake_settingsstore.h"
#include "mixer/recordingsourcepanel.h"
#include "mixer/sourcechoice.h"
#include "platform/audio_analysis.h"
#include "platform/pulse/pulsemixer.h"
#include "platform/pulse/selectedsource.h"
#include "robust/private_server.h"
#include "visualiser/qtapp.h"

using namespace tarvo;
using namespace tarvo::platform;
using namespace tarvo::testing;
using Clock = std::chrono::steady_clock;

namespace {

// PULSE_SERVER set for the test's lifetime.
class ServerAddress {
public:
    explicit ServerAddress(const QString& address) {
        if (const char* old = std::getenv("PULSE_SERVER")) saved_ = old;
        ::setenv("PULSE_SERVER", address.toUtf8().constData(), 1);
    }
    ~ServerAddress() { ::setenv("PULSE_SERVER", saved_.c_str(), 1); }

private:
    std::string saved_;
};

// Runs the event loop for `ms` while `work` runs every `stepMs` on it; the longest the loop
// went without serving its 10 ms timer, in milliseconds.
qint64 longestStall(int ms, int stepMs, const std::function<void()>& work) {
    QEventLoop loop;
    QElapsedTimer since;
    qint64 longest = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { longest = std::max(longest, since.restart()); });
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, work);
    since.start();
    ticks.start(10);
    steps.start(stepMs);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return std::max(longest, since.elapsed());
}

// Waits, serving the event loop, until `done` holds (at most 10 s).
bool eventually(const std::function<bool()>& done) {
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (!done() && Clock::now() < giveUp) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

struct Window {
    explicit Window(platform::SettingsStore* store = nullptr)
        : panel(backend, dialogs, nullptr, store) {}

    QAction* line(const std::string& name) {
        auto* menu = panel.findChild<QMenu*>("munRec");
        emit menu->aboutToShow();
        for (QAction* action : menu->actions())
            if (action->toolTip().toStdString() == name) return action;
        return nullptr;
    }

    pulse::SelectedSource selected;
    pulse::PulseMixer backend{selected, "tarvo-livemixer-test"};
    fakes::FakeDialogs dialogs;
    RecordingSourcePanel panel;
};

// A source added while the window runs shows in the source menu, can be chosen there (and
// is kept as the choice), and one that went away is told when chosen.
TEST(LiveMixer, SourceAddedAfterStartIsOffered) {
    fakes::FakeSettingsStore store;
    Window window(&store);
    ASSERT_TRUE(window.backend.waitForServer(std::chrono::seconds(10)));
    window.panel.load();
    ASSERT_FALSE(window.line("tarvo_late.monitor"));
    const std::string module = pactl({"load-module", "module-null-sink", "sink_name=tarvo_late"});
    ASSERT_TRUE(eventually([&] { return window.line("tarvo_late.monitor") != nullptr; }));
    window.line("tarvo_late.monitor")->trigger();
    EXPECT_EQ(window.selected.name(), "tarvo_late.monitor");
    EXPECT_EQ(LoadChosenSource(store), "tarvo_late.monitor");
    EXPECT_EQ(RecordingSourceNote(window.backend).find("Recording source: "), 0u);
    EXPECT_NE(RecordingSourceNote(window.backend).find("(chosen in the options)"),
              std::string::npos);

    QAction* stale = window.line("tarvo_late.monitor");
    pactl({"unload-module", module});
    ASSERT_TRUE(eventually([&] {
        return RecordingSourceNote(window.backend).find("is not there") != std::string::npos;
    }));
    stale->trigger();
    ASSERT_EQ(window.dialogs.messageBoxes.size(), 1u);
    EXPECT_NE(window.dialogs.messageBoxes[0].text.find("no longer has it"), std::string::npos);
    EXPECT_FALSE(window.line("tarvo_late.monitor"));
}

// Dragging the level bar while the sound server takes connections but answers nothing
// (its process held) leaves the window serving its events; so does a server that never
// answered at all, from the start. Ending the mixer does not wait for the server either.
TEST(LiveMixer, SilentServerNeverHoldsTheWindow) {
    PrivateServer server;
    ASSERT_TRUE(server.start());
    {
        ServerAddress address(server.address());
        Window window;
        ASSERT_TRUE(window.backend.waitForServer(std::chrono::seconds(10)));
        window.panel.load();
        auto* bar = window.panel.findChild<QScrollBar*>("HSRecVolume");
        ASSERT_TRUE(server.pause());
        const qint64 stall =
            longestStall(3000, 15, [bar] { bar->setValue((bar->value() + 1) % 101); });
        std::printf("longest stall while dragging over a held server: %lld ms\n",
                    static_cast<long long>(stall));
        EXPECT_LT(stall, 250);
        server.resume();
    }
    server.stop();

    SilentSocket silent(server.address());
    ASSERT_TRUE(silent.listening());
    ServerAddress address(server.address());
    QElapsedTimer clock;
    clock.start();
    qint64 ended = 0;
    {
        Window window;
        const qint64 stall = longestStall(2000, 15, [&window] {
            window.panel.load();
            auto* bar = window.panel.findChild<QScrollBar*>("HSRecVolume");
            bar->setValue((bar->value() + 1) % 101);
        });
        std::printf("longest stall over a server that never answers: %lld ms\n",
                    static_cast<long long>(stall));
        EXPECT_LT(stall, 250);
        EXPECT_EQ(window.backend.recordingSources(), std::nullopt);
        ended = clock.elapsed();
    }
    EXPECT_LT(clock.elapsed() - ended, 1000);
}

}  // namespace
