#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <thread>

#include "audiotools.h"
#include "platform/ffmpeg/ffmpegaudiolibrary.h"

using namespace tarvo;
using namespace tarvo::testing;
using platform::AudioHandle;

namespace {

class AudioLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(library.init());
    }
    std::string path(const char* name) const { return dir.path().toStdString() + "/" + name; }

    // Reads the channel to its end in blocks; returns the bytes and the block sizes.
    std::vector<std::uint8_t> readAll(AudioHandle ch, std::vector<std::int64_t>* blocks = nullptr) {
        std::vector<std::uint8_t> all;
        std::vector<std::uint8_t> buffer(262144);
        while (library.channelIsActive(ch)) {
            const std::int64_t n = library.channelGetData(ch, buffer.data(), 262144);
            if (n <= 0) break;
            all.insert(all.end(), buffer.begin(), buffer.begin() + n);
            if (blocks) blocks->push_back(n);
        }
        return all;
    }

    QTemporaryDir dir;
    platform::ffmpeg::FfmpegAudioLibrary library;
};

}  // namespace

// An 8-bit mono WAVE decodes to exactly the 16-bit samples FFmpeg gives, in full blocks and
// a shorter last one; length and position count those bytes.
TEST_F(AudioLibraryTest, DecodesToSixteenBitPcmInBlocks) {
    ASSERT_TRUE(makeTone(path("a.wav"), 22050, 1, 8, 7.0));
    const AudioHandle ch = library.streamCreateFile(path("a.wav"));
    ASSERT_NE(ch, 0u);
    EXPECT_EQ(library.channelGetFormat(ch).sampleRateHz, 22050);
    EXPECT_EQ(library.channelGetFormat(ch).channels, 1);
    EXPECT_EQ(library.streamGetLength(ch), 22050 * 7 * 2);
    EXPECT_EQ(library.channelGetPosition(ch), 0);
    std::vector<std::int64_t> blocks;
    const auto data = readAll(ch, &blocks);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], 262144);
    EXPECT_EQ(blocks[1], 22050 * 7 * 2 - 262144);
    EXPECT_EQ(library.channelGetPosition(ch), 22050 * 7 * 2);
    EXPECT_FALSE(library.channelIsActive(ch));
    EXPECT_EQ(library.channelGetData(ch, nullptr, 262144), 0);
    const auto reference = decode(path("a.wav"));
    ASSERT_EQ(data.size(), reference.size() * 2);
    EXPECT_EQ(std::memcmp(data.data(), reference.data(), data.size()), 0);
    EXPECT_TRUE(library.streamFree(ch));
    EXPECT_FALSE(library.channelIsActive(ch));
}

// A channel converted before its first read: rate and channels change, the length follows,
// and is exact once the end is reached; after a read the format is fixed.
TEST_F(AudioLibraryTest, ConvertsRateAndChannelsBeforeTheFirstRead) {
    ASSERT_TRUE(makeTone(path("a.wav"), 22050, 1, 8, 1.0));
    const AudioHandle ch = library.streamCreateFile(path("a.wav"));
    ASSERT_TRUE(library.channelSetFormat(ch, {44100, 2}));
    EXPECT_EQ(library.streamGetLength(ch), 44100 * 2 * 2);
    const auto data = readAll(ch);
    EXPECT_NEAR(static_cast<double>(data.size()), 44100 * 4, 4 * 64);
    EXPECT_EQ(library.streamGetLength(ch), static_cast<std::int64_t>(data.size()));
    const auto* samples = reinterpret_cast<const std::int16_t*>(data.data());
    for (std::size_t i = 1000; i < 1010; ++i) EXPECT_EQ(samples[2 * i], samples[2 * i + 1]);
    EXPECT_FALSE(library.channelSetFormat(ch, {22050, 1}));
    EXPECT_EQ(library.errorGetCode(), platform::kAudioErrorPosition);
}

