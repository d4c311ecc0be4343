#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <string>

namespace tarvo::testing {

// A private X server (Xvfb) for one test, ended with the object, and xdotool to find and
// drive windows on it as a person would with the keyboard.
class VirtualDisplay {
public:
    VirtualDisplay() {
        server_.start("Xvfb",
                      {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!server_.waitForStarted(10000) || !server_.waitForReadyRead(20000)) return;
        number_ = QString::fromUtf8(server_.readLine()).trimmed();
    }
    ~VirtualDisplay() {
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // False when Xvfb is missing or did not start.
    bool running() const { return !number_.isEmpty(); }

    // `env` with this display, on Qt's X11 platform.
    QProcessEnvironment environment(QProcessEnvironment env) const {
        env.insert("DISPLAY", ":" + number_);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("WAYLAND_DISPLAY");
        return env;
    }

    // Runs xdotool with `args`; its standard output (empty when it failed or took 20 s).
    std::string xdotool(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
        p.start("xdotool", args);
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return p.readAllStandardOutput().toStdString();
    }

    // The first visible window whose title matches `titlePattern` (waiting up to 20 s for
    // it); empty when none showed.
    QString waitForWindow(const QString& titlePattern) const {
        const std::string found =
            xdotool({"search", "--sync", "--onlyvisible", "--name", titlePattern});
        return QString::fromStdString(found.substr(0, found.find('\n')));
    }

    // Focuses `window` and types `keys` (xdotool key names, such as "alt+p" or "F4").
    void press(const QString& window, const QStringList& keys) const {
        xdotool({"windowfocus", "--sync", window});
        xdotool(QStringList{"key", "--clearmodifiers"} + keys);
    }

private:
    QProcess server_;
    QString number_;
};

}  // namespace tarvo::testing
