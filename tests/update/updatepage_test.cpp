#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include "fakes/fake_dialogs.h"
#include "fakes/fake_settingsstore.h"
#include "platform/curl/curlinternet.h"
#include "platform/curl/sodiumverifier.h"
#include "platform/debian/dpkgpackages.h"
#include "platform/debian/posixprogramswap.h"
#include "platform/qt/qteventpump.h"
#include "platform/stdfs/stdfilesystem.h"
#include "update/httpserver.h"
#include "update/minisigntool.h"
#include "update/updateconfig.h"
#include "update/updatecontroller.h"
#include "update/updatepage.h"
#include "update/updatetexts.h"

namespace {

using tarvo::UpdatePageServices;
using tarvo::UpdateProblem;
using tarvo::UpdateReport;
using tarvo::test::HttpServer;
using tarvo::test::MinisignKey;
using tarvo::test::ReadText;
using tarvo::test::WriteText;
namespace fs = std::filesystem;

// A window program of this build's version, marked as the build marks it.
const std::string kOldProgram =
    "#!/bin/sh\n# TARVO-PROGRAM-VERSION:" TARVO_VERSION "\necho old program\n";

QByteArray Hash(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A new program of `size` bytes that ends in the declaration of a program that carries its
// modules, as the single-file build marks its programs.
QByteArray Program(int size) {
    const QByteArray declaration("TARVO-PROGRAM-MODULES:embedded");
    QByteArray body(size - declaration.size(), '\0');
    for (int i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    return body + declaration;
}

// The most memory this process has held so far (VmHWM), in bytes.
std::int64_t PeakMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return -1;
}

// The window system's event pump, noting the page's status text and bar value each time the
// download lets events through, which it does before every chunk.
class WatchingPump : public tarvo::platform::EventPump {
public:
    std::function<void()> onPump;
    void processPendingEvents(bool excludeUserInput, int maxWaitMs) override {
        if (onPump) onPump();
        real_.processPendingEvents(excludeUserInput, maxWaitMs);
    }

private:
    tarvo::platform::QtEventPump real_;
};

// A file system whose program file cannot be written, as under /usr for a user.
class ReadOnlyProgram : public tarvo::platform::StdFileSystem {
public:
    bool isWritableFile(const std::string&) override { return false; }
};

class UpdatePageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "updatepage_test";
        static char* argv[] = {name, nullptr};
        if (!qApp) new QApplication(argc, argv);
    }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString();
        ASSERT_TRUE(key.make(folder, "server"));
        ASSERT_TRUE(otherKey.make(folder, "stranger"));
        fs::create_directory(folder + "/bin");
        target = folder + "/bin/tarvo";
        WriteText(target, kOldProgram);
        fs::permissions(target, fs::perms(0755));
        oldHash = Hash(target);
        configure(server.base(), key.publicLine());
    }

    void configure(const std::string& base, const std::string& publicKey) {
        store.values[{"Tarvo", "Update", "Server"}] = base;
        store.values[{"Tarvo", "Update", "PublicKey"}] = publicKey;
    }

    // The page with its behaviour over `files`.
    void openPage(tarvo::platform::FileSystem& files) {
        auto* updatePage = new tarvo::UpdatePage(
            nullptr, tarvo::UpdatePageServices{internet, verifier, packages, swap, files, pump,
                                               dialogs, store, "settings.ini", target});
        page.reset(updatePage);
        controller = updatePage->controller();
    }
    void openPage() { openPage(realFiles); }

    // Publishes `program` with a signature: by the server's key, by another key, of other
    // content, or none.
    enum class Signed { Good, OtherKey, OtherContent, None };
    void publish(const QByteArray& program, Signed how) {
        const std::string file = folder + "/published";
        WriteText(file, program.toStdString());
        const std::string signature = folder + "/published.minisig";
        server.set(tarvo::kProgramPath, HttpServer::ok(program));
        switch (how) {
            case Signed::Good:
                ASSERT_TRUE(key.sign(file, signature, false, release));
                break;
            case Signed::OtherKey:
                ASSERT_TRUE(otherKey.sign(file, signature, false, release));
                break;
            case Signed::OtherContent:
                WriteText(file, program.toStdString() + "!");
                ASSERT_TRUE(key.sign(file, signature, false, release));
                break;
            case Signed::None:
                server.remove(tarvo::kSignaturePath);
                return;
        }
        server.set(tarvo::kSignaturePath,
                   HttpServer::ok(QByteArray::fromStdString(ReadText(signature))));
    }

    template <typename T>
    T* control(const char* name) {
        return page->findChild<T*>(name);
    }

    // Clicks Update and waits for the download to end.
    void update() {
        control<QPushButton>("cmdUpdate")->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !controller->download().running(); }, 20000));
    }

    std::string problem(UpdateProblem p, int status = 0) {
        UpdateReport report{p};
        report.httpStatus = status;
        return tarvo::UpdateProblemText(report, "settings.ini");
    }
    std::string transferProblem(tarvo::platform::TransferFailure failure, std::int64_t received = 0,
                                std::int64_t expected = 0) {
        UpdateReport report{UpdateProblem::TransferError};
        report.failure = failure;
        report.received = received;
        report.expected = expected;
        return tarvo::UpdateProblemText(report, "settings.ini");
    }

    bool programUnchanged() {
        bool leftovers = false;
        for (const auto& entry : fs::directory_iterator(folder + "/bin"))
            leftovers |= entry.path().filename() != "tarvo" &&
                         entry.path().filename() != ".tarvo.installed";  // lock and record
        return Hash(target) == oldHash && !leftovers;
    }

    QTemporaryDir dir;
    std::string folder, target;
    QByteArray oldHash;
    MinisignKey key, otherKey;
    // A newer release for this machine, as a signature names it.
    const std::string release = "tarvo " TARVO_VERSION ".1 linux-" + tarvo::test::MachineName();
    HttpServer server;
    tarvo::fakes::FakeSettingsStore store;
    tarvo::fakes::FakeDialogs dialogs;
    tarvo::platform::StdFileSystem realFiles;
    WatchingPump pump;
    tarvo::platform::curl::CurlInternet internet{2};  // seconds: a silent server fails fast
    tarvo::platform::curl::SodiumVerifier verifier;
    tarvo::platform::debian::DpkgPackages packages;
    tarvo::platform::debian::PosixProgramSwap swap;
    std::unique_ptr<QWidget> page;
    tarvo::UpdateController* controller = nullptr;
};

