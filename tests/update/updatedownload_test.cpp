#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "fakes/fake_eventpump.h"
#include "fakes/fake_internet.h"
#include "fakes/fake_packages.h"
#include "platform/debian/posixprogramswap.h"
#include "platform/stdfs/stdfilesystem.h"
#include "settings/language.h"
#include "settings/textcatalogue.h"
#include "update/minisigntool.h"
#include "update/printabletext.h"
#include "update/releasename.h"
#include "update/updateconfig.h"
#include "update/updatedownload.h"
#include "update/updatetexts.h"

namespace {

using tarvo::UpdateProblem;
using tarvo::test::ReadText;
using tarvo::test::WriteText;
namespace fs = std::filesystem;

// Workers answer through the event loop of this thread.
void NeedEventLoop() {
    static int argc = 1;
    static char name[] = "updatedownload_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// `body` followed by the declaration of a program that carries its modules, as the
// single-file build marks its programs: what an update may install.
std::string CarryingModules(const std::string& body) {
    return body + '\0' + tarvo::platform::kModulesMarker + tarvo::platform::kModulesEmbedded + '\0';
}

// A Tarvo program file of `version`, as the single-file build marks one, executable.
void WriteProgram(const std::string& path, const std::string& version,
                  const std::string& body = "program") {
    WriteText(path, CarryingModules(std::string("\x7f"
                                                "ELF ") +
                                    body + '\0' + tarvo::platform::kProgramMarker + version + '\0' +
                                    "rest"));
    fs::permissions(path, fs::perms(0755));
}

// The files in the folder but the update's lock and record.
int FilesIn(const std::string& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().find(".installed") == std::string::npos;
    return count;
}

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

// Every file counts as signed, with `comment` as its trusted comment.
class NoSignatures : public tarvo::platform::SignatureVerifier {
public:
    std::string comment = "tarvo 99 linux-x86_64";
    bool isPublicKey(const std::string&) override { return true; }
    tarvo::platform::SignatureVerdict verifyFile(const std::string&, const std::string&,
                                                 const std::string&,
                                                 const std::atomic<bool>*) override {
        return {tarvo::platform::SignatureCheck::Good, comment};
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
    NeedEventLoop();
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString() + "/tarvo";
    WriteProgram(target, "1.145");
    const std::string old = ReadText(target);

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
        ASSERT_TRUE(QTest::qWaitFor([&] { return internet.onState != nullptr; }, 10000));
        EXPECT_EQ(internet.limit.maxBytes, tarvo::kProgramLimit);
        EXPECT_GE(internet.limit.into, 0);  // the body goes straight into the staged file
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
        EXPECT_EQ(ReadText(target), old);
        EXPECT_EQ(FilesIn(dir.path().toStdString()), 1);
    }
}

// A body shorter or longer than its announced length is never kept, and the message gives
// both counts.
TEST(UpdateDownload, BodyOfAnotherLengthIsNotKept) {
    NeedEventLoop();
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString() + "/tarvo";
    WriteProgram(target, "1.145");
    const std::string old = ReadText(target);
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return internet.onState != nullptr; }, 10000));
        for (int state : {8, 12}) internet.state(state);
        tarvo::UpdateReport report(UpdateProblem::Incomplete);
        report.received = static_cast<std::int64_t>(size);
        report.expected = 1000;
        EXPECT_EQ(view.lines.end()[-2], "! " + tarvo::UpdateProblemText(report, "settings.ini"));
        EXPECT_EQ(internet.requests.size(), 1u);  // no signature fetched
        EXPECT_EQ(ReadText(target), old);
        EXPECT_EQ(FilesIn(dir.path().toStdString()), 1);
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

