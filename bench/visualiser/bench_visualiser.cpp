// Runs the visualiser control switched on over the default PulseAudio source for a while
// and prints the process's CPU time per second of running display.
//
//   bench_visualiser [--seconds N] [--style S] [--screenshot FILE.png]

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dialogs.h"
#include "platform/pulse/pulsewavein.h"
#include "visualiser/visualiserwidget.h"

namespace {

// Message boxes go to standard error; the benchmark has no user to answer them.
class ConsoleDialogs : public tarvo::platform::Dialogs {
public:
    int messageBox(const std::string& text, int, const std::string& title) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        ++shown;
        return tarvo::platform::IDOK;
    }
    std::optional<std::string> openFile(const tarvo::platform::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFile(const tarvo::platform::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    std::vector<std::string> installedFonts() override { return {}; }
    int shown = 0;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    int style = 3;
    std::string screenshot;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--style"))
            style = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--screenshot"))
            screenshot = argv[i + 1];
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    tarvo::platform::PulseWaveIn waveIn;
    ConsoleDialogs dialogs;
    tarvo::VisualiserWidget widget(waveIn, dialogs);
    widget.show();
    widget.setStyle(style);
    widget.Init();
    if (dialogs.shown) return 1;

    // Measured from the first drawn pass on: a new stream's first samples can take the
    // server a second or more, which is not the display's cost.
    long long drawn = 0, empty = 0;
    QElapsedTimer wall;
    double cpu0 = 0;
    QObject::connect(&widget, &tarvo::VisualiserWidget::passFinished, [&](bool wasDrawn) {
        if (!wall.isValid()) {
            if (!wasDrawn) return;
            cpu0 = cpuSeconds();
            wall.start();
            QTimer::singleShot(static_cast<int>(seconds * 1000), &app, [&] {
                const double cpu = cpuSeconds() - cpu0;
                const double elapsed = wall.nsecsElapsed() / 1e9;
                if (!screenshot.empty()) widget.grab().save(QString::fromStdString(screenshot));
                std::printf(
                    "visualiser style %d, %dx%d px: CPU %.3f s in %.2f s of running display = "
                    "%.2f %% of one core; %lld passes drawn (%.1f per second), %lld empty\n",
                    style, widget.width(), widget.height(), cpu, elapsed, 100 * cpu / elapsed,
                    drawn, drawn / elapsed, empty);
                widget.setVis(false);
                widget.Finished();
                app.quit();
            });
            return;
        }
        ++(wasDrawn ? drawn : empty);
    });
    widget.setVis(true);
    return app.exec();
}
