#pragma once

// Runs the real tarvo-cli in a private environment: its own configuration and cache folders
// (no stored settings, its own spool folder), a working folder, and the sound server the
// test names. Also reads the WAVE files it writes.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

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

struct WaveFile {
    int formatTag = 0, channels = 0, bitsPerSample = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t riffSize = 0, dataSize = 0;  // as the header states them
    std::size_t fileSize = 0;
    std::vector<std::uint8_t> data;

    double seconds() const {
        const double frameBytes = channels * bitsPerSample / 8.0;
        return frameBytes > 0 ? data.size() / frameBytes / sampleRate : 0;
    }
    // Channel 0 as values from -1 to 1.
    std::vector<double> firstChannel() const {
        std::vector<double> samples;
        const std::size_t frame = static_cast<std::size_t>(channels * bitsPerSample / 8);
        for (std::size_t at = 0; frame > 0 && at + frame <= data.size(); at += frame) {
            if (bitsPerSample == 8) {
                samples.push_back((data[at] - 128) / 128.0);
            } else {
                const auto v = static_cast<std::int16_t>(data[at] | (data[at + 1] << 8));
                samples.push_back(v / 32768.0);
            }
        }
        return samples;
    }
};

inline std::uint32_t littleEndian(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// The header fields and samples of a RIFF WAVE file; nothing when it is not one.
inline std::optional<WaveFile> readWaveFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return std::nullopt;
    WaveFile wave;
    wave.fileSize = b.size();
    wave.riffSize = littleEndian(b, 4, 4);
    bool haveFormat = false, haveData = false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size = littleEndian(b, at + 4, 4);
        const std::size_t body = at + 8;
        if (!std::memcmp(b.data() + at, "fmt ", 4) && size >= 16 && body + 16 <= b.size()) {
            wave.formatTag = static_cast<int>(littleEndian(b, body, 2));
            wave.channels = static_cast<int>(littleEndian(b, body + 2, 2));
            wave.sampleRate = littleEndian(b, body + 4, 4);
            wave.bitsPerSample = static_cast<int>(littleEndian(b, body + 14, 2));
            haveFormat = true;
        } else if (!std::memcmp(b.data() + at, "data", 4)) {
            wave.dataSize = size;
            const std::size_t end = std::min<std::size_t>(b.size(), body + size);
            wave.data.assign(b.begin() + static_cast<std::ptrdiff_t>(body),
                             b.begin() + static_cast<std::ptrdiff_t>(end));
            haveData = true;
        }
        at = body + size + (size & 1);
    }
    if (!haveFormat || !haveData) return std::nullopt;
    return wave;
}

// Share of the signal's power at `frequencyHz` (Goertzel over the whole signal): near 1 for a
// pure tone of that frequency, near 0 for anything else.
inline double toneShare(const std::vector<double>& samples, double rateHz, double frequencyHz) {
    if (samples.empty()) return 0;
    const double w = 2 * std::numbers::pi * frequencyHz / rateHz;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0, energy = 0;
    for (double x : samples) {
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += x * x;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return energy > 0 ? 2 * power / (static_cast<double>(samples.size()) * energy) : 0;
}

}  // namespace tarvo::testing