// A program file in a system folder, reached through a link that leaves its folder, or
// listed by a package is never replaced, though this process may write it: nothing is
// fetched, the message names the file (and where the link leads, or the package), and the
// file stays as it was.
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
        std::string leadsTo;
    };
    const Case cases[] = {
        {"/usr/bin/env", false, UpdateProblem::InSystemFolder, "/usr/bin/env", ""},
        {link, false, UpdateProblem::LinkOutsideFolder, link,
         fs::canonical("/usr/bin/env").string()},
        {own, true, UpdateProblem::OwnedByPackage, own, ""},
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
        report.leadsTo = c.leadsTo;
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

// Runs one download of `body`, signed as `comment`, over `target` to its end; the lines the
// view heard.
struct Attempt {
    tarvo::fakes::FakeInternet internet;
    NoSignatures verifier;
    tarvo::fakes::FakePackages packages;
    tarvo::platform::debian::PosixProgramSwap swap;
    tarvo::platform::StdFileSystem files;
    tarvo::fakes::FakeEventPump pump;
    RecordingView view;

    std::vector<std::string> update(const std::string& target, const std::string& body,
                                    const std::string& comment) {
        NeedEventLoop();
        verifier.comment = comment;
        internet.body.assign(body.begin(), body.end());
        internet.headers["Content-Length"] = std::to_string(body.size());
        internet.pages[std::string("http://127.0.0.1:9") + tarvo::kSignaturePath] = {true, 200,
                                                                                     "sig"};
        tarvo::UpdateDownload download(internet, verifier, packages, swap, files, pump, view);
        EXPECT_TRUE(download.start({"http://127.0.0.1:9", "key"}, target));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return internet.onState != nullptr || !download.running(); }, 10000));
        if (download.running())
            for (int state : {8, 12}) internet.state(state);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !download.running(); }, 10000));
        return view.lines;
    }
};

std::string NotNewer(const std::string& offered, const std::string& ours) {
    tarvo::UpdateReport report(UpdateProblem::ReleaseNotNewer);
    report.offered = offered;
    report.ours = ours;
    return "! " + tarvo::UpdateProblemText(report, "settings.ini");
}

// A release must be newer than the program file it replaces: the version the last update
// recorded for exactly these bytes, else the version the file declares; never this build's
// own. A replay of an older or the same release changes nothing, the backup included.
TEST(UpdateDownload, OnlyANewerReleaseReplacesTheProgram) {
    const std::string machine = "linux-x86_64";
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string target = folder + "/tarvo";
    WriteProgram(target, "1.147", "original");
    const std::string original = ReadText(target);

    // Older than what the file declares, though newer than this build.
    EXPECT_EQ(Attempt().update(target, "new", "tarvo 1.146 " + machine).end()[-2],
              NotNewer("1.146", "1.147"));
    EXPECT_EQ(ReadText(target), original);

    // A newer one goes in; the body declares 1.140, its signature 1.148: the record holds.
    std::string installed;
    {
        WriteProgram(folder + "/body", "1.140", "b1.148");
        installed = ReadText(folder + "/body");
        fs::remove(folder + "/body");
        EXPECT_EQ(Attempt().update(target, installed, "tarvo 1.148 " + machine).end()[-2],
                  "installed");
        EXPECT_EQ(ReadText(target), installed);
        EXPECT_EQ(ReadText(target + ".old"), original);
    }
    for (const char* replay : {"1.148", "1.147", "1.141"}) {
        SCOPED_TRACE(replay);
        WriteProgram(folder + "/body", replay, "replay");
        const std::string body = ReadText(folder + "/body");
        fs::remove(folder + "/body");
        EXPECT_EQ(Attempt()
                      .update(target, body, std::string("tarvo ") + replay + " " + machine)
                      .end()[-2],
                  NotNewer(replay, "1.148"));
        EXPECT_EQ(ReadText(target), installed);
        EXPECT_EQ(ReadText(target + ".old"), original);  // the original stays the backup
    }

    // Changed since (another build put there by hand): its own word counts.
    WriteProgram(target, "1.140", "by hand");
    const std::string newer = CarryingModules("newer");
    EXPECT_EQ(Attempt().update(target, newer, "tarvo 1.141 " + machine).end()[-2], "installed");
    EXPECT_EQ(ReadText(target), newer);
}

