#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "fakes/fake_eventpump.h"
#include "fakes/fake_internet.h"
#include "platform/stdfs/stdfilesystem.h"
#include "update/updateconfig.h"
#include "update/updatedownload.h"
#include "update/updatetexts.h"

namespace {

using tarvo::UpdateProblem;

// The server setting: what is a usable base URL and what it becomes.
TEST(UpdateServerBase, AcceptsSchemeHostAndPortOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://updates.example.org", "http://updates.example.org"},
        {"  HTTPS://updates.example.org:8443/ ", "HTTPS://updates.example.org:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://[::1]:80", "http://[::1]:80"},
        {"", nullptr},
        {"updates.example.org", nullptr},
        {"ftp://updates.example.org", nullptr},
        {"http://", nullptr},
        {"http://host/Update", nullptr},
        {"http://user@host", nullptr},
        {"http://host:0", nullptr},
        {"http://host:65536", nullptr},
        {"http://host:", nullptr},
        {"http://host:8o", nullptr},
        {"http://host?x=1", nullptr},
        {"http://[::1", nullptr},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        const auto base = tarvo::UpdateServerBase(input);
        if (expected)
            EXPECT_EQ(base, std::string(expected));
        else
            EXPECT_FALSE(base);
    }
}

class NoSignatures : public tarvo::platform::SignatureVerifier {
public:
    bool isPublicKey(const std::string&) override { return true; }
    tarvo::platform::SignatureCheck verifyFile(const std::string&, const std::string&,
                                               const std::string&) override {
        return tarvo::platform::SignatureCheck::Good;
    }
};

class RecordingView : public tarvo::UpdateDownloadView {
public:
    std::vector<std::string> lines;
    void showState(int state) override { lines.push_back(tarvo::UpdateStateText(state)); }
    void showStarted() override { lines.push_back(tarvo::kUpdateWaitText); }
    void showDownloaded(std::int64_t bytes, int percent) override {
        lines.push_back(tarvo::UpdateDownloadedText(bytes, percent));
    }
    void showProblem(const tarvo::UpdateReport& report) override {
        lines.push_back("! " + tarvo::UpdateProblemText(report, "settings.ini"));
    }
    void showInstalled(const std::string&) override { lines.push_back("installed"); }
    void finished(bool) override { lines.push_back("finished"); }
};

// The Content-Length header as the length check reads it: a 32-bit decimal, anything else
// (absent, 0, negative, not a number, too large) is refused at state 8, and the body that
// follows is never kept.
TEST(UpdateDownload, LengthCheckAtHeaders) {
    static int argc = 1;
    static char name[] = "updatedownload_test";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString() + "/tarvo";
    std::ofstream(target) << "old";

    const std::string noLength = "Err...";
    const std::string badLength = "Read the long range data come amiss...";
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, noLength},   {"", noLength},     {"0", badLength},
        {"-5", badLength},          {"abc", badLength}, {"12 34", badLength},
        {"99999999999", badLength},
    };
    for (const auto& [header, message] : cases) {
        SCOPED_TRACE(header.value_or("(none)"));
        tarvo::fakes::FakeInternet internet;
        if (header) internet.headers["Content-Length"] = *header;
        internet.body.assign(700, 'n');
        NoSignatures verifier;
        tarvo::platform::StdFileSystem files;
        tarvo::fakes::FakeEventPump pump;
        RecordingView view;
        tarvo::UpdateDownload download(internet, verifier, files, pump, view);
        ASSERT_TRUE(download.start({"http://127.0.0.1:9", "key"}, target));
        for (int state : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}) internet.state(state);
        const std::vector<std::string> tail(view.lines.end() - 5, view.lines.end());
        EXPECT_EQ(tail,
                  (std::vector<std::string>{
                      "! " + message, tarvo::UpdateStateText(9), tarvo::UpdateStateText(10),
                      "! " + tarvo::UpdateProblemText(
                                 tarvo::UpdateReport(UpdateProblem::LengthUnknown), "settings.ini"),
                      "finished"}));
        EXPECT_EQ(std::filesystem::file_size(target), 3u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// A body shorter or longer than its announced length is never kept, and the message gives
// both counts.
TEST(UpdateDownload, BodyOfAnotherLengthIsNotKept) {
    static int argc = 1;
    static char name[] = "updatedownload_test";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString() + "/tarvo";
    std::ofstream(target) << "old";
    for (const std::size_t size : {700u, 1200u}) {
        SCOPED_TRACE(size);
        tarvo::fakes::FakeInternet internet;
        internet.headers["Content-Length"] = "1000";
        internet.body.assign(size, 'n');
        NoSignatures verifier;
        tarvo::platform::StdFileSystem files;
        tarvo::fakes::FakeEventPump pump;
        RecordingView view;
        tarvo::UpdateDownload download(internet, verifier, files, pump, view);
        ASSERT_TRUE(download.start({"http://127.0.0.1:9", "key"}, target));
        for (int state : {8, 12}) internet.state(state);
        tarvo::UpdateReport report(UpdateProblem::Incomplete);
        report.received = static_cast<std::int64_t>(size);
        report.expected = 1000;
        EXPECT_EQ(view.lines.end()[-2], "! " + tarvo::UpdateProblemText(report, "settings.ini"));
        EXPECT_EQ(internet.requests.size(), 1u);  // no signature fetched
        EXPECT_EQ(std::filesystem::file_size(target), 3u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

}  // namespace
