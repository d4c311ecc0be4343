// Inputs that are not a plain 16-bit WAVE file: deep and floating-point samples, big-endian and
// cut-off WAVE files, named pipes, inputs too short for an encoder, more channels than two,
// unusual rates; and Ctrl+C while an encoder program runs.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <fstream>
#include <functional>

#include "cli/clirun.h"
#include "encode/audiotools.h"

namespace tarvo::testing {
namespace {

void put(std::string& out, std::uint32_t value, int bytes, bool bigEndian = false) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// A WAVE file of `frames` frames of `channels` channels: format tag 1 (integer PCM) or 3
// (IEEE float), `bits` per sample, the samples as given (already in the file's byte order).
// `statedFrames` is what the header claims (cut-off files claim more than they hold).
std::string waveBytes(int tag, int rate, int channels, int bits, const std::string& samples,
                      std::uint32_t statedDataBytes) {
    std::string h = "RIFF";
    put(h, statedDataBytes + 36, 4);
    h += "WAVEfmt ";
    put(h, 16, 4);
    put(h, static_cast<std::uint32_t>(tag), 2);
    put(h, static_cast<std::uint32_t>(channels), 2);
    put(h, static_cast<std::uint32_t>(rate), 4);
    put(h, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
    put(h, static_cast<std::uint32_t>(channels * bits / 8), 2);
    put(h, static_cast<std::uint32_t>(bits), 2);
    h += "data";
    put(h, statedDataBytes, 4);
    return h + samples;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 32-bit float samples of a 441 Hz tone at 0.6 of full scale; `exact24` rounds each to a
// multiple of 2^-23, which 24-bit integers hold exactly.
std::string floatTone(int frames, int channels, bool exact24) {
    std::string bytes;
    for (int i = 0; i < frames; ++i) {
        for (int ch = 0; ch < channels; ++ch) {
            double v = 0.6 * std::sin(2 * M_PI * 441.0 * (ch + 1) * i / 48000.0);
            if (exact24) v = std::round(v * 8388608.0) / 8388608.0;
            const float f = static_cast<float>(v);
            std::uint32_t raw;
            std::memcpy(&raw, &f, 4);
            put(bytes, raw, 4);
        }
    }
    return bytes;
}

// The samples of a file as ffmpeg decodes them to signed 32-bit integers.
QByteArray decodedS32(const std::string& path) {
    return run("ffmpeg", {"-v", "error", "-i", QString::fromStdString(path), "-f", "s32le", "-"})
        .out;
}

// ffprobe's sample format and bits per raw sample of the first audio stream: "s32,24".
std::string sampleDepth(const std::string& path) {
    const RunResult r = run("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                        "stream=sample_fmt,bits_per_raw_sample", "-of", "csv=p=0",
                                        QString::fromStdString(path)});
    return r.out.trimmed().toStdString();
}

// The lines the program said on standard error, progress lines left out.
std::vector<std::string> said(const CliResult& r) {
    std::vector<std::string> out;
    for (const std::string& line : lines(r.err))
        if (line.rfind("Encoder Progress : ", 0) != 0) out.push_back(line);
    return out;
}

std::string joined(const std::vector<std::string>& text) {
    std::string out;
    for (const std::string& line : text) out += line + "\n";
    return out;
}

// A FLAC file keeps 24-bit samples, and floating-point samples as 24-bit integers: exactly
// where they fit (decoded bit for bit like the source), rounded and said where they do not.
TEST(CliEncodeInputs, FlacKeepsDeepSamples) {
    CliSandbox sandbox;
    struct Case {
        std::string name;
        std::function<bool(const std::string&)> make;
        bool exact;        // decodes bit for bit like the source
        std::string note;  // a piece of the note on standard error; empty: none
    };
    const int frames = 48000;
    const std::vector<Case> cases{
        {"noise24.wav",
         [](const std::string& path) {
             // Noise uses every bit of the 24; no dither, so the source keeps its low bits.
             return run("sox",
                        {"-D", "-n", "-r", "48000", "-c", "2", "-b", "24",
                         QString::fromStdString(path), "synth", "1", "whitenoise", "vol", "0.4"})
                        .exitCode == 0;
         },
         true, ""},
        {"exact-float.wav",
         [&](const std::string& path) {
             return writeFile(path,
                              waveBytes(3, 48000, 2, 32, floatTone(frames, 2, true), frames * 8));
         },
         true, ""},
        {"fine-float.wav",
         [&](const std::string& path) {
             return writeFile(path,
                              waveBytes(3, 48000, 2, 32, floatTone(frames, 2, false), frames * 8));
         },
         false, "floating-point samples of 'fine-float.wav' were rounded to 24 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = sandbox.workFile(c.name);
        ASSERT_TRUE(c.make(source));
        const std::string output = sandbox.workFile(c.name + ".flac");
        const CliResult r =
            sandbox.run({"encode", "--format", "flac", QString::fromStdString(c.name),
                         QString::fromStdString(c.name + ".flac")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(run("flac", {"-t", "-s", QString::fromStdString(output)}).exitCode, 0);
        EXPECT_EQ(sampleDepth(output), "s32,24");
        const QByteArray in = decodedS32(source), out = decodedS32(output);
        ASSERT_EQ(in.size(), out.size());
        ASSERT_EQ(in.size(), frames * 2 * 4);
        if (c.exact) {
            EXPECT_TRUE(in == out);
        } else {
            // Rounded to the nearest 24-bit value: off by at most half a step of 2^-23.
            for (int i = 0; i < in.size() / 4; i += 97) {
                std::int32_t a, b;
                std::memcpy(&a, in.constData() + 4 * i, 4);
                std::memcpy(&b, out.constData() + 4 * i, 4);
                ASSERT_LE(std::abs(static_cast<std::int64_t>(a) - b), 128) << i;
                ASSERT_EQ(b & 0xFF, 0) << i;
            }
        }
        const std::string text = joined(said(r));
        if (c.note.empty()) {
            EXPECT_EQ(text.find("rounded"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find(c.note), std::string::npos) << text;
        }
    }
    // 16-bit sources stay 16-bit files.
    ASSERT_TRUE(makeTone(sandbox.workFile("tone16.wav"), 44100, 2, 16, 0.5));
    ASSERT_EQ(sandbox.run({"encode", "--format", "flac", "tone16.wav", "tone16.flac"}).exitCode, 0);
    EXPECT_EQ(sampleDepth(sandbox.workFile("tone16.flac")), "s16,16");
    EXPECT_TRUE(decodedS32(sandbox.workFile("tone16.wav")) ==
                decodedS32(sandbox.workFile("tone16.flac")));
}

// A big-endian WAVE file (RIFX) is read in its own byte order: its FLAC holds the same samples
// as the FLAC of its little-endian twin, and an MP3 of it is as quiet as the source.
TEST(CliEncodeInputs, BigEndianWaveIsReadInItsByteOrder) {
    CliSandbox sandbox;
    for (const char* order : {"-B", "-L"}) {
        const QString name = order == std::string("-B") ? "big.wav" : "little.wav";
        ASSERT_EQ(
            run("sox", {"-D", "-n", "-r", "22050", "-c", "2", "-b", "16", order,
                        sandbox.work() + "/" + name, "synth", "0.5", "sine", "440", "vol", "0.015"})
                .exitCode,
            0);
    }
    ASSERT_TRUE(readFile(sandbox.workFile("big.wav")).starts_with("RIFX"));
    for (const char* name : {"big", "little"}) {
        const CliResult r = sandbox.run(
            {"encode", "--format", "flac", QString(name) + ".wav", QString(name) + ".flac"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const QByteArray big = decodedS32(sandbox.workFile("big.flac"));
    EXPECT_FALSE(big.isEmpty());
    EXPECT_TRUE(big == decodedS32(sandbox.workFile("little.flac")));
    // The tone is at -36.5 dBFS; byte-swapped it would be loud noise.
    const std::vector<std::int16_t> samples = decode(sandbox.workFile("big.flac"));
    std::int32_t peak = 0;
    for (std::int16_t s : samples) peak = std::max<std::int32_t>(peak, std::abs(s));
    EXPECT_LT(peak, 600);
    EXPECT_GT(peak, 400);

    // 24-bit samples in a RIFX file FFmpeg does not read: refused in one line that says so.
    ASSERT_EQ(run("sox", {"-n", "-r", "22050", "-c", "1", "-b", "24", "-B",
                          sandbox.work() + "/big24.wav", "synth", "0.2", "sine", "440"})
                  .exitCode,
              0);
    const CliResult r = sandbox.run({"encode", "--format", "flac", "big24.wav", "big24.flac"});
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> text = said(r);
    ASSERT_EQ(text.size(), 1u) << r.err;
    EXPECT_NE(text[0].find("'big24.wav' cannot be opened as audio (it is a big-endian WAVE file "
                           "(RIFX) in a sample format that is not read;"),
              std::string::npos)
        << text[0];
    EXPECT_FALSE(QFile::exists(sandbox.work() + "/big24.flac"));
}

// A WAVE file cut off after 1.1 s of the 600 s its header states is encoded as far as it goes,
// and the run says that it ends early.
TEST(CliEncodeInputs, CutOffWaveIsEncodedAndSaidToEndEarly) {
    CliSandbox sandbox;
    std::string samples;
    const int frames = 48510;  // 1.1 s at 44100 Hz
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / 44100));
        put(samples, static_cast<std::uint16_t>(v), 2);
    }
    ASSERT_TRUE(writeFile(sandbox.workFile("cut.wav"),
                          waveBytes(1, 44100, 1, 16, samples, 600u * 44100 * 2)));
    ASSERT_TRUE(
        writeFile(sandbox.workFile("whole.wav"), waveBytes(1, 44100, 1, 16, samples, frames * 2)));
    const CliResult r = sandbox.run({"encode", "--format", "flac", "cut.wav", "cut.flac"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("tarvo-cli: 'cut.wav' ends early: its header states 600.0 s, but only "
                         "1.1 s of audio are there; that part was encoded.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(decode(sandbox.workFile("cut.flac")).size(), static_cast<std::size_t>(frames));
    const CliResult whole = sandbox.run({"encode", "--format", "flac", "whole.wav", "whole.flac"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(whole.err.find("ends early"), std::string::npos) << whole.err;
}

// A named pipe is refused at once, in one line, instead of waiting for a writer that never
// comes (blocked in open(), deaf to Ctrl+C).
TEST(CliEncodeInputs, NamedPipeIsRefusedAtOnce) {
    CliSandbox sandbox;
    ASSERT_EQ(mkfifo(sandbox.workFile("pipe.wav").c_str(), 0600), 0);
    const CliResult r = sandbox.run({"encode", "--format", "flac", "pipe.wav", "out.flac"}, 20000);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> text = said(r);
    ASSERT_EQ(text.size(), 1u) << r.err;
    EXPECT_NE(text[0].find("'pipe.wav' cannot be opened as audio (it is a named pipe (FIFO), not "
                           "a file)"),
              std::string::npos)
        << text[0];
    EXPECT_FALSE(QFile::exists(sandbox.work() + "/out.flac"));
}

// Opus takes every channel count from 1 to 8 (libopus needs the Vorbis channel order for more
// than two).
TEST(CliEncodeInputs, OpusTakesOneToEightChannels) {
    CliSandbox sandbox;
    for (int channels = 1; channels <= 8; ++channels) {
        SCOPED_TRACE(channels);
        const QString name = QString("c%1.wav").arg(channels);
        ASSERT_EQ(
            run("sox", {"-n", "-r", "48000", "-c", QString::number(channels), "-b", "16",
                        sandbox.work() + "/" + name, "synth", "0.5", "sine", "440", "vol", "0.5"})
                .exitCode,
            0);
        const CliResult r =
            sandbox.run({"encode", "--format", "opus", name, QString("c%1.opus").arg(channels)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const StreamInfo info = probe(sandbox.workFile("c" + std::to_string(channels) + ".opus"));
        EXPECT_EQ(info.codec, "opus");
        EXPECT_EQ(info.channels, channels);
    }
}

// Ogg Vorbis at rates where the stream states no nominal bitrate: "written as:" gives the
// average from the file's size and length, not the unset marker (4294967 kbit/s).
TEST(CliEncodeInputs, VorbisWithoutNominalBitrateShowsTheAverage) {
    CliSandbox sandbox;
    for (int rate : {96000, 6000}) {
        SCOPED_TRACE(rate);
        const QString name = QString("r%1.wav").arg(rate);
        ASSERT_EQ(
            run("sox", {"-n", "-r", QString::number(rate), "-c", "2", "-b", "16",
                        sandbox.work() + "/" + name, "synth", "2", "sine", "440", "vol", "0.5"})
                .exitCode,
            0);
        const CliResult r =
            sandbox.run({"encode", "--format", "ogg-vbr", name, QString("r%1.ogg").arg(rate)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::size_t at = r.err.find("written as: ");
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        const std::size_t unit = line.find(" kbit/s");
        ASSERT_NE(unit, std::string::npos) << line;
        const std::size_t comma = line.rfind(", ", unit);
        const int kbps = std::stoi(line.substr(comma + 2, unit - comma - 2));
        const double fileKbps =
            static_cast<double>(QFileInfo(sandbox.work() + QString("/r%1.ogg").arg(rate)).size()) *
            8 / 2 / 1000;
        EXPECT_GT(kbps, 0) << line;
        EXPECT_NEAR(kbps, fileKbps, fileKbps * 0.25 + 2) << line;
    }
}

// An input shorter than an MPEG audio file can be made of is told so, not to reinstall the
// encoder; nothing is written.
TEST(CliEncodeInputs, TooShortForMpegAudio) {
    CliSandbox sandbox;
    struct Case {
        QString format;
        QString rate, channels, seconds;
        std::string type;
    };
    // twolame makes two frames of 70 ms at 16 kHz (what 8 kHz becomes), our Layer I encoder
    // one of 5 ms; FFmpeg recognises neither as MPEG audio.
    for (const Case& c :
         {Case{"mp2", "8000", "1", "0.07", "MP2"}, Case{"mp1", "44100", "2", "0.005", "MP1"}}) {
        SCOPED_TRACE(c.type);
        const QString name = "short-" + c.format + ".wav";
        ASSERT_EQ(run("sox", {"-n", "-r", c.rate, "-c", c.channels, "-b", "16",
                              sandbox.work() + "/" + name, "synth", c.seconds, "sine", "440"})
                      .exitCode,
                  0);
        const CliResult r = sandbox.run({"encode", "--format", c.format, name, "out.mp"});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const std::vector<std::string> text = said(r);
        ASSERT_EQ(text.size(), 1u) << r.err;
        EXPECT_NE(text[0].find("'" + name.toStdString() + "' is too short to be encoded as " +
                               c.type + " (" + c.seconds.toStdString() +
                               " s), so 'out.mp' was "
                               "not written"),
                  std::string::npos)
            << text[0];
        EXPECT_EQ(text[0].find("install"), std::string::npos) << text[0];
        EXPECT_FALSE(QFile::exists(sandbox.work() + "/out.mp"));
    }
}

// Ctrl+C in a terminal reaches the whole foreground process group. The encoder program is not
// part of it: the run stops it itself, says the encoding was stopped and leaves the existing
// output as it was.
TEST(CliEncodeInputs, CtrlCStopsAnEncoderProgram) {
    CliSandbox sandbox;
    ASSERT_TRUE(makeTone(sandbox.workFile("tone.wav"), 44100, 2, 16, 10));
    QDir(sandbox.work()).mkpath("bin");
    {
        // An encoder that takes no input: the encoding waits on it until it is stopped.
        std::ofstream lame(sandbox.workFile("bin/lame"));
        lame << "#!/bin/sh\nexec sleep 120\n";
    }
    QFile::setPermissions(sandbox.work() + "/bin/lame",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    sandbox.env().insert("PATH", sandbox.work() + "/bin:" + sandbox.env().value("PATH"));
    ASSERT_TRUE(writeFile(sandbox.workFile("out.mp3"), "the old file\n"));

    QProcess process;
    process.setChildProcessModifier([] { setpgid(0, 0); });  // a terminal's foreground group
    sandbox.start(process, {"encode", "--format", "mp3-cbr", "tone.wav", "out.mp3"});
    ASSERT_TRUE(process.waitForStarted(30000));
    QByteArray err;
    QDeadlineTimer deadline(60000);
    while (!err.contains("Encoder Progress : ") && !deadline.hasExpired() &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        err += process.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("Encoder Progress : ")) << err.toStdString();
    ASSERT_EQ(::kill(-static_cast<pid_t>(process.processId()), SIGINT), 0);
    ASSERT_TRUE(process.waitForFinished(30000));
    err += process.readAllStandardError();
    EXPECT_EQ(process.exitCode(), 1);
    const std::string text = err.toStdString();
    EXPECT_NE(text.find("tarvo-cli: interrupted; the encoding was stopped and 'out.mp3' was not "
                        "written."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("killed by a signal"), std::string::npos) << text;
    EXPECT_EQ(readFile(sandbox.workFile("out.mp3")), "the old file\n");
    // Only the old output and the inputs are left: no temporary file beside the output.
    EXPECT_EQ(QDir(sandbox.work()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"out.mp3", "tone.wav"}));
}

}  // namespace
}  // namespace tarvo::testing
