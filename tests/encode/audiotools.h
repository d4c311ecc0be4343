/*
 * Builds audio fixtures with sox and espeak-ng, runs external programs through run, and examines
 * outputs with ffprobe and ffmpeg. decode returns 16-bit samples, which align matches against a
 * source by FFT cross-correlation using fft. app must be called before run is used.
 */
#pragma once

// Helpers of the encoding tests: fixtures made with sox and espeak-ng, outputs examined with
// ffprobe and ffmpeg, every program run with an argument list.

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tarvo::testing {

// The static pointer makes construction happen once, and only when no application exists yet;
// later calls return the existing instance. argc and argv are static because QCoreApplication
// keeps referring to them.
inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "encode_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)instance;
    return *QCoreApplication::instance();
}

// exitCode stays -1 when the program did not start or did not exit normally.
struct RunResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starting may take up to 30 s and running up to 300 s; any output is read only once the process
// has finished or the wait has ended.
inline RunResult run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    RunResult r;
    if (!p.waitForStarted(30000)) return r;
    // Closing stdin lets a program that reads its input see the end at once.
    p.closeWriteChannel();
    p.waitForFinished(300000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A WAVE file of `seconds` of a 440 Hz tone at half scale (the right channel of a stereo
// file at 550 Hz, so that the channels differ).
inline bool makeTone(const std::string& path, int rate, int channels, int bits, double seconds) {
    QStringList args{"-n",
                     "-r",
                     QString::number(rate),
                     "-c",
                     QString::number(channels),
                     "-b",
                     QString::number(bits)};
    // 8-bit samples are requested as unsigned, as 8-bit WAVE stores them.
    if (bits == 8)
        args << "-e"
             << "unsigned-integer";
    args << QString::fromStdString(path) << "synth" << QString::number(seconds) << "sine"
         << "440";
    // The second sine goes to the second channel, so the stereo channels differ.
    if (channels == 2)
        args << "sine"
             << "550";
    args << "vol"
         << "0.5";
    return run("sox", args).exitCode == 0;
}

// A spoken sentence by espeak-ng, converted to the given format.
inline bool makeSpeech(const std::string& path, int rate, int channels, int bits,
                       const std::string& scratch) {
    // The spoken sentence goes to the scratch file first, which is overwritten on each call.
    if (run("espeak-ng",
            {"-w", QString::fromStdString(scratch), "Tarvo records the input and encodes it."})
            .exitCode != 0) {
        return false;
    }
    // sox resamples and remixes the scratch file into the requested rate, channels and bits.
    QStringList args{QString::fromStdString(scratch), "-r", QString::number(rate), "-c",
                     QString::number(channels),       "-b", QString::number(bits)};
    if (bits == 8)
        args << "-e"
             << "unsigned-integer";
    args << QString::fromStdString(path);
    return run("sox", args).exitCode == 0;
}

struct StreamInfo {
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
};

// ffprobe prints key=value lines for the first audio stream only; missing keys leave an empty
// codec and zero rate or channels.
inline StreamInfo probe(const std::string& path) {
    const RunResult r =
        run("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                        "stream=codec_name,sample_rate,channels", "-of",
                        "default=noprint_wrappers=1", QString::fromStdString(path)});
    StreamInfo info;
    for (const QByteArray& line : r.out.split('\n')) {
        const int eq = line.indexOf('=');
        // Lines without '=' are skipped, including the empty line after the last newline.
        if (eq < 0) continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1).trimmed();
        if (key == "codec_name") info.codec = value.toStdString();
        if (key == "sample_rate") info.sampleRate = value.toInt();
        if (key == "channels") info.channels = value.toInt();
    }
    return info;
}

// The file decoded by ffmpeg to 16-bit PCM; rate and channels 0 keep the file's own.
inline std::vector<std::int16_t> decode(const std::string& path, int rate = 0, int channels = 0) {
    QStringList args{"-v", "error", "-i", QString::fromStdString(path)};
    if (channels > 0) args << "-ac" << QString::number(channels);
    if (rate > 0) args << "-ar" << QString::number(rate);
    args << "-f"
         << "s16le"
         << "-";
    const RunResult r = run("ffmpeg", args);
    // An odd trailing byte is dropped; a failed run gives an empty vector.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(r.out.size()) / 2);
    std::memcpy(samples.data(), r.out.constData(), samples.size() * 2);
    return samples;
}

// In-place radix-2 FFT; a.size() must be a power of two. The inverse is not scaled by 1/n, which
// does not matter to align because it only looks for the peak.
inline void fft(std::vector<std::complex<double>>& a, bool inverse) {
    const std::size_t n = a.size();
    // Bit-reversal permutation, so the butterflies can then work in place.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * M_PI / static_cast<double>(len) * (inverse ? 1 : -1);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

struct Alignment {
    double correlation = 0.0;  // normalised, over the overlap of the two signals
    int lag = 0;               // b[i + lag] lines up with a[i]
};

// b aligned with a: the lag within +-maxLag samples with the largest cross-correlation
// (found by FFT), and the normalised correlation at that lag.
inline Alignment align(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b,
                       int maxLag) {
    if (a.empty() || b.empty()) return {};
    // n is the smallest power of two not below the summed lengths, so the circular correlation
    // never wraps one signal onto another lag; for example, sizes 1000 and 1200 give n = 4096.
    std::size_t n = 1;
    while (n < a.size() + b.size()) n <<= 1;
    std::vector<std::complex<double>> fa(n), fb(n);
    for (std::size_t i = 0; i < a.size(); ++i) fa[i] = a[i];
    for (std::size_t i = 0; i < b.size(); ++i) fb[i] = b[i];
    fft(fa, false);
    fft(fb, false);
    // Conjugate of A times B turns the inverse transform into the cross-correlation.
    for (std::size_t i = 0; i < n; ++i) fa[i] = std::conj(fa[i]) * fb[i];
    fft(fa, true);
    // fa[lag] = sum a[i] * b[i + lag]
    int bestLag = 0;
    double best = -1e300;
    // Negative lags wrap to the end of the array; lag -3 with n = 4096 reads index 4093.
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        const double v =
            fa[static_cast<std::size_t>((lag + static_cast<long>(n)) % static_cast<long>(n))]
                .real();
        if (v > best) {
            best = v;
            bestLag = lag;
        }
    }
    // The unscaled FFT peak is not normalised, so the correlation is recomputed directly over the
    // samples that overlap at the best lag.
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const long j = static_cast<long>(i) + bestLag;
        if (j < 0 || j >= static_cast<long>(b.size())) continue;
        sab += double(a[i]) * b[j];
        saa += double(a[i]) * a[i];
        sbb += double(b[j]) * b[j];
    }
    // The result is 0 when either side is silent over the overlap.
    return {saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0, bestLag};
}

}  // namespace tarvo::testing