// A signed program replaces the target by rename: new content, the old one kept beside it
// as the backup, the executable bit kept, the completion message with the information icon.
TEST_F(UpdatePageTest, GoodSignatureInstallsAndKeepsTheBackup) {
    openPage();
    const QByteArray program = Program(1000);
    publish(program, Signed::Good);
    update();

    EXPECT_EQ(ReadText(target), program.toStdString());
    EXPECT_EQ(ReadText(target + ".old"), kOldProgram);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0755));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, tarvo::kUpdateCompleteText);
    EXPECT_EQ(dialogs.messageBoxes[0].style, tarvo::platform::MB_ICONINFORMATION);
    EXPECT_EQ(dialogs.messageBoxes[0].title, "Tarvo");
    EXPECT_EQ(control<QLabel>("lblProgressInfo")->text(), "Already download 1024 Bytes(102%)");
    EXPECT_EQ(control<QProgressBar>("XpPb")->value(), 102);
    EXPECT_EQ(control<QProgressBar>("XpPb")->text(), "102%");
    EXPECT_EQ(server.requests,
              (std::vector<std::string>{tarvo::kProgramPath, tarvo::kSignaturePath}));
    // One real transfer passes every state in order.
    EXPECT_EQ(controller->download().states(),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));
}

// As the body arrives, the whole chunks of 512 bytes so far (the last counted whole) show
// their count times 512 and the percentage of the announced length, rounded down, in the
// status text and the bar: both may pass the length.
TEST_F(UpdatePageTest, ProgressCountsWholeChunks) {
    openPage();
    struct Case {
        int size;
        std::vector<std::pair<std::string, int>> shown;
    };
    const Case cases[] = {
        {1000,
         {{"Already download 512 Bytes(51%)", 51}, {"Already download 1024 Bytes(102%)", 102}}},
        {1024,
         {{"Already download 512 Bytes(50%)", 50}, {"Already download 1024 Bytes(100%)", 100}}},
    };
    auto* bar = control<QProgressBar>("XpPb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<std::pair<std::string, int>> seen;
        const auto connection = QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
            const std::string text = control<QLabel>("lblProgressInfo")->text().toStdString();
            if (text.rfind("Already download", 0) == 0) seen.emplace_back(text, value);
        });
        publish(Program(c.size), Signed::Good);
        // 50 bytes every 30 ms: the first chunk is incomplete for a third of a second at
        // least, longer than the progress is held back.
        server.set(tarvo::kProgramPath, HttpServer::slowBody(Program(c.size), 30, 50));
        update();
        QObject::disconnect(connection);
        EXPECT_EQ(seen, c.shown);
        EXPECT_EQ(fs::file_size(target), static_cast<std::uintmax_t>(c.size));
        ASSERT_FALSE(dialogs.messages().empty());
        EXPECT_EQ(dialogs.messages().back(), tarvo::kUpdateCompleteText);
        // The next case starts from this build's own version again.
        WriteText(target, kOldProgram);
    }
}

