#include "platform/dl/backendmodule.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "platform/curl/lazyinternet.h"
#include "platform/ffmpeg/lazyaudiolibrary.h"
#include "platform/test_folder.h"

namespace tarvo::platform {
namespace {

std::string mappedFiles() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str();
}

std::string toolOutput(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput().toStdString();
}

std::string dynamicSection(const std::string& file) {
    return toolOutput("readelf", {"-d", QString::fromStdString(file)});
}

// Neither program names FFmpeg, FluidSynth, libcurl or libsodium among the libraries it
// needs at its start; their modules do. The modules have no SONAME, and only the
// single-file build makes memory files.
TEST(BackendModule, ProgramsLeaveTheLargeLibrariesToTheModules) {
    for (const char* program : {TARVO_PROGRAM, TARVO_CLI_PROGRAM}) {
        const std::string needed = dynamicSection(program);
        ASSERT_NE(needed.find("libpulse"), std::string::npos) << program;
        for (const char* library :
             {"libavcodec", "libavformat", "libfluidsynth", "libcurl", "libsodium"})
            EXPECT_EQ(needed.find(library), std::string::npos) << program << " " << library;
        const std::string symbols = toolOutput("objdump", {"-T", program});
        ASSERT_FALSE(symbols.empty()) << program;
        EXPECT_EQ(symbols.find("memfd_create") != std::string::npos, dl::ProgramCarriesModules())
            << program;
    }
    const struct {
        const char* module;
        const char* library;
    } modules[] = {{TARVO_FFMPEG_MODULE, "libavcodec"},
                   {TARVO_FLUIDSYNTH_MODULE, "libfluidsynth"},
                   {TARVO_CURL_MODULE, "libcurl"}};
    for (const auto& m : modules) {
        const std::string needed = dynamicSection(m.module);
        EXPECT_NE(needed.find(m.library), std::string::npos) << m.module;
        EXPECT_EQ(needed.find("SONAME"), std::string::npos) << m.module;
        const std::string symbols = toolOutput("objdump", {"-T", m.module});
        EXPECT_NE(symbols.find("tarvo_module_stamp"), std::string::npos) << m.module;
    }
}

// The audio library maps FFmpeg only at its first call, then works as FFmpeg's.
TEST(BackendModule, AudioLibraryLoadsFfmpegAtFirstUse) {
    testing::TestFolder folder;
    const std::string wave = folder / "tone.wav";
    ASSERT_EQ(
        QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16",
                                  QString::fromStdString(wave), "synth", "0.5", "sine", "1000"}),
        0);
    ffmpeg::LazyAudioLibrary library;
    EXPECT_EQ(mappedFiles().find("libavcodec"), std::string::npos);
    const AudioFileInfo info = library.fileInfo(wave);
    EXPECT_TRUE(info.opened);
    EXPECT_EQ(info.sampleRateHz, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_NE(mappedFiles().find("libavcodec"), std::string::npos);
}

// The HTTP stand-in loads libcurl's module: a refused connection is told as one.
TEST(BackendModule, InternetRunsThroughItsModule) {
    curl::LazyInternet internet(5, 5);
    const FetchResult refused = internet.openUrl("http://127.0.0.1:9/", 100);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.failure, TransferFailure::NoConnection);
}

// The installed program takes the configured folder only; a program elsewhere (a build
// tree, a prefix moved elsewhere) first takes the modules relative to itself.
TEST(BackendModule, ModuleFolders) {
    EXPECT_EQ(dl::ModuleFolders(""), std::vector<std::string>{TARVO_MODULE_DIR});
    if (QDir(TARVO_BIN_DIR).exists()) {
        EXPECT_EQ(dl::ModuleFolders(TARVO_BIN_DIR "/tarvo"),
                  std::vector<std::string>{TARVO_MODULE_DIR});
    }
    const std::vector<std::string> moved = dl::ModuleFolders("/opt/moved/bin/tarvo");
    ASSERT_GE(moved.size(), 2u);
    EXPECT_EQ(moved.back(), TARVO_MODULE_DIR);
    EXPECT_NE(std::find(moved.begin(), moved.end(), "/opt/moved/lib/tarvo"), moved.end());
    EXPECT_EQ(moved.front().rfind("/opt/moved/", 0), 0u) << moved.front();
    const std::vector<std::string> files = dl::ModuleFiles();
    if (!dl::ProgramCarriesModules()) {
        ASSERT_EQ(files.size(), 3u);
        EXPECT_EQ(files.front(), std::string(TARVO_FFMPEG_MODULE));
    }
}

