#pragma once

// A PulseAudio server of the test's own (scripts/audio-server in a scratch folder), which
// the test may kill and start again without disturbing the shared test server.

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <fstream>
#include <string>

namespace tarvo::testing {

class PrivateServer {
public:
    // `pipewire`: PipeWire's server whatever TARVO_AUDIO_SERVER says (else it decides).
    explicit PrivateServer(bool pipewire = false) : pipewire_(pipewire) {}
    ~PrivateServer() {
        resume();
        stop();
    }

    // Starts the server (or again after a kill); true once its tone source delivers.
    bool start() {
        return script(pipewire_ ? QStringList{"start", "--pipewire"} : QStringList{"start"}) == 0;
    }
    // PipeWire as a desktop whose session manager is stuck: clients connect, streams never
    // get linked; true once it answers.
    bool startWithoutSessionManager() {
        return script({"start", "--pipewire", "--without-session-manager"}) == 0;
    }
    // PipeWire with its session manager but none of the script's sinks and sources, as
    // after a restart before the devices are back; true once it answers.
    bool startWithoutDevices() { return script({"start", "--pipewire", "--without-devices"}) == 0; }
    void stop() { script({"stop"}); }
    // Ends the server at once, as a crash would: no goodbye to its clients.
    bool kill() { return signal(SIGKILL); }
    // Holds the server's process: it still accepts connections but answers nothing. resume()
    // lets it go on.
    bool pause() { return paused_ = signal(SIGSTOP); }
    void resume() {
        if (paused_) signal(SIGCONT);
        paused_ = false;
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
    int script(const QStringList& arguments) {
        return QProcess::execute(
            "bash", QStringList{QString(TARVO_SOURCE_DIR) + "/scripts/audio-server"} + arguments +
                        QStringList{"--dir", dir_.path()});
    }
    // Signals the process that answers the clients.
    bool signal(int number) {
        const long process = pid();
        return process > 0 && ::kill(static_cast<pid_t>(process), number) == 0;
    }

public:
    // The process that answers the clients: PulseAudio, or PipeWire's PulseAudio server; 0
    // when it is not known.
    long pid() const {
        const std::string dir = dir_.path().toStdString();
        std::ifstream pidFile(std::ifstream(dir + "/kind").good() ? dir + "/pipewire-pulse.pid"
                                                                  : dir + "/pulse/pid");
        long pid = 0;
        return pidFile >> pid && pid > 0 ? pid : 0;
    }

private:
    QTemporaryDir dir_;
    const bool pipewire_;
    bool paused_ = false;
};

// A socket that takes connections and never answers, as a hung server's does, at the place
// a PULSE_SERVER value ("unix:PATH") names; gone with the object.
class SilentSocket {
public:
    explicit SilentSocket(const QString& address) : path_(address.mid(5).toStdString()) {
        ::unlink(path_.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        path_.copy(name.sun_path, sizeof name.sun_path - 1);
        listening_ = fd_ >= 0 &&
                     ::bind(fd_, reinterpret_cast<sockaddr*>(&name), sizeof name) == 0 &&
                     ::listen(fd_, 128) == 0;
    }
    ~SilentSocket() {
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.c_str());
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    bool listening() const { return listening_; }

private:
    std::string path_;
    int fd_ = -1;
    bool listening_ = false;
};

}  // namespace tarvo::testing