// The body goes straight into the one file beside the program while it arrives: no spool
// elsewhere, no copy once it is complete.
TEST_F(UpdatePageTest, BodyIsWrittenBesideTheProgramAsItArrives) {
    openPage();
    const QByteArray program = Program(600);
    publish(program, Signed::Good);
    server.set(tarvo::kProgramPath, HttpServer::slowBody(program, 30, 20));
    control<QPushButton>("cmdUpdate")->click();
    std::uintmax_t midway = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& entry : fs::directory_iterator(folder + "/bin"))
                if (entry.path().filename().string().rfind(".tarvo-update-", 0) == 0) {
                    std::error_code ec;
                    midway = fs::file_size(entry.path(), ec);
                }
            return midway >= 100;
        },
        20000));
    EXPECT_LT(midway, 600u);
    EXPECT_TRUE(controller->download().running());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller->download().running(); }, 20000));
    EXPECT_EQ(ReadText(target), program.toStdString());
}

// Whatever goes wrong, the program file stays byte for byte as it was, no temporary file
// stays beside it, and the messages say why (never the completion message).
TEST_F(UpdatePageTest, FailuresLeaveTheProgramUnchanged) {
    openPage();
    const QByteArray program = Program(1500);
    using tarvo::platform::TransferFailure;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"wrong signature",
         [&] { publish(program, Signed::OtherContent); },
         {problem(UpdateProblem::SignatureBad)}},
        {"another key",
         [&] { publish(program, Signed::OtherKey); },
         {problem(UpdateProblem::SignatureOtherKey)}},
        {"no signature",
         [&] { publish(program, Signed::None); },
         {problem(UpdateProblem::SignatureMissing, 404)}},
        {"no content length",
         [&] {
             publish(program, Signed::Good);
             server.set(tarvo::kProgramPath, HttpServer::ok(program, QByteArray()));
         },
         {problem(UpdateProblem::NoLength)}},
        {"content length 0",
         [&] { server.set(tarvo::kProgramPath, HttpServer::ok(QByteArray(), "0")); },
         {problem(UpdateProblem::BadLength)}},
        // libcurl itself refuses such an answer: a transfer error, before any header.
        {"content length not a number",
         [&] { server.set(tarvo::kProgramPath, HttpServer::ok(program, "abc")); },
         {transferProblem(TransferFailure::BadAnswer)}},
        {"cut mid-body",
         [&] { server.set(tarvo::kProgramPath, HttpServer::ok(program.left(700), "1500")); },
         {transferProblem(TransferFailure::Cut, 700, 1500)}},
        {"program missing on the server",
         [&] { server.remove(tarvo::kProgramPath); },
         {problem(UpdateProblem::ServerRefused, 404)}},
        {"redirect",
         [&] {
             server.set(tarvo::kProgramPath,
                        QByteArray("HTTP/1.1 301 Moved Permanently\r\nLocation: "
                                   "http://elsewhere.example/Update/Tarvo.exe\r\n"
                                   "Content-Length: 0\r\n\r\n"));
         },
         {problem(UpdateProblem::ServerRefused, 301)}},
        {"server never answers",
         [&] {
             server.set(tarvo::kProgramPath, HttpServer::Route{{}, true});
         },
         {transferProblem(TransferFailure::TimedOut)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messageBoxes.clear();
        c.arrange();
        update();
        EXPECT_EQ(dialogs.messages(), c.messages);
        for (const auto& box : dialogs.messageBoxes) {
            EXPECT_EQ(box.style, tarvo::platform::MB_ICONEXCLAMATION);
            EXPECT_EQ(box.title, "Tarvo");
            const std::string closing = "\r\nTarvo was not changed.";
            EXPECT_EQ(box.text.substr(box.text.size() - closing.size()), closing) << box.text;
        }
        EXPECT_TRUE(programUnchanged());
    }
}