// Compressed sources decode too, a WMA one whatever the case of its extension.
TEST_F(AudioLibraryTest, DecodesCompressedSources) {
    ASSERT_TRUE(makeTone(path("a.wav"), 44100, 2, 16, 1.0));
    for (const char* name : {"take1.mp3", "take1.Wma", "take1.ogg", "take1.flac"}) {
        ASSERT_EQ(run("ffmpeg", {"-v", "error", "-y", "-i", QString::fromStdString(path("a.wav")),
                                 QString::fromStdString(path(name))})
                      .exitCode,
                  0);
        const AudioHandle ch = library.streamCreateFile(path(name));
        ASSERT_NE(ch, 0u) << name;
        EXPECT_EQ(library.channelGetFormat(ch).channels, 2) << name;
        const auto data = readAll(ch);
        EXPECT_NEAR(static_cast<double>(data.size()) / 4, 44100, 2048) << name;
        library.streamFree(ch);
    }
}

// Failures give their codes: not initialised, missing or unreadable file, no audio, unknown
// handle, a WMA file that cannot be created or a bitrate out of range.
TEST_F(AudioLibraryTest, FailuresGiveTheirCodes) {
    {
        QFile text(QString::fromStdString(path("notes.wav")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("these are notes, not sound\n");
    }
    ASSERT_TRUE(makeTone(path("a.wav"), 22050, 1, 16, 0.2));
    ASSERT_EQ(
        run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=0.2:size=32x32",
                       QString::fromStdString(path("v.mkv"))})
            .exitCode,
        0);
    struct Case {
        std::string source;
        std::int32_t code;
    };
    for (const Case& c : {Case{path("missing.wav"), platform::kAudioErrorFileOpen},
                          Case{"", platform::kAudioErrorFileOpen},
                          Case{path("notes.wav"), platform::kAudioErrorFileOpen},
                          Case{path("v.mkv"), platform::kAudioErrorFormat}}) {
        EXPECT_EQ(library.streamCreateFile(c.source), 0u) << c.source;
        EXPECT_EQ(library.errorGetCode(), c.code) << c.source;
    }
    EXPECT_EQ(library.streamGetLength(4711), -1);
    EXPECT_EQ(library.errorGetCode(), platform::kAudioErrorHandle);
    using platform::FileCodec;
    EXPECT_EQ(library.fileEncodeOpen({FileCodec::Wma, 44100, 2, 128000, 0},
                                     path("no/such/folder/x.wma")),
              0u);
    EXPECT_EQ(library.errorGetCode(), platform::kAudioErrorCreate);
    // Writers refuse what their encoders do not take, before a file is made.
    const platform::FileEncoding refused[] = {
        {FileCodec::Wma, 44100, 2, 1000, 0},     {FileCodec::Flac, 44100, 2, 0, 9},
        {FileCodec::Flac, 44100, 2, 0, -1},      {FileCodec::Flac, 44100, 9, 0, 5},
        {FileCodec::Opus, 48000, 2, 5000, 0},    {FileCodec::Opus, 48000, 2, 257000, 0},
        {FileCodec::Opus, 44100, 2, 96000, 0},
    };
    for (const platform::FileEncoding& e : refused) {
        EXPECT_EQ(library.fileEncodeOpen(e, path("x.out")), 0u) << static_cast<int>(e.codec);
        EXPECT_EQ(library.errorGetCode(), platform::kAudioErrorIllegalParam);
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("x.out"))));
    library.free();
    EXPECT_EQ(library.streamCreateFile(path("a.wav")), 0u);
    EXPECT_EQ(library.errorGetCode(), platform::kAudioErrorInit);
}

