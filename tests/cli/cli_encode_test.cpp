#include <gtest/gtest.h>

#include <QDir>
#include <fstream>

#include "cli/clirun.h"
#include "encode/audiotools.h"

namespace tarvo::testing {
namespace {

// The progress reached its end: a line "... 100 % N/N [Position/Length]".
bool endsAtFull(const std::string& err) {
    for (const std::string& line : lines(err)) {
        const std::size_t at = line.find("100 % ");
        if (at == std::string::npos) continue;
        const std::size_t slash = line.find('/', at);
        const std::size_t end = line.find(" [Position/Length]", at);
        if (slash == std::string::npos || end == std::string::npos || end < slash) continue;
        const std::string position = line.substr(at + 6, slash - at - 6);
        if (!position.empty() && position == line.substr(slash + 1, end - slash - 1)) return true;
    }
    return false;
}

struct EncodeCase {
    QStringList args;
    std::string codec;   // what ffprobe reports
    int rate, channels;  // of the output
    int bitrateKbps;     // 0: not checked (quality targets)
};

// Every format encodes a 2-second 440 Hz stereo WAVE at the dialog's defaults and with options
// given: the output decodes to 2 s of the tone in the rate and channel count asked for, the
// progress reaches 100 % in the dialog's texts, and standard output names the file.
TEST(CliEncode, EachFormatEncodesAndTheOutputDecodes) {
    CliSandbox sandbox;
    const std::string source = sandbox.workFile("tone.wav");
    ASSERT_TRUE(makeTone(source, 44100, 2, 16, 2.0));
    const std::vector<EncodeCase> cases{
        {{"--format", "mp3-cbr"}, "mp3", 44100, 2, 128},
        {{"--format", "mp3-cbr", "--bitrate", "192", "--freq", "32", "--mode", "mono"},
         "mp3",
         32000,
         1,
         192},
        {{"--format", "mp3-vbr"}, "mp3", 44100, 2, 0},
        {{"--format", "mp3-vbr", "--quality", "0", "--mode", "mono"}, "mp3", 44100, 1, 0},
        // lame is told to keep the rate, which it would lower for a low bitrate; the average
        // bitrate is the file's own, so not checked.
        {{"--format", "mp3-abr", "--bitrate", "64"}, "mp3", 44100, 2, 0},
        {{"--format", "mp1"}, "mp1", 44100, 2, 128},
        {{"--format", "mp2"}, "mp2", 22050, 2, 80},
        {{"--format", "mp2", "--bitrate", "160"}, "mp2", 44100, 2, 160},
        {{"--format", "ogg-cbr", "--bitrate", "96"}, "vorbis", 44100, 2, 96},
        {{"--format", "ogg-vbr", "--quality", "3"}, "vorbis", 44100, 2, 0},
        {{"--format", "wma"}, "wmav2", 44100, 2, 128},
        {{"--format", "wma", "--bitrate", "64", "--freq", "32", "--mode", "mono"},
         "wmav2",
         32000,
         1,
         64},
        // FLAC and Opus state no bitrate of their own: "Written as:" gives the average.
        {{"--format", "flac"}, "flac", 44100, 2, 0},
        {{"--format", "flac", "--compression", "0"}, "flac", 44100, 2, 0},
        {{"--format", "opus"}, "opus", 48000, 2, 0},
        {{"--format", "opus", "--bitrate", "100"}, "opus", 48000, 2, 0},
    };
    int n = 0;
    for (const EncodeCase& c : cases) {
        const std::string shown = c.args.join(' ').toStdString();
        SCOPED_TRACE(shown);
        const std::string output = sandbox.workFile("out" + std::to_string(n++) + ".enc");
        const CliResult r = sandbox.run(
            QStringList{"encode"} + c.args +
            QStringList{QString::fromStdString(source), QString::fromStdString(output)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(lines(r.out).back(), "Encoded " + output);
        EXPECT_NE(r.err.find("Encoder Progress : "), std::string::npos) << r.err;
        EXPECT_TRUE(endsAtFull(r.err)) << r.err;
        const StreamInfo info = probe(output);
        EXPECT_EQ(info.codec, c.codec);
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.channels, c.channels);
        if (c.bitrateKbps > 0) {
            const std::string expected = std::to_string(c.bitrateKbps) + " kbit/s";
            EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
        }
        const std::vector<std::int16_t> decoded = decode(output, c.rate, 1);
        const double seconds = static_cast<double>(decoded.size()) / c.rate;
        EXPECT_GT(seconds, 1.9);
        EXPECT_LT(seconds, 2.2);
        std::vector<double> samples(decoded.begin(), decoded.end());
        EXPECT_GT(toneShare(samples, c.rate, 440) + toneShare(samples, c.rate, 550), 0.6);
    }
}

// A failure exits with status 1 and one line on standard error, "tarvo-cli: " first, that
// names the file; nothing is written. Progress lines of an encoding that started may come
// before it.
TEST(CliEncode, FailuresAreOneLine) {
    CliSandbox sandbox;
    { std::ofstream(sandbox.workFile("notes.txt")) << "not audio at all\n"; }
    { std::ofstream(sandbox.workFile("zero.wav")); }
    ASSERT_TRUE(makeTone(sandbox.workFile("tone.wav"), 22050, 1, 16, 0.5));
    QDir(sandbox.work()).mkpath("bin");
    {
        std::ofstream lame(sandbox.workFile("bin/lame"));
        lame << "#!/bin/sh\necho 'lame: first words' >&2\necho 'lame: last words' >&2\nexit 3\n";
    }
    QFile::setPermissions(sandbox.work() + "/bin/lame",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case {
        QStringList args;
        QString path;         // PATH for the run; empty: the test's own
        std::string message;  // a piece of the line
    };
    const std::vector<Case> cases{
        {{"--format", "mp3-cbr", "notes.txt", "out.mp3"}, "", "'notes.txt' cannot be opened"},
        {{"--format", "mp3-cbr", "zero.wav", "out.mp3"}, "", "'zero.wav' cannot be opened"},
        {{"--format", "ogg-vbr", "tone.wav", "tone.wav"}, "", "'tone.wav' would replace"},
        {{"--format", "ogg-vbr", "tone.wav", "out.ogg"},
         sandbox.work() + "/bin",
         "install the Debian package 'vorbis-tools'"},
        {{"--format", "mp3-cbr", "tone.wav", "out.mp3"},
         sandbox.work() + "/bin:" + sandbox.env().value("PATH"),
         "(exit code 3), so 'out.mp3' was not written; it said: lame: first words | lame: last "
         "words"},
    };
    const QString path0 = sandbox.env().value("PATH");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        if (!c.path.isEmpty()) sandbox.env().insert("PATH", c.path);
        const CliResult r = sandbox.run(QStringList{"encode"} + c.args);
        sandbox.env().insert("PATH", path0);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        std::vector<std::string> said;
        for (const std::string& line : lines(r.err))
            if (line.rfind("Encoder Progress : ", 0) != 0) said.push_back(line);
        ASSERT_EQ(said.size(), 1u) << r.err;
        EXPECT_EQ(said[0].rfind("tarvo-cli: ", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(c.message), std::string::npos) << said[0];
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(QFile::exists(sandbox.work() + "/out.mp3"));
    EXPECT_FALSE(QFile::exists(sandbox.work() + "/out.ogg"));
}

// An output named like an option ("-b8.mp3", after "--") is written under exactly that name
// in the working folder by every format and decodes, or the run fails with exit 1 and the
// message; it never says "Encoded" without the file.
TEST(CliEncode, OutputNamedLikeAnOption) {
    CliSandbox sandbox;
    const std::string source = sandbox.workFile("tone.wav");
    ASSERT_TRUE(makeTone(source, 44100, 2, 16, 0.5));
    const std::vector<std::pair<QString, std::string>> formats{
        {"mp3-cbr", "mp3"}, {"mp3-vbr", "mp3"}, {"mp3-abr", "mp3"}, {"mp1", "mp1"},
        {"mp2", "mp2"},     {"ogg-cbr", "ogg"}, {"ogg-vbr", "ogg"}, {"wma", "wma"},
        {"flac", "flac"},   {"opus", "opus"}};
    for (const auto& [format, ext] : formats) {
        SCOPED_TRACE(format.toStdString());
        const std::string name = "-b8." + ext;
        const CliResult r = sandbox.run(
            {"encode", "--format", format, "tone.wav", "--", QString::fromStdString(name)});
        const std::string written = sandbox.workFile(name);
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.err;
        if (r.exitCode == 0) {
            EXPECT_EQ(lines(r.out).back(), "Encoded " + name);
            EXPECT_FALSE(probe(written).codec.empty()) << written;
            QFile::remove(QString::fromStdString(written));
        } else {
            EXPECT_NE(r.err.find("tarvo-cli: the encoder failed"), std::string::npos) << r.err;
            EXPECT_FALSE(QFile::exists(QString::fromStdString(written)));
        }
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

// A WAVE file with a header and no samples: "nothing to encode", exit 1, nothing written.
TEST(CliEncode, EmptySourceHasNothingToEncode) {
    CliSandbox sandbox;
    const std::string source = sandbox.workFile("empty.wav");
    {
        // RIFF header of 16-bit stereo 44100 Hz with a data chunk of 0 bytes.
        const unsigned char header[44] = {'R', 'I', 'F',  'F',  36,  0,   0,    0,    'W', 'A', 'V',
                                          'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                          2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1, 2,   0,   4,
                                          0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
        std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(header), 44);
    }
    for (const QString format : {"mp3-cbr", "ogg-vbr", "mp1", "wma"}) {
        SCOPED_TRACE(format.toStdString());
        const CliResult r = sandbox.run({"encode", "--format", format, "empty.wav", "out.x"});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("nothing to encode"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(QFile::exists(QString::fromStdString(sandbox.workFile("out.x"))));
    }
}

// A failed encoding onto an existing file leaves that file byte for byte as it was, and no
// temporary file beside it: a source with no samples, and a lame that exits 1.
TEST(CliEncode, FailureKeepsTheExistingOutput) {
    CliSandbox sandbox;
    ASSERT_TRUE(makeTone(sandbox.workFile("tone.wav"), 44100, 2, 16, 0.5));
    {
        const unsigned char header[44] = {'R', 'I', 'F',  'F',  36,  0,   0,    0,    'W', 'A', 'V',
                                          'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                          2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1, 2,   0,   4,
                                          0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
        std::ofstream(sandbox.workFile("empty.wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(header), 44);
    }
    QDir(sandbox.work()).mkpath("bin");
    {
        std::ofstream lame(sandbox.workFile("bin/lame"));
        lame << "#!/bin/sh\nfor a; do last=$a; done\nprintf partial > \"$last\"\nexit 1\n";
    }
    QFile::setPermissions(sandbox.work() + "/bin/lame",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string old = "the file the user had\n";
    for (const bool failingLame : {false, true}) {
        SCOPED_TRACE(failingLame ? "lame exits 1" : "empty source");
        std::ofstream(sandbox.workFile("old.mp3")) << old;
        CliSandbox& s = sandbox;
        const QString path0 = s.env().value("PATH");
        if (failingLame) s.env().insert("PATH", s.work() + "/bin:" + path0);
        const CliResult r = s.run({"encode", "--format", "mp3-cbr",
                                   failingLame ? "tone.wav" : "empty.wav", "old.mp3"});
        s.env().insert("PATH", path0);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        std::ifstream in(sandbox.workFile("old.mp3"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
        EXPECT_EQ(QDir(sandbox.work()).entryList({"*.tarvo-*"}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

// FFmpeg's own log lines ("[mp3float @ 0x...] Header missing") never reach standard error
// directly: a damaged MP3 source shows only the program's own texts.
TEST(CliEncode, DecoderLogStaysOffTheTerminal) {
    CliSandbox sandbox;
    ASSERT_TRUE(makeTone(sandbox.workFile("tone.wav"), 44100, 2, 16, 2.0));
    ASSERT_EQ(sandbox.run({"encode", "--format", "mp3-cbr", "tone.wav", "clean.mp3"}).exitCode, 0);
    std::string bytes;
    {
        std::ifstream in(sandbox.workFile("clean.mp3"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 20000u);
    for (std::size_t i = 5000; i + 40 < bytes.size(); i += 3000) bytes.replace(i, 40, 40, '\xff');
    std::ofstream(sandbox.workFile("damaged.mp3"), std::ios::binary) << bytes;
    const CliResult r = sandbox.run({"encode", "--format", "ogg-vbr", "damaged.mp3", "out.ogg"});
    EXPECT_EQ(r.err.find(" @ 0x"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tarvo::testing
