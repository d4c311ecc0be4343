#pragma once

// Runs the real tarvo-cli in a private environment: its own configuration and cache folders
// (no stored settings, its own spool folder), a working folder, and the sound server the
// test names. The WAVE files it writes are read with platform/wave_reader.h.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "platform/wave_reader.h"

namespace tarvo::testing {

inline QCoreApplication& cliApp() {
    static int argc = 1;
    static char name[] = "cli_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)instance;
    return *QCoreApplication::instance();
}

struct CliResult {
    int exitCode = -1;  // -1: did not start, crashed or timed out
    std::string out;
    std::string err;
};

// A scratch home for one run of the program.
class CliSandbox {
public:
    CliSandbox() {
        cliApp();
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_CONFIG_HOME", config());
        env_.insert("XDG_CACHE_HOME", cache());
        env_.insert("HOME", root_.path() + "/home");
        QDir(root_.path()).mkpath("home");
        QDir(root_.path()).mkpath("work");
        env_.remove("DISPLAY");
        env_.remove("WAYLAND_DISPLAY");
    }

    QString config() const { return root_.path() + "/config"; }
    QString cache() const { return root_.path() + "/cache"; }
    QString work() const { return root_.path() + "/work"; }
    std::string workFile(const std::string& name) const {
        return work().toStdString() + "/" + name;
    }
    QProcessEnvironment& env() { return env_; }

    // Starts the program in the working folder; standard input is closed.
    void start(QProcess& process, const QStringList& args) const {
        process.setProcessEnvironment(env_);
        process.setWorkingDirectory(work());
        process.start(TARVO_CLI, args);
        process.closeWriteChannel();
    }

    CliResult run(const QStringList& args, int timeoutMs = 60000) const {
        QProcess process;
        start(process, args);
        CliResult result;
        if (!process.waitForStarted(30000)) return result;
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished(5000);
        } else if (process.exitStatus() == QProcess::NormalExit) {
            result.exitCode = process.exitCode();
        }
        result.out = process.readAllStandardOutput().toStdString();
        result.err = process.readAllStandardError().toStdString();
        return result;
    }

private:
    QTemporaryDir root_;
    QProcessEnvironment env_;
};

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// Share of the signal's power at `frequencyHz`: near 1 for a pure tone of that frequency, near 0
// for anything else. Measured by Goertzel over 50 ms blocks and summed, so the tone counts
// whole across a phase step (a test tone player that underran for a moment) as long as each
// block holds it.
inline double toneShare(const std::vector<double>& samples, double rateHz, double frequencyHz) {
    const double w = 2 * std::numbers::pi * frequencyHz / rateHz;
    const double coeff = 2 * std::cos(w);
    const auto block = std::max<std::size_t>(1, static_cast<std::size_t>(rateHz / 20));
    double tonePower = 0, energy = 0;
    for (std::size_t at = 0; at < samples.size(); at += block) {
        const std::size_t end = std::min(samples.size(), at + block);
        double s1 = 0, s2 = 0;
        for (std::size_t i = at; i < end; ++i) {
            const double s0 = samples[i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
            energy += samples[i] * samples[i];
        }
        tonePower += 2 * (s1 * s1 + s2 * s2 - coeff * s1 * s2) / static_cast<double>(end - at);
    }
    return energy > 0 ? tonePower / energy : 0;
}

}  // namespace tarvo::testing
