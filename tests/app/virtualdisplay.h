#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <fstream>
#include <string>

namespace tarvo::testing {

// A private X server (Xvfb) and session bus for one test, ended with the object, and xdotool
// to find and drive windows on it as a person would with the keyboard.
//
// The session bus stands in for the desktop's. Without one, the toolkit's accessibility
// bridge has D-Bus autolaunch a bus when the first widget is built: libdbus forks the
// threaded program and works in the child before it executes the launcher, and in the
// sanitizer build that child can deadlock on an allocator lock another thread held at the
// fork, which leaves the program waiting for ever. The private bus offers no services, so
// nothing is started on it.
class VirtualDisplay {
public:
    VirtualDisplay() {
        number_ = startAndReadLine(
            server_, "Xvfb",
            {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!number_.isEmpty()) startSessionBus();
    }
    ~VirtualDisplay() {
        for (QProcess* p : {&bus_, &server_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // False when Xvfb or the session bus (dbus-daemon) is missing or did not start.
    bool running() const { return !number_.isEmpty() && !busAddress_.isEmpty(); }

    // `env` with this display and session bus, on Qt's X11 platform.
    QProcessEnvironment environment(QProcessEnvironment env) const {
        env.insert("DISPLAY", ":" + number_);
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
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
    // A session bus listening in a folder of its own, with no service files and a policy
    // that lets every peer in.
    void startSessionBus() {
        if (!busFolder_.isValid()) return;
        const QString config = busFolder_.filePath("session.conf");
        std::ofstream(config.toStdString())
            << "<busconfig><type>session</type><listen>unix:dir=" << busFolder_.path().toStdString()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        busAddress_ = startAndReadLine(
            bus_, "dbus-daemon",
            {"--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
    }

    // Starts `program` in `process`; the first line it prints, trimmed (empty when it did
    // not start within 10 s or print within 20 s).
    static QString startAndReadLine(QProcess& process, const QString& program,
                                    const QStringList& args) {
        process.start(program, args);
        if (!process.waitForStarted(10000) || !process.waitForReadyRead(20000)) return {};
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    QProcess server_;
    QString number_;
    QTemporaryDir busFolder_;
    QProcess bus_;
    QString busAddress_;
};

}  // namespace tarvo::testing