// Answers that would bring too much are stopped as soon as their headers show it: no
// length, a length over the limit (the connection closes at once although the body never
// ends); the program stays as it was.
TEST_F(UpdatePageTest, OversizedAnswersStopAtTheHeaders) {
    openPage();
    const std::pair<QByteArray, std::string> cases[] = {
        {QByteArray(), problem(UpdateProblem::NoLength)},
        {QByteArray::number(tarvo::kProgramLimit + 1),
         [&] {
             UpdateReport report{UpdateProblem::TooLarge};
             report.expected = tarvo::kProgramLimit + 1;
             return tarvo::UpdateProblemText(report, "settings.ini");
         }()},
    };
    for (const auto& [length, message] : cases) {
        SCOPED_TRACE(length.toStdString());
        dialogs.messageBoxes.clear();
        server.set(tarvo::kProgramPath, HttpServer::endlessBody(length));
        update();
        EXPECT_EQ(dialogs.messages(), std::vector<std::string>{message});
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 5000));
        EXPECT_TRUE(programUnchanged());
    }
}

// An endless body within the limit is kept on disk, never in memory: after 64 MiB the
// process has grown by far less; when the server then cuts it, the message says how much
// arrived of how much, and nothing stays beside the program.
TEST_F(UpdatePageTest, EndlessBodyKeepsMemoryFlat) {
    openPage();
    const std::int64_t stated = tarvo::kProgramLimit - 1;
    server.set(tarvo::kProgramPath, HttpServer::endlessBody(QByteArray::number(stated)));
    const std::int64_t before = PeakMemory();
    control<QPushButton>("cmdUpdate")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.endlessBytesSent >= 64 << 20; }, 60000));
    EXPECT_LT(PeakMemory() - before, 24 << 20);
    server.closeConnections();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller->download().running(); }, 20000));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    const std::string cut =
        "With the host the correspondence come amiss...\r\nThe connection "
        "ended after ";
    EXPECT_EQ(dialogs.messages()[0].rfind(cut, 0), 0u) << dialogs.messages()[0];
    EXPECT_NE(dialogs.messages()[0].find(" of " + std::to_string(stated) + " bytes."),
              std::string::npos);
    EXPECT_TRUE(programUnchanged());
}

// A refused connection ends in the error state; a server that never answers does too,
// after the time-out, while the event loop keeps running (the window does not freeze).
TEST_F(UpdatePageTest, RefusedAndSilentServersEndInTheErrorState) {
    using tarvo::platform::TransferFailure;
    std::string refused;
    {
        HttpServer closed;
        refused = closed.base();
    }
    configure(refused, key.publicLine());
    openPage();
    update();
    EXPECT_EQ(controller->download().states().back(), 11);
    EXPECT_EQ(dialogs.messages(),
              std::vector<std::string>{transferProblem(TransferFailure::NoConnection)});

    configure(server.base(), key.publicLine());
    server.set(tarvo::kProgramPath, HttpServer::Route{{}, true});
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    QElapsedTimer clock;
    clock.start();
    control<QPushButton>("cmdUpdate")->click();
    EXPECT_LT(clock.elapsed(), 500);  // the click returns at once
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller->download().running(); }, 20000));
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_GE(ticks, 20);
    EXPECT_EQ(controller->download().states().back(), 11);
    EXPECT_TRUE(programUnchanged());
}