// Only a regular, executable file that declares itself a Tarvo program is replaced, and a
// link only within its own folder; anything else is refused before anything is fetched.
TEST(UpdateDownload, OnlyTarvosOwnProgramFileIsReplaced) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/bin";
    const std::string elsewhere = dir.path().toStdString() + "/etc";
    fs::create_directory(folder);
    fs::create_directory(elsewhere);
    WriteProgram(folder + "/tarvo-1.145", "1.145");
    WriteProgram(elsewhere + "/tarvo", "1.145");
    WriteText(elsewhere + "/passwd", "root:x:0:0\n");
    WriteText(folder + "/script", "#!/bin/sh\necho no marker\n");
    fs::permissions(folder + "/script", fs::perms(0755));
    WriteProgram(folder + "/not-executable", "1.145");
    fs::permissions(folder + "/not-executable", fs::perms(0644));
    ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0755), 0);

    struct Case {
        const char* name;
        std::string target;  // made a link to `to` when that is set
        std::string to;
        std::optional<UpdateProblem> problem;  // nothing: installed into `changed`
        std::string changed;
    };
    const Case cases[] = {
        {"link out of the folder to a system file", folder + "/a", elsewhere + "/passwd",
         UpdateProblem::LinkOutsideFolder, ""},
        {"link out of the folder to a program", folder + "/b", elsewhere + "/tarvo",
         UpdateProblem::LinkOutsideFolder, ""},
        {"link up and back in", folder + "/c", "../bin/tarvo-1.145", std::nullopt,
         folder + "/tarvo-1.145"},
        {"no marker", folder + "/script", "", UpdateProblem::NotAProgram, ""},
        {"not executable", folder + "/not-executable", "", UpdateProblem::NotAProgram, ""},
        {"link to a pipe", folder + "/d", "fifo", UpdateProblem::NotAProgram, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.to.empty()) fs::create_symlink(c.to, c.target);
        std::map<std::string, std::string> before;
        for (const std::string& f : {elsewhere + "/passwd", elsewhere + "/tarvo",
                                     folder + "/script", folder + "/not-executable"})
            before[f] = ReadText(f);
        Attempt run;
        const auto lines = run.update(c.target, CarryingModules("new"), "tarvo 1.146 linux-x86_64");
        ASSERT_GE(lines.size(), 2u);
        if (c.problem) {
            EXPECT_EQ(lines.end()[-2].rfind("! ", 0), 0u) << lines.end()[-2];
            tarvo::UpdateReport report(*c.problem);
            report.detail = c.target;
            if (*c.problem == UpdateProblem::LinkOutsideFolder)
                report.leadsTo = fs::canonical(c.to).string();
            if (*c.problem == UpdateProblem::NotAProgram && !c.to.empty())
                report.detail = folder + "/" + c.to;
            EXPECT_EQ(lines.end()[-2], "! " + tarvo::UpdateProblemText(report, "settings.ini"));
            EXPECT_TRUE(run.internet.requests.empty());
        } else {
            EXPECT_EQ(lines.end()[-2], "installed");
            EXPECT_EQ(ReadText(c.changed), CarryingModules("new"));
            EXPECT_TRUE(fs::is_symlink(c.target));
        }
        for (const auto& [file, text] : before) EXPECT_EQ(ReadText(file), text) << file;
        EXPECT_FALSE(fs::exists(elsewhere + "/passwd.old"));
        EXPECT_FALSE(fs::exists(elsewhere + "/tarvo.old"));
    }
}

// While one update holds the program's lock, another one says so and fetches nothing.
TEST(UpdateDownload, SecondUpdateOfTheSameProgramIsRefused) {
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString() + "/tarvo";
    WriteProgram(target, "1.145");
    const std::string old = ReadText(target);
    tarvo::platform::debian::PosixProgramSwap other;
    bool busy = false;
    auto held = other.lock(target, busy);
    ASSERT_TRUE(held);
    Attempt run;
    const auto lines = run.update(target, "new", "tarvo 1.146 linux-x86_64");
    tarvo::UpdateReport report(UpdateProblem::AlreadyRunning);
    report.detail = target;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.end()[-2], "! " + tarvo::UpdateProblemText(report, "settings.ini"));
    EXPECT_TRUE(run.internet.requests.empty());
    EXPECT_EQ(ReadText(target), old);
    held.reset();
    EXPECT_EQ(
        Attempt().update(target, CarryingModules("new"), "tarvo 1.146 linux-x86_64").end()[-2],
        "installed");
}

