// tarvo-cli's commands run over a Services object built from the fakes: each takes the
// services it needs from there (and only those), never a backend of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/consolestreams.h"
#include "cli/levelcommand.h"
#include "cli/sourcescommand.h"
#include "cli/updatecommand.h"
#include "fakes/fake_services.h"
#include "mixer/sourcechoice.h"
#include "platform/stdfs/stdfilesystem.h"
#include "update/updateconfig.h"

namespace tarvo::cli {
namespace {

using Strings = std::vector<std::string>;

using testing::contents;
using Streams = testing::ConsoleStreams;

// `sources` names the stored choice as the recording source, then lists the services'
// mixer's lines; without a server it says so. It takes nothing else.
TEST(CliServices, SourcesListsTheServicesMixer) {
    const std::vector<platform::RecordingSource> lines{
        {"mic", "", "Built-in Microphone", platform::MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
        {"usb", "", "USB Line", platform::MIXERLINE_COMPONENTTYPE_SRC_LINE, false, false, true}};
    for (const bool server : {true, false}) {
        Streams streams;
        fakes::FakeServices services;
        SaveChosenSource(services.store, "usb");
        if (server) services.mixerFake.recordingLines = lines;
        EXPECT_EQ(RunSources(services, streams.console), server ? 0 : 1);
        EXPECT_EQ(services.recordingSource, "usb");
        EXPECT_EQ(services.asked, (Strings{"settingsStore", "setRecordingSource", "mixer"}));
        std::string listed;
        for (const std::string& line : SourceLines(lines)) listed += line + "\n";
        EXPECT_EQ(contents(streams.out), server ? listed : "");
        EXPECT_EQ(
            contents(streams.err).starts_with("tarvo-cli: the sound server cannot be reached"),
            !server);
    }
}

// `level` sets every volume of the services' mixer, and takes nothing but the mixer.
TEST(CliServices, LevelSetsTheServicesMixer) {
    Streams streams;
    fakes::FakeServices services;
    fakes::FakeMixer::Destination playback;
    playback.line =
        fakes::FakeMixer::volumeLine(platform::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, {1, 2});
    playback.sources.push_back(
        fakes::FakeMixer::volumeLine(platform::MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, {3, 4}));
    services.mixerFake.destinations.push_back(playback);
    EXPECT_EQ(RunLevel(100, services, streams.console), 0);
    EXPECT_EQ(services.mixerFake.destinations[0].line.volume->values,
              (std::vector<std::uint32_t>{65535, 65535}));
    EXPECT_EQ(services.mixerFake.destinations[0].sources[0].volume->values,
              (std::vector<std::uint32_t>{65535, 65535}));
    EXPECT_EQ(services.asked, Strings{"mixer"});
    EXPECT_EQ(contents(streams.err), "");
}

// Answers fetches from the fake's pages after the caller returned to its event loop, as
// the real service does.
class LaterInternet : public fakes::FakeInternet {
public:
    int openUrlAsync(const std::string& url, std::size_t maxBytes,
                     std::function<void(const platform::FetchResult&)> onDone) override {
        const platform::FetchResult result = openUrl(url, maxBytes);
        QTimer::singleShot(0, [onDone, result] { onDone(result); });
        return static_cast<int>(requests.size());
    }
};

// `update --check` reads the server from the services' settings store and fetches the
// version text through their internet service; an error status is told in one line.
TEST(CliServices, UpdateCheckUsesTheServicesInternet) {
    int argc = 1;
    char name[] = "cli_services_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const std::string url = std::string("http://updates.example.org") + kVersionPath;
    for (const int status : {200, 404}) {
        Streams streams;
        fakes::FakeServices services;
        platform::StdFileSystem files;
        services.fileSystem = &files;
        services.store.saveSetting(kUpdateApplication, kUpdateSection, kUpdateServerKey,
                                   "http://updates.example.org/");
        LaterInternet internet;
        internet.pages[url] = platform::FetchResult{true, status, "1.9\n"};
        services.internetService = &internet;
        UpdateRequest request;
        request.check = true;
        Interrupts interrupts;
        EXPECT_EQ(RunUpdate(request, services, streams.console, interrupts), status == 200 ? 0 : 1);
        EXPECT_EQ(internet.requests, Strings{url});
        EXPECT_EQ(services.asked, (Strings{"files", "settingsStore", "internet"}));
        EXPECT_EQ(contents(streams.err).find("HTTP status 404") != std::string::npos,
                  status == 404);
    }
}

}  // namespace
}  // namespace tarvo::cli