// An HTTPS server whose certificate no authority of the system vouches for is refused, and
// the message says so.
TEST_F(UpdatePageTest, UntrustedCertificateIsNamed) {
    const std::string cert = folder + "/cert.pem", keyFile = folder + "/key.pem";
    QProcess make;
    make.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                           "/CN=127.0.0.1", "-keyout", QString::fromStdString(keyFile), "-out",
                           QString::fromStdString(cert)});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    QTcpServer probe;  // a free port for the TLS server
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess tls;
    tls.start("openssl",
              {"s_server", "-accept", QString::number(port), "-cert", QString::fromStdString(cert),
               "-key", QString::fromStdString(keyFile), "-www", "-quiet"});
    ASSERT_TRUE(tls.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(200);
        },
        20000));
    configure("https://127.0.0.1:" + std::to_string(port), key.publicLine());
    openPage();
    update();
    tls.kill();
    tls.waitForFinished(10000);
    EXPECT_EQ(
        dialogs.messages(),
        std::vector<std::string>{transferProblem(tarvo::platform::TransferFailure::Untrusted)});
    EXPECT_NE(dialogs.messages()[0].find("certificate is not trusted"), std::string::npos);
    EXPECT_TRUE(programUnchanged());
}

// Behind an HTTPS proxy, the proxy's "200 Connection established" is not the server's
// answer: no header state, no "Err...", only the failure of the tunnel that then breaks.
TEST_F(UpdatePageTest, ProxyAnswerIsNotTheServers) {
    HttpServer proxy;
    const std::string tunnel = "127.0.0.1:" + std::to_string(server.port());
    proxy.set(tunnel, QByteArray("HTTP/1.1 200 Connection established\r\n\r\n"));
    const QByteArray saved = qgetenv("https_proxy");
    qputenv("https_proxy", QByteArray::fromStdString(proxy.base()));
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    configure("https://" + tunnel, key.publicLine());
    openPage();
    update();
    if (saved.isNull())
        qunsetenv("https_proxy");
    else
        qputenv("https_proxy", saved);
    EXPECT_EQ(proxy.requests, std::vector<std::string>{tunnel});
    const std::vector<int>& states = controller->download().states();
    EXPECT_EQ(std::count(states.begin(), states.end(), 8), 0);
    EXPECT_EQ(states.back(), 11);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].rfind("With the host the correspondence come amiss...", 0), 0u)
        << dialogs.messages()[0];
    EXPECT_TRUE(programUnchanged());
}