// Debian names a library's package after its SONAME.
TEST(BackendModule, DebianPackageOfLibrary) {
    const struct {
        const char* soname;
        const char* package;
    } cases[] = {{"libavformat.so.59", "libavformat59"},
                 {"libcurl.so.4", "libcurl4"},
                 {"libsodium.so.23", "libsodium23"},
                 {"libfluidsynth.so.3", "libfluidsynth3"},
                 {"libx264.so.164", "libx264-164"},
                 {"libQt6Core.so.6", "libqt6core6"},
                 {"libfoo.so", ""},
                 {"tarvo-ffmpeg.so", ""}};
    for (const auto& c : cases) EXPECT_EQ(dl::DebianPackageOf(c.soname), c.package) << c.soname;
}

// A program whose module is missing, of another version, or lacks a library says so in one
// message that names it and the Debian package to install, instead of blaming the file it
// was given, and ends normally.
TEST(BackendModule, UnusableModuleIsReportedNotBlamedOnTheFile) {
    if (dl::ProgramCarriesModules()) GTEST_SKIP() << "the programs carry their modules";
    testing::TestFolder folder;
    const std::string wave = folder / "in.wav";
    ASSERT_EQ(
        QProcess::execute("sox", {"-n", "-r", "44100", "-c", "1", "-b", "16",
                                  QString::fromStdString(wave), "synth", "0.2", "sine", "440"}),
        0);
    const QStringList encode = {"encode", "--format", "flac", QString::fromStdString(wave),
                                QString::fromStdString(folder / "out.flac")};
    // An update check never reaches the network without its module, so any address will do.
    const QStringList check = {"update", "--check", "--server", "http://127.0.0.1:9"};
    const struct {
        const char* module;  // copied as lib/tarvo/<file>; null: none there
        const char* file;
        QStringList args;
        std::vector<std::string> said;
    } cases[] = {
        {nullptr,
         "tarvo-ffmpeg.so",
         encode,
         {"tarvo-ffmpeg.so is not installed", "install the Debian package tarvo"}},
        {TARVO_STALE_MODULE,
         "tarvo-ffmpeg.so",
         encode,
         {"is not of this program's version", "tarvo-module 0.1", "Debian package tarvo"}},
        {TARVO_NEEDY_MODULE,
         "tarvo-ffmpeg.so",
         encode,
         {"libtarvogone.so.1", "tarvo-ffmpeg", "install the Debian package libtarvogone1"}},
        {TARVO_NEEDY_MODULE,
         "tarvo-curl.so",
         check,
         {"libtarvogone.so.1", "tarvo-curl", "install the Debian package libtarvogone1"}},
    };
    for (const auto& c : cases) {
        QTemporaryDir prefix;
        ASSERT_TRUE(QDir().mkpath(prefix.filePath("bin")));
        ASSERT_TRUE(QDir().mkpath(prefix.filePath("lib/tarvo")));
        const QString program = prefix.filePath("bin/tarvo-cli");
        ASSERT_TRUE(QFile::copy(TARVO_CLI_PROGRAM, program));
        if (c.module) {
            ASSERT_TRUE(QFile::copy(c.module, prefix.filePath("lib/tarvo/") + c.file));
        }
        QProcess cli;
        cli.start(program, c.args);
        ASSERT_TRUE(cli.waitForFinished(60000));
        const std::string said =
            cli.readAllStandardOutput().toStdString() + cli.readAllStandardError().toStdString();
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit) << said;
        EXPECT_NE(cli.exitCode(), 0) << said;
        for (const std::string& part : c.said) {
            EXPECT_NE(said.find(part), std::string::npos) << said;
            // Said once, in the message itself, not beside a message that blames something else.
            EXPECT_EQ(said.find(part), said.rfind(part)) << said;
        }
        for (const char* blame : {"cannot be opened as audio", "BASS", "transfer failed"})
            EXPECT_EQ(said.find(blame), std::string::npos) << said;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(folder / "out.flac")));
    }
}

}  // namespace
}  // namespace tarvo::platform
