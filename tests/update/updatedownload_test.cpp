#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fakes/fake_eventpump.h"
#include "fakes/fake_internet.h"
#include "fakes/fake_packages.h"
#include "platform/debian/posixprogramswap.h"
#include "platform/stdfs/stdfilesystem.h"
#include "update/printabletext.h"
#include "update/releasename.h"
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
    tarvo::platform::SignatureVerdict verifyFile(const std::string&, const std::string&,
                                                 const std::string&) override {
        return {tarvo::platform::SignatureCheck::Good, "tarvo 99 linux-x86_64"};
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

// The answer as the check at the headers reads it: an error status, or a Content-Length
// that is absent, not a 32-bit decimal above 0, or over the limit, stops the transfer there
// with one message; nothing is kept and no later state is heard.
TEST(UpdateDownload, AnswerCheckedAtHeaders) {
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString() + "/tarvo";
    std::ofstream(target) << "old";

    struct Case {
        int status;
        std::optional<std::string> length;
        UpdateProblem problem;
    };
    const Case cases[] = {
        {200, std::nullopt, UpdateProblem::NoLength},
        {200, "", UpdateProblem::NoLength},
        {200, "0", UpdateProblem::BadLength},
        {200, "-5", UpdateProblem::BadLength},
        {200, "abc", UpdateProblem::BadLength},
        {200, "12 34", UpdateProblem::BadLength},
        {200, "99999999999", UpdateProblem::BadLength},
        {200, std::to_string(tarvo::kProgramLimit + 1), UpdateProblem::TooLarge},
        {404, "9", UpdateProblem::ServerRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length.value_or("(none)") + " status " + std::to_string(c.status));
        tarvo::fakes::FakeInternet internet;
        internet.status = c.status;
        if (c.length) internet.headers["Content-Length"] = *c.length;
        internet.body.assign(700, 'n');
        NoSignatures verifier;
        tarvo::fakes::FakePackages packages;
        tarvo::platform::debian::PosixProgramSwap swap;
        tarvo::platform::StdFileSystem files;
        tarvo::fakes::FakeEventPump pump;
        RecordingView view;
        tarvo::UpdateDownload download(internet, verifier, packages, swap, files, pump, view);
        ASSERT_TRUE(download.start({"http://127.0.0.1:9", "key"}, target));
        EXPECT_EQ(internet.limit.maxBytes, tarvo::kProgramLimit);
        EXPECT_EQ(internet.limit.spoolFolder, dir.path().toStdString());
        for (int state : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}) internet.state(state);
        EXPECT_EQ(internet.cancels, 1);
        ASSERT_GE(view.lines.size(), 2u);
        EXPECT_EQ(view.lines.back(), "finished");
        EXPECT_EQ(view.lines.end()[-2].rfind("! ", 0), 0u);
        EXPECT_EQ(std::count_if(view.lines.begin(), view.lines.end(),
                                [](const std::string& l) { return l.rfind("! ", 0) == 0; }),
                  1);
        tarvo::UpdateReport report(c.problem);
        report.httpStatus = c.status;
        if (c.problem == UpdateProblem::TooLarge) report.expected = tarvo::kProgramLimit + 1;
        EXPECT_EQ(view.lines.end()[-2], "! " + tarvo::UpdateProblemText(report, "settings.ini"));
        EXPECT_FALSE(download.running());
        EXPECT_EQ(std::filesystem::file_size(target), 3u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// A body shorter or longer than its announced length is never kept, and the message gives
// both counts.
TEST(UpdateDownload, BodyOfAnotherLengthIsNotKept) {
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString() + "/tarvo";
    std::ofstream(target) << "old";
    for (const std::size_t size : {700u, 1200u}) {
        SCOPED_TRACE(size);
        tarvo::fakes::FakeInternet internet;
        internet.headers["Content-Length"] = "1000";
        internet.body.assign(size, 'n');
        NoSignatures verifier;
        tarvo::fakes::FakePackages packages;
        tarvo::platform::debian::PosixProgramSwap swap;
        tarvo::platform::StdFileSystem files;
        tarvo::fakes::FakeEventPump pump;
        RecordingView view;
        tarvo::UpdateDownload download(internet, verifier, packages, swap, files, pump, view);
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

// The folders the package manager keeps, and the ones it leaves to the user.
TEST(UpdateDownload, SystemFolders) {
    const std::pair<const char*, bool> cases[] = {
        {"/usr/bin/tarvo", true},
        {"/usr/lib/tarvo/tarvo", true},
        {"/bin/tarvo", true},
        {"/sbin/tarvo", true},
        {"/usr/local/bin/tarvo", false},
        {"/usrlocal/tarvo", false},
        {"/opt/tarvo/bin/tarvo", false},
        {"/home/ann/bin/tarvo", false},
        {"/home/ann/usr/bin/tarvo", false},
    };
    for (const auto& [path, system] : cases) EXPECT_EQ(tarvo::InSystemFolder(path), system) << path;
}

// A program file in a system folder (also reached through a link) or listed by a package is
// never replaced, though this process may write it: nothing is fetched, the message names
// the file (and the package), and the file stays as it was.
TEST(UpdateDownload, SystemAndPackagedProgramsAreRefused) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string own = folder + "/tarvo";
    std::ofstream(own) << "old";
    const std::string link = folder + "/tarvo-link";
    std::filesystem::create_symlink("/usr/bin/env", link);
    const auto envSize = std::filesystem::file_size("/usr/bin/env");

    struct Case {
        std::string target;
        bool packaged;
        UpdateProblem problem;
        std::string named;
    };
    const Case cases[] = {
        {"/usr/bin/env", false, UpdateProblem::InSystemFolder, "/usr/bin/env"},
        {link, false, UpdateProblem::InSystemFolder, "/usr/bin/env"},
        {own, true, UpdateProblem::OwnedByPackage, own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        tarvo::fakes::FakeInternet internet;
        NoSignatures verifier;
        tarvo::fakes::FakePackages packages;
        tarvo::platform::debian::PosixProgramSwap swap;
        if (c.packaged) packages.owners[c.target] = "tarvo";
        tarvo::platform::StdFileSystem files;
        tarvo::fakes::FakeEventPump pump;
        RecordingView view;
        tarvo::UpdateDownload download(internet, verifier, packages, swap, files, pump, view);
        ASSERT_TRUE(download.start({"http://127.0.0.1:9", "key"}, c.target));
        EXPECT_TRUE(internet.requests.empty());
        EXPECT_FALSE(download.running());
        tarvo::UpdateReport report(c.problem);
        report.detail = c.named;
        if (c.packaged) report.package = "tarvo";
        ASSERT_GE(view.lines.size(), 2u);
        EXPECT_EQ(view.lines.end()[-2], "! " + tarvo::UpdateProblemText(report, "settings.ini"));
        EXPECT_EQ(view.lines.back(), "finished");
    }
    EXPECT_EQ(std::filesystem::file_size(own), 3u);
    EXPECT_EQ(std::filesystem::file_size("/usr/bin/env"), envSize);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              2);
}

// A release's trusted comment: only "tarvo", this platform and a newer version pass;
// versions compare as numbers part by part.
TEST(UpdateDownload, ReleaseMustBeThisProgramNewerAndForThisPlatform) {
    using P = UpdateProblem;
    const std::pair<const char*, std::optional<P>> cases[] = {
        {"tarvo 1.146 linux-x86_64", std::nullopt},
        {"tarvo 1.145.1 linux-x86_64", std::nullopt},
        {"tarvo 1.1000 linux-x86_64", std::nullopt},
        {"tarvo  2.0\tlinux-x86_64 ", std::nullopt},
        {"tarvo 1.145 linux-x86_64", P::ReleaseNotNewer},
        {"tarvo 1.145.0 linux-x86_64", P::ReleaseNotNewer},
        {"tarvo 1.99 linux-x86_64", P::ReleaseNotNewer},
        {"tarvo 01.0145 linux-x86_64", P::ReleaseNotNewer},
        {"tarvo 1.146 linux-aarch64", P::ReleaseOtherPlatform},
        {"tarvo 1.146 windows-x86_64", P::ReleaseOtherPlatform},
        {"Tarvo 1.146 linux-x86_64", P::ReleaseOtherProgram},
        {"notes 1.146 linux-x86_64", P::ReleaseOtherProgram},
        {"timestamp:1765000000\tfile:tarvo\thashed", P::ReleaseUnnamed},
        {"tarvo 1.146", P::ReleaseUnnamed},
        {"tarvo 1.146 linux-x86_64 extra", P::ReleaseUnnamed},
        {"tarvo 1..146 linux-x86_64", P::ReleaseUnnamed},
        {"tarvo v1.146 linux-x86_64", P::ReleaseUnnamed},
        {"", P::ReleaseUnnamed},
    };
    for (const auto& [comment, problem] : cases) {
        SCOPED_TRACE(comment);
        const auto refusal = tarvo::CheckRelease(comment, "1.145", "linux-x86_64");
        EXPECT_EQ(refusal ? std::optional<P>(refusal->problem) : std::nullopt, problem);
    }
    EXPECT_GT(tarvo::CompareVersions("10.0", "9.99"), 0);
    EXPECT_EQ(tarvo::CompareVersions("1.0.0", "1"), 0);
    EXPECT_LT(tarvo::CompareVersions("1.145", "1.145.0.1"), 0);
    EXPECT_GT(tarvo::CompareVersions("1.99999999999999999999999", "1.2"), 0);
}

// Server text as a terminal or a message shows it: control characters, escape sequences
// and bytes that are not UTF-8 become '?', line ends stay only where asked for, and the cut
// falls between characters.
TEST(PrintableText, ReplacesWhatATerminalWouldObey) {
    struct Case {
        std::string in;
        std::size_t max;
        bool lines;
        std::string out;
    };
    const Case cases[] = {
        {"Tarvo 1.146\r\nNew: signed updates\n", 100, true, "Tarvo 1.146\nNew: signed updates\n"},
        {"Tarvo 1.146\r\nNew\ttab", 100, false, "Tarvo 1.146 New tab"},
        {"\x1b[2J\x1b]0;owned\x07red", 100, true, "?[2J?]0;owned?red"},
        {"bare\rreturn\x7f", 100, true, "bare?return?"},
        {"C1 \xc2\x9b"
         "31m and \x9b",
         100, true, "C1 ?31m and ?"},
        {"Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x8e\xb5",
         100, true,
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"overlong \xc0\xaf surrogate \xed\xa0\x80", 100, true, "overlong ?? surrogate ???"},
        {"\xe2\x82\xac\xe2\x82\xac", 5, true, "\xe2\x82\xac"},
        {std::string(10000, 'x'), 8192, true, std::string(8192, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.substr(0, 40));
        EXPECT_EQ(tarvo::PrintableText(c.in, c.max, c.lines), c.out);
    }
}

}  // namespace