// Check shows the server's text unchanged when it arrives, each click fetching it again
// (clicks while one runs are ignored); a failed fetch leaves the box as it was.
TEST_F(UpdatePageTest, CheckShowsTheLatestVersionText) {
    openPage();
    auto* text = control<QPlainTextEdit>("txtCheck");
    server.set(tarvo::kVersionPath, HttpServer::ok("Tarvo 1.146\nNew: signed updates\n"));
    control<QPushButton>("cmdCheck")->click();
    EXPECT_TRUE(text->toPlainText().isEmpty());  // not fetched on the UI thread
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text->toPlainText().isEmpty(); }, 10000));
    EXPECT_EQ(text->toPlainText(), "Tarvo 1.146\nNew: signed updates\n");

    server.set(tarvo::kVersionPath, HttpServer::ok("Tarvo 1.147"));
    control<QPushButton>("cmdCheck")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->toPlainText() == "Tarvo 1.147"; }, 10000));
    EXPECT_EQ(server.requests,
              (std::vector<std::string>{tarvo::kVersionPath, tarvo::kVersionPath}));

    // Clicks while a check runs start nothing more.
    // While a check runs the status says the host is being contacted; the answer clears it.
    auto* status = control<QLabel>("lblProgressInfo");
    server.set(tarvo::kVersionPath, HttpServer::Route{HttpServer::ok("Tarvo 1.148"), false, 400});
    for (int click = 0; click < 4; ++click) control<QPushButton>("cmdCheck")->click();
    EXPECT_EQ(status->text(), "Just contact the host...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->toPlainText() == "Tarvo 1.148"; }, 10000));
    EXPECT_EQ(server.requests.size(), 3u);
    EXPECT_TRUE(status->text().isEmpty());
    EXPECT_TRUE(dialogs.messageBoxes.empty());

    // A failed check keeps the text, clears the status and says what failed.
    server.set(tarvo::kVersionPath,
               HttpServer::Route{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\ncut"});
    control<QPushButton>("cmdCheck")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messageBoxes.empty(); }, 10000));
    EXPECT_EQ(server.requests.size(), 4u);
    EXPECT_EQ(text->toPlainText(), "Tarvo 1.148");
    EXPECT_TRUE(status->text().isEmpty());
    UpdateReport cut{UpdateProblem::TransferError};
    cut.failure = tarvo::platform::TransferFailure::Cut;
    cut.forCheck = true;
    EXPECT_EQ(dialogs.messages(),
              std::vector<std::string>{tarvo::UpdateProblemText(cut, "settings.ini")});
    EXPECT_EQ(dialogs.messageBoxes[0].style, tarvo::platform::MB_ICONEXCLAMATION);
}

// A second Update while a download runs is ignored: one request, one outcome.
TEST_F(UpdatePageTest, SecondUpdateWhileRunningIsIgnored) {
    openPage();
    const QByteArray program = Program(1024);
    publish(program, Signed::Good);
    server.set(tarvo::kProgramPath, HttpServer::Route{HttpServer::ok(program), false, 500});
    control<QPushButton>("cmdUpdate")->click();
    QTest::qWait(100);
    control<QPushButton>("cmdUpdate")->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller->download().running(); }, 20000));
    EXPECT_EQ(server.requests,
              (std::vector<std::string>{tarvo::kProgramPath, tarvo::kSignaturePath}));
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{tarvo::kUpdateCompleteText});
    EXPECT_EQ(control<QLabel>("lblProgressInfo")->text(), "Already download 1024 Bytes(100%)");
    EXPECT_EQ(control<QProgressBar>("XpPb")->value(), 100);
}

// Closing the dialog (the page goes with it) cancels a running download at once, while the
// body trickles in or while the signature is awaited: the connection closes, no file stays
// beside the program, no message comes later, and Update on the next page works at once.
TEST_F(UpdatePageTest, ClosingThePageCancelsTheDownload) {
    const QByteArray program = Program(1024);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<bool()> running;  // true once the download is where the case closes it
    };
    const auto stagedFiles = [this] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder + "/bin"))
            count += entry.path().filename().string().rfind(".tarvo-update-", 0) == 0;
        return count;
    };
    const Case cases[] = {
        {"mid-body", [&] { server.set(tarvo::kProgramPath, HttpServer::slowBody(program, 100)); },
         [&] {
             const auto& states = controller->download().states();
             return std::find(states.begin(), states.end(), 8) != states.end();
         }},
        {"awaiting the signature",
         [&] {
             server.set(tarvo::kSignaturePath, HttpServer::Route{{}, true});
         },
         [&] {
             const auto& states = controller->download().states();
             return std::find(states.begin(), states.end(), 12) != states.end();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messageBoxes.clear();
        publish(program, Signed::Good);
        c.arrange();
        openPage();
        control<QPushButton>("cmdUpdate")->click();
        ASSERT_TRUE(QTest::qWaitFor(c.running, 10000));
        page.reset();
        EXPECT_EQ(stagedFiles(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 3000));
        QTest::qWait(300);
        EXPECT_TRUE(dialogs.messageBoxes.empty());
        EXPECT_TRUE(programUnchanged());
    }

    publish(program, Signed::Good);
    openPage();
    QElapsedTimer clock;
    clock.start();
    update();
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{tarvo::kUpdateCompleteText});
    EXPECT_EQ(ReadText(target), program.toStdString());
}

