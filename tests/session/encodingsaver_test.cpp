/*
 * Tests the encoding saver against the real FFmpeg-backed library and outside encoder programs.
 * The fixture writes a 2 s tone WAVE into a temporary folder and gives the saver a writer that
 * copies that file to whatever path the saver asks for, counting each call. One test saves every
 * compressed format and checks each result with a separate decoder program and a probe. The other
 * drives failing saves and checks the Failed status, the reason text, and that files already in
 * the output folder stay as they were.
 */
#include "session/encodingsaver.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "encode/audiotools.h"
#include "platform/ffmpeg/ffmpegaudiolibrary.h"
#include "platform/mci.h"

namespace tarvo {
namespace {

using testing::run;
using Status = CompressedSaveResult::Status;
namespace fs = std::filesystem;

// A saver over the real library and encoders, and a recording: 2 s of a tone at 22050 Hz
// mono 16-bit, which the WAVE writer copies where the saver asks.
class EncodingSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::app();
        ASSERT_TRUE(dir.isValid());
        // 2.0 s at 22050 Hz mono gives 44100 samples, the count the first test asserts.
        ASSERT_TRUE(testing::makeTone(source(), 22050, 1, 16, 2.0));
        // Outputs go to a subfolder, apart from the temporary root given to the saver, so
        // filesInFolder sees only what lands beside the target.
        fs::create_directory(folder());
    }
    std::string source() const { return dir.filePath("source.wav").toStdString(); }
    std::string folder() const { return dir.filePath("out").toStdString(); }
    std::string target(const std::string& name) const { return folder() + "/" + name; }
    // Returning 0 stands for success; the failure cases return an MCI error code from the same
    // kind of writer instead.
    CompressedSaver::WaveWriter copyRecording() {
        return [this](const std::string& path) {
            ++waveWrites;
            fs::copy_file(source(), path, fs::copy_options::overwrite_existing);
            return std::uint32_t{0};
        };
    }
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    QTemporaryDir dir;
    platform::ffmpeg::FfmpegAudioLibrary library;
    QuietEncodingProgress progress;
    EncodingSaver saver{library, progress, dir.path().toStdString()};
    int waveWrites = 0;
};

// Each format is written with the defaults, read by a decoder other than FFmpeg, holds the
// whole recording, and nothing else is left beside it. FLAC holds the very samples.
TEST_F(EncodingSaverTest, EachFormatDecodesWithAnIndependentDecoder) {
    struct Case {
        SaveFormat format;
        const char* name;
        const char* codec;
        QString checker;
        QStringList checkerArgs;
    };
    const Case cases[] = {
        {SaveFormat::Flac, "take.flac", "flac", "flac", {"-t", "-s"}},
        {SaveFormat::Opus, "take.opus", "opus", "opusinfo", {}},
        {SaveFormat::OggVorbis, "take.ogg", "vorbis", "ogginfo", {}},
        {SaveFormat::Mp3, "take.mp3", "mp3", "mpg123", {"-t", "-q"}},
    };
    // Reference samples from the source, to compare with the FLAC result exactly.
    const std::vector<std::int16_t> samples = testing::decode(source());
    ASSERT_EQ(samples.size(), 44100u);
    for (const Case& c : cases) {
        const std::string out = target(c.name);
        const CompressedSaveResult result = saver.save(copyRecording(), c.format, out);
        ASSERT_EQ(result.status, Status::Saved) << c.name << ": " << result.reason;
        EXPECT_EQ(
            run(c.checker, QStringList(c.checkerArgs) << QString::fromStdString(out)).exitCode, 0)
            << c.name;
        EXPECT_EQ(testing::probe(out).codec, c.codec) << c.name;
        const std::vector<std::int16_t> decoded = testing::decode(out, 22050, 1);
        if (c.format == SaveFormat::Flac) {
            EXPECT_EQ(decoded, samples);
        } else {
            // Lossy encoders pad the start and end by a few milliseconds.
            EXPECT_NEAR(static_cast<double>(decoded.size()), 44100.0, 2205.0) << c.name;
        }
        // Exactly the target is left, then removed so the next case starts with an empty folder.
        EXPECT_EQ(filesInFolder(), std::vector<std::string>{c.name}) << c.name;
        fs::remove(out);
    }
}

// A save that cannot be made writes nothing, leaves an existing file as it was and says why;
// a missing encoder program is found out before the WAVE copy is written.
TEST_F(EncodingSaverTest, FailuresWriteNothingAndSayWhy) {
    const std::string emptyPath = dir.filePath("no-programs").toStdString();
    fs::create_directory(emptyPath);
    // Kept so PATH can be restored after each case that empties it.
    const std::string path = std::getenv("PATH");
    struct Case {
        const char* what;
        SaveFormat format;
        std::string target;
        CompressedSaver::WaveWriter writer;
        bool noEncoderPrograms;
        const char* reason;
        int waveWrites;
    };
    const std::vector<Case> cases{
        {"no lame", SaveFormat::Mp3, target("take.mp3"), copyRecording(), true,
         "the encoder program 'lame' was found neither in", 0},
        {"no oggenc", SaveFormat::OggVorbis, target("take.ogg"), copyRecording(), true,
         "install the Debian package 'vorbis-tools'", 0},
        {"missing folder", SaveFormat::Flac, target("gone/take.flac"), copyRecording(), false,
         "no file can be created in", 0},
        {"full disk", SaveFormat::Flac, target("take.flac"),
         [](const std::string&) { return std::uint32_t{platform::MCIERR_DISK_FULL}; }, false,
         "is full", 0},
        {"no audio", SaveFormat::Opus, target("take.opus"),
         [](const std::string& p) {
             std::ofstream(p) << "not a sound";
             return std::uint32_t{0};
         },
         false, "the recording cannot be encoded as Opus", 0},
    };
    for (const Case& c : cases) {
        // Each case reseeds both files, so cases aimed at take.flac or take.mp3 show an existing
        // file left untouched, and the others show no new file appearing.
        std::ofstream(target("take.flac")) << "earlier";
        std::ofstream(target("take.mp3")) << "earlier";
        waveWrites = 0;
        // An empty folder as PATH hides every encoder program from the saver.
        if (c.noEncoderPrograms) setenv("PATH", emptyPath.c_str(), 1);
        const CompressedSaveResult result = saver.save(c.writer, c.format, c.target);
        // Restored at once, so later cases and the checks below run with the normal search path.
        setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(result.status, Status::Failed) << c.what;
        EXPECT_NE(result.reason.find(c.reason), std::string::npos)
            << c.what << ": " << result.reason;
        // Zero in every case: the custom writers never count, and for a missing encoder or folder
        // the saver must refuse before calling copyRecording.
        EXPECT_EQ(waveWrites, c.waveWrites) << c.what;
        std::vector<std::string> files = filesInFolder();
        // Sorted because directory iteration order is unspecified.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"take.flac", "take.mp3"})) << c.what;
        for (const char* name : {"take.flac", "take.mp3"}) {
            std::ifstream in(target(name));
            std::string text;
            std::getline(in, text);
            EXPECT_EQ(text, "earlier") << c.what << " " << name;
        }
    }
}

}  // namespace
}  // namespace tarvo