// The encoder process gets a WAVE header of the output format, then exactly the bytes the
// channel returned; its exit code comes back from encodeStop.
TEST_F(AudioLibraryTest, FeedsTheEncoderAWaveStream) {
    ASSERT_TRUE(makeTone(path("a.wav"), 22050, 1, 8, 2.0));
    const AudioHandle ch = library.streamCreateFile(path("a.wav"));
    ASSERT_TRUE(library.channelSetFormat(ch, {32000, 2}));
    ASSERT_TRUE(
        library.encodeStart(ch, {"/usr/bin/tee", path("fed.wav")}, platform::kEncodeWaveHeader));
    EXPECT_FALSE(library.encodeStart(ch, {"/usr/bin/tee", path("b.wav")}, 0));
    EXPECT_EQ(library.errorGetCode(), platform::kAudioErrorAlready);
    const auto data = readAll(ch);
    const platform::EncoderExit exit = library.encodeStop(ch);
    EXPECT_TRUE(exit.succeeded());
    QFile fed(QString::fromStdString(path("fed.wav")));
    ASSERT_TRUE(fed.open(QIODevice::ReadOnly));
    const QByteArray bytes = fed.readAll();
    ASSERT_EQ(bytes.size(), static_cast<qsizetype>(44 + data.size()));
    EXPECT_EQ(bytes.left(4), "RIFF");
    EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
    auto littleEndian = [&bytes](int at, int count) {
        std::uint32_t value = 0;
        for (int b = count - 1; b >= 0; --b)
            value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + b));
        return value;
    };
    const std::uint32_t channels = littleEndian(22, 2), rate = littleEndian(24, 4),
                        bits = littleEndian(34, 2);
    EXPECT_EQ(rate, 32000u);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(bits, 16u);
    EXPECT_EQ(bytes.mid(36, 4), "data");
    EXPECT_TRUE(
        std::equal(data.begin(), data.end(), bytes.begin() + 44,
                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));

    // A program that fails: its exit code and its messages come back.
    const AudioHandle ch2 = library.streamCreateFile(path("a.wav"));
    ASSERT_TRUE(library.encodeStart(ch2, {"/usr/bin/ls", path("missing-entry")}, 0));
    readAll(ch2);
    const platform::EncoderExit failed = library.encodeStop(ch2);
    EXPECT_FALSE(failed.succeeded());
    EXPECT_TRUE(failed.exitedNormally);
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_NE(failed.messages.find("missing-entry"), std::string::npos) << failed.messages;
    EXPECT_FALSE(library.encodeStart(ch2, {path("no-such-program")}, 0));
    EXPECT_EQ(library.errorGetCode(), platform::kAudioErrorCreate);
}

// An encoder that stops reading blocks the feed until encodeAbort, called from another
// thread, kills it; the feeding thread then runs to the end.
TEST_F(AudioLibraryTest, AbortUnblocksAFeedFromAnotherThread) {
    ASSERT_TRUE(makeTone(path("a.wav"), 44100, 2, 16, 20.0));
    const AudioHandle ch = library.streamCreateFile(path("a.wav"));
    ASSERT_TRUE(library.encodeStart(ch, {"/usr/bin/sleep", "300"}, 0));
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        readAll(ch);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done);  // 3.5 MB do not fit into the socket
    library.encodeAbort(ch);
    feeder.join();
    EXPECT_TRUE(done);
    const platform::EncoderExit exit = library.encodeStop(ch);
    EXPECT_FALSE(exit.exitedNormally);
    EXPECT_FALSE(exit.inputComplete);
}

// fileInfo reads back what a file holds, and opens nothing that is missing, empty or not
// audio; a source that is not audio gives the decoders' own words without their
// "[context @ 0x...]" prefix.
TEST_F(AudioLibraryTest, FileInfoAndErrorDetail) {
    ASSERT_TRUE(makeTone(path("a.wav"), 22050, 2, 16, 0.5));
    const platform::AudioFileInfo wave = library.fileInfo(path("a.wav"));
    EXPECT_TRUE(wave.opened);
    EXPECT_EQ(wave.codec, "pcm_s16le");
    EXPECT_EQ(wave.sampleRateHz, 22050);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.bitrateBps, 22050 * 2 * 16);
    QFile(QString::fromStdString(path("empty.mp3"))).open(QIODevice::WriteOnly);
    {
        QFile text(QString::fromStdString(path("text.mp3")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("this is not audio, whatever its name says\n");
    }
    for (const char* name : {"missing.mp3", "empty.mp3", "text.mp3"}) {
        EXPECT_FALSE(library.fileInfo(path(name)).opened) << name;
    }
    EXPECT_EQ(library.streamCreateFile(path("text.mp3")), 0u);
    EXPECT_EQ(library.errorDetail().find(" @ 0x"), std::string::npos) << library.errorDetail();
}