// A body that never stalls but never ends either (a byte every 100 ms) ends at the limit
// for a whole transfer.
TEST_F(UpdatePageTest, SlowBodyEndsAtTheTransferLimit) {
    tarvo::platform::curl::CurlInternet limited{2, 3};
    UpdatePageServices services{limited, verifier, packages, swap,           realFiles,
                                pump,    dialogs,  store,    "settings.ini", target};
    tarvo::UpdatePage slowPage(nullptr, services);
    server.set(tarvo::kProgramPath, HttpServer::slowBody(Program(1000), 100));
    QElapsedTimer clock;
    clock.start();
    slowPage.findChild<QPushButton*>("cmdUpdate")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !slowPage.controller()->download().running(); }, 20000));
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{
                                      transferProblem(tarvo::platform::TransferFailure::TimedOut)});
    EXPECT_TRUE(programUnchanged());
}

// A download that fails while a check runs stops its own transfer only: the check's answer
// still arrives and Check works afterwards.
TEST_F(UpdatePageTest, FailedDownloadLeavesTheCheckRunning) {
    openPage();
    auto* text = control<QPlainTextEdit>("txtCheck");
    server.set(tarvo::kVersionPath, HttpServer::Route{HttpServer::ok("Tarvo 1.146"), false, 600});
    server.set(tarvo::kProgramPath, HttpServer::ok(Program(1000), QByteArray()));
    control<QPushButton>("cmdCheck")->click();
    update();
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{problem(UpdateProblem::NoLength)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->toPlainText() == "Tarvo 1.146"; }, 10000));
    server.set(tarvo::kVersionPath, HttpServer::ok("Tarvo 1.147"));
    control<QPushButton>("cmdCheck")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return text->toPlainText() == "Tarvo 1.147"; }, 10000));
}

// Without a server, a key, or a writable program file nothing is fetched and the message
// says what to do.
TEST_F(UpdatePageTest, MissingConfigurationIsExplained) {
    ReadOnlyProgram readOnly;
    UpdateReport unwritable(UpdateProblem::TargetNotWritable);
    unwritable.detail = target;
    const std::string notWritable = tarvo::UpdateProblemText(unwritable, "settings.ini");
    struct Case {
        const char* name;
        std::string server, publicKey;
        bool readOnlyProgram;
        std::string message;
    };
    const Case cases[] = {
        {"no server", "", key.publicLine(), false, problem(UpdateProblem::NoServer)},
        {"server with a path", server.base() + "/x", key.publicLine(), false,
         problem(UpdateProblem::BadServer)},
        {"no key", server.base(), "", false, problem(UpdateProblem::NoPublicKey)},
        {"not a key", server.base(), "RWQ", false, problem(UpdateProblem::BadPublicKey)},
        {"program not writable", server.base(), key.publicLine(), true, notWritable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messageBoxes.clear();
        configure(c.server, c.publicKey);
        openPage(c.readOnlyProgram ? static_cast<tarvo::platform::FileSystem&>(readOnly)
                                   : realFiles);
        control<QPushButton>("cmdUpdate")->click();
        EXPECT_EQ(dialogs.messages(), std::vector<std::string>{c.message});
        EXPECT_FALSE(controller->download().running());
    }
    dialogs.messageBoxes.clear();
    configure("", key.publicLine());
    control<QPushButton>("cmdCheck")->click();
    UpdateReport noServerForCheck{UpdateProblem::NoServer};
    noServerForCheck.forCheck = true;
    EXPECT_EQ(dialogs.messages(),
              std::vector<std::string>{tarvo::UpdateProblemText(noServerForCheck, "settings.ini")});
    EXPECT_TRUE(server.requests.empty());
    EXPECT_NE(problem(UpdateProblem::NoServer).find("Update\\Server"), std::string::npos);
    EXPECT_NE(problem(UpdateProblem::NoServer).find("settings.ini"), std::string::npos);
    EXPECT_TRUE(programUnchanged());
}

}  // namespace
