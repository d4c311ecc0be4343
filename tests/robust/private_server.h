#pragma once

// A PulseAudio server of the test's own (scripts/audio-server in a scratch folder), which
// the test may kill and start again without disturbing the shared test server.

#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <fstream>
#include <string>

namespace tarvo::testing {

class PrivateServer {
public:
    ~PrivateServer() { stop(); }

    // Starts the server (or again after a kill); true once its tone source delivers.
    bool start() { return script("start") == 0; }
    void stop() { script("stop"); }
    // Ends the server at once, as a crash would: no goodbye to its clients.
    bool kill() {
        std::ifstream pidFile(dir_.path().toStdString() + "/pulse/pid");
        long pid = 0;
        if (!(pidFile >> pid) || pid <= 0) return false;
        return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
    }
    // Runs pactl with `args` on this server; its exit status, and its output in `*output`.
    int pactl(const QStringList& args, QString* output = nullptr) const {
        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", address());
        process.setProcessEnvironment(env);
        process.start("pactl", args);
        if (!process.waitForFinished(10000)) return -1;
        if (output) *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // The value of PULSE_SERVER that reaches it.
    QString address() const { return "unix:" + dir_.path() + "/pulse/native"; }

private:
    int script(const char* command) {
        return QProcess::execute("bash", {QString(TARVO_SOURCE_DIR) + "/scripts/audio-server",
                                          command, "--dir", dir_.path()});
    }

    QTemporaryDir dir_;
};

}  // namespace tarvo::testing