// A release must declare that it carries its modules: one that does not would load module
// files of its own version that an update does not bring, so it is refused after its
// signature is checked and before anything is replaced: the program and its backup keep
// their bytes and no temporary file stays. The declaration counts only whole and exact,
// and wherever it lies in the file.
TEST(UpdateDownload, ReleaseWithoutItsModulesIsRefused) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string target = folder + "/tarvo";
    const std::string marker = tarvo::platform::kModulesMarker;
    const std::string embedded = tarvo::platform::kModulesEmbedded;
    const std::string padding((1 << 20) - 20, 'p');  // the marker crosses the first block's end
    struct Case {
        const char* name;
        std::string body;
        bool installed;
    };
    const Case cases[] = {
        {"no declaration",
         "\x7f"
         "ELF new",
         false},
        {"the reader's own strings", "new" + marker + '\0' + embedded + '\0', false},
        {"modules as files", "new" + marker + "files", false},
        {"cut at the end", "new" + marker + "embedde", false},
        {"declared", "new" + marker + embedded, true},
        {"declared across blocks", padding + marker + embedded + "rest", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteProgram(target, "1.145", "current");
        WriteText(target + ".old", "kept backup");
        const std::string current = ReadText(target);
        Attempt run;
        const auto lines = run.update(target, c.body, "tarvo 1.146 linux-x86_64");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(run.internet.requests.size(), 2u);  // the program and its signature
        if (c.installed) {
            EXPECT_EQ(lines.end()[-2], "installed");
            EXPECT_EQ(ReadText(target), c.body);
            EXPECT_EQ(ReadText(target + ".old"), current);
            continue;
        }
        tarvo::UpdateReport report(UpdateProblem::ModulesNotCarried);
        report.offered = "1.146";
        EXPECT_EQ(lines.end()[-2], "! " + tarvo::UpdateProblemText(report, "settings.ini"));
        EXPECT_EQ(ReadText(target), current);
        EXPECT_EQ(ReadText(target + ".old"), "kept backup");
        EXPECT_EQ(FilesIn(folder), 2);  // the program and its backup, no temporary file
    }
}

// The messages about the key, the program file, a running update and an untrusted server
// read wholly in German and Finnish: every line of them has its translation.
TEST(UpdateTexts, TranslatedLineByLine) {
    std::vector<tarvo::UpdateReport> reports;
    for (UpdateProblem p :
         {UpdateProblem::NoPublicKey, UpdateProblem::BadPublicKey, UpdateProblem::LinkOutsideFolder,
          UpdateProblem::NotAProgram, UpdateProblem::AlreadyRunning, UpdateProblem::ReleaseNotNewer,
          UpdateProblem::TransferError, UpdateProblem::ModulesNotCarried}) {
        tarvo::UpdateReport report(p);
        report.detail = "/home/ann/bin/tarvo";
        report.leadsTo = "/etc/passwd";
        report.offered = "1.146";
        report.ours = "1.147";
        report.failure = tarvo::platform::TransferFailure::Untrusted;
        reports.push_back(report);
    }
    for (const char* name : {"German.lng", "Finnish.lng"}) {
        SCOPED_TRACE(name);
        tarvo::TextCatalogue texts;
        tarvo::LanguageTable table;
        ASSERT_TRUE(table.read(std::string(TARVO_SOURCE_DIR) + "/Language/" + name, texts));
        for (const tarvo::UpdateReport& report : reports) {
            const std::string english = tarvo::UpdateProblemText(report, "settings.ini");
            const std::string shown = texts.translate(english);
            std::size_t start = 0, at = 0;
            std::vector<std::string> lines;
            while ((at = english.find("\r\n", start)) != std::string::npos) {
                lines.push_back(english.substr(start, at - start));
                start = at + 2;
            }
            lines.push_back(english.substr(start));
            for (const std::string& line : lines)
                EXPECT_EQ(shown.find(line), std::string::npos)
                    << "untranslated: " << line << "\nin: " << shown;
        }
    }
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
