#include "platform/dl/backendmodule.h"

#include <gtest/gtest.h>

#include <QProcess>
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

std::string dynamicSection(const std::string& file) {
    QProcess readelf;
    readelf.start("readelf", {"-d", QString::fromStdString(file)});
    if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0) return {};
    return readelf.readAllStandardOutput().toStdString();
}

// Neither program names FFmpeg, FluidSynth, libcurl or libsodium among the libraries it
// needs at its start; their modules do.
TEST(BackendModule, ProgramsLeaveTheLargeLibrariesToTheModules) {
    for (const char* program : {TARVO_PROGRAM, TARVO_CLI_PROGRAM}) {
        const std::string needed = dynamicSection(program);
        ASSERT_NE(needed.find("libpulse"), std::string::npos) << program;
        for (const char* library :
             {"libavcodec", "libavformat", "libfluidsynth", "libcurl", "libsodium"})
            EXPECT_EQ(needed.find(library), std::string::npos) << program << " " << library;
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

// Bytes that are no module: no entry, the reason names the module, also when asked again.
TEST(BackendModule, BrokenModuleGivesNoEntry) {
    static const unsigned char bytes[] = "not a shared object";
    const dl::ModuleImage broken{"tarvo-broken", bytes, bytes + sizeof bytes};
    std::string error;
    EXPECT_EQ(dl::moduleEntry(broken, "entry", &error), nullptr);
    EXPECT_NE(error.find("tarvo-broken"), std::string::npos) << error;
    error.clear();
    EXPECT_EQ(dl::moduleEntry(broken, "entry", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

// The HTTP stand-in carries libcurl's module: a refused connection is told as one.
TEST(BackendModule, InternetRunsThroughItsModule) {
    curl::LazyInternet internet(5, 5);
    const FetchResult refused = internet.openUrl("http://127.0.0.1:9/", 100);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.failure, TransferFailure::NoConnection);
}

}  // namespace
}  // namespace tarvo::platform
