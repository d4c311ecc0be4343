#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <functional>
#include <vector>

#include "update/httpserver.h"
#include "update/minisigntool.h"
#include "update/updateconfig.h"

namespace {

using tarvo::test::HttpServer;
using tarvo::test::ReadText;
using tarvo::test::WriteText;
namespace fs = std::filesystem;

// A new program of `size` bytes of `fill` that ends in the declaration of a program that
// carries its modules, as the single-file build marks its programs.
QByteArray Release(int size, char fill) {
    const QByteArray declaration("TARVO-PROGRAM-MODULES:embedded");
    return QByteArray(size - declaration.size(), fill) + declaration;
}

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

class CliUpdateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "cli_update_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString();
        // The console program runs from a folder of its own, beside a window program that
        // it may replace; it finds its folder through its real path, so it is linked or
        // copied there, not symlinked.
        cli = folder + "/tarvo-cli";
        std::error_code ec;
        fs::create_hard_link(TARVO_CLI, cli, ec);
        if (ec) fs::copy_file(TARVO_CLI, cli);
        target = folder + "/tarvo";
        // A window program of this build's version, marked as the build marks it.
        oldProgram = "old window program\nTARVO-PROGRAM-VERSION:" + runningVersion() + "\n";
        WriteText(target, oldProgram);
        fs::permissions(target, fs::perms(0755));
        ASSERT_TRUE(key.make(folder, "server"));
    }

    void start(QProcess& process, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(folder + "/config"));
        env.insert("TARVO_TEST_MODULE_DIR", TARVO_MODULES);  // the copy's modules
        process.setProcessEnvironment(env);
        process.start(QString::fromStdString(cli), args);
    }

    Outcome finish(QProcess& process) {
        // The server answers from this thread's event loop while the program runs.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }

    Outcome run(const QStringList& args) {
        QProcess process;
        start(process, args);
        return finish(process);
    }

    // The version this tarvo-cli reports: what an update must pass.
    std::string runningVersion() {
        const Outcome version = run({"--version"});
        return version.out.substr(version.out.rfind(' ') + 1,
                                  version.out.find('\n') - version.out.rfind(' ') - 1);
    }

    // Publishes the program with a signature by the server's key (of other content unless
    // `signedByKey`) whose trusted comment is `release` (a newer release for this machine
    // when empty).
    void publish(const QByteArray& program, bool signedByKey, std::string release = {}) {
        if (release.empty())
            release = "tarvo " + runningVersion() + ".1 linux-" + tarvo::test::MachineName();
        const std::string file = folder + "/published";
        WriteText(file, program.toStdString() + (signedByKey ? "" : "tampered"));
        ASSERT_TRUE(key.sign(file, file + ".minisig", false, release == "-" ? "" : release));
        server.set(tarvo::kProgramPath, HttpServer::ok(program));
        server.set(tarvo::kSignaturePath,
                   HttpServer::ok(QByteArray::fromStdString(ReadText(file + ".minisig"))));
    }

    // The failure as the program reports it: its last line of standard error, which must
    // be the only line about it (no message-box text over several lines).
    static std::string failureLine(const std::string& err) {
        std::string text = err;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        const std::string last = text.substr(text.rfind('\n') + 1);
        EXPECT_EQ(last.rfind("tarvo-cli: ", 0), 0u) << err;
        EXPECT_EQ(err.find("\n "), std::string::npos) << err;
        EXPECT_EQ(err.find("Tarvo: "), std::string::npos) << err;
        return last;
    }

    // Files an update would leave beside the program: temporary files and the backup.
    int leftovers() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            count += name.rfind(".tarvo-", 0) == 0 || name == "tarvo.old";
        }
        return count;
    }

    QTemporaryDir dir{QString(TARVO_BUILD_DIR) + "/cli_update_XXXXXX"};
    std::string folder, cli, target, oldProgram;
    tarvo::test::MinisignKey key;
    HttpServer server;
};

// --check prints the version text; without a server it says what to set and fails.
TEST_F(CliUpdateTest, CheckPrintsTheVersionText) {
    server.set(tarvo::kVersionPath, HttpServer::ok("Tarvo 1.146\n"));
    const Outcome ok =
        run({"update", "--check", "--server", QString::fromStdString(server.base())});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out, "Tarvo 1.146\n");

    // What a terminal would obey is replaced, and only the start of a huge text is shown.
    const QByteArray hostile =
        "\x1b]0;owned\x07Tarvo 1.146\r\n\x1b[31mred\n" + QByteArray(1 << 20, 'x');
    server.set(tarvo::kVersionPath, HttpServer::ok(hostile));
    const Outcome shown =
        run({"update", "--check", "--server", QString::fromStdString(server.base())});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    const std::string start = "?]0;owned?Tarvo 1.146\n?[31mred\n";
    // The first 8 KiB that arrived, its CR LF shown as LF.
    const std::string expected =
        start + std::string(tarvo::kVersionTextLimit - start.size() - 1, 'x') + "\n";
    EXPECT_EQ(shown.out.size(), expected.size());
    EXPECT_TRUE(shown.out == expected) << shown.out.substr(0, 80);
    EXPECT_NE(shown.err.find("only its start is shown"), std::string::npos) << shown.err;

    const Outcome none = run({"update", "--check"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(failureLine(none.err).rfind("tarvo-cli: No update server is configured. Set ", 0),
              0u);
    EXPECT_NE(none.err.find("--server URL"), std::string::npos) << none.err;

    std::string refused;
    {
        HttpServer closed;
        refused = closed.base();
    }
    const Outcome unreachable =
        run({"update", "--check", "--server", QString::fromStdString(refused)});
    EXPECT_EQ(unreachable.exitCode, 1);
    EXPECT_EQ(failureLine(unreachable.err),
              "tarvo-cli: With the host the correspondence come amiss... Tarvo could not reach "
              "the update server. Check the network and the server's address, then try again.");
}

// Every start of the console program, whatever its command, removes the update files a
// killed update left beside it; the file a running update holds locked stays untouched.
TEST_F(CliUpdateTest, EveryStartRemovesLeftoverUpdateFiles) {
    const std::string held = folder + "/.tarvo-update-Running";
    WriteText(held, "being downloaded");
    const int heldFd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(heldFd, 0);
    ASSERT_EQ(::flock(heldFd, LOCK_EX | LOCK_NB), 0);
    const std::vector<QStringList> commands = {
        {"--help"}, {"--version"}, {"no-such-command"}, {"update", "--check"}};
    for (const QStringList& args : commands) {
        const std::string left = folder + "/.tarvo-update-Killed";
        WriteText(left, std::string(100000, 'x'));
        const Outcome outcome = run(args);
        EXPECT_NE(outcome.exitCode, -1) << args.join(' ').toStdString();
        EXPECT_FALSE(fs::exists(left)) << args.join(' ').toStdString();
        EXPECT_EQ(ReadText(held), "being downloaded") << args.join(' ').toStdString();
    }
    ::close(heldFd);
    EXPECT_EQ(ReadText(target), oldProgram);
}

// The verified download replaces the window program beside the console program and exits
// 0, keeping the old one as tarvo.old; a signature that does not fit exits 1 and leaves it
// as it was.
TEST_F(CliUpdateTest, UpdateReplacesTheWindowProgramOnlyWhenSigned) {
    const QStringList args{"update", "--server", QString::fromStdString(server.base()),
                           "--public-key", QString::fromStdString(key.publicLine())};
    publish(Release(1024, 'n'), false);
    const Outcome refused = run(args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(failureLine(refused.err).find("does not match its signature"), std::string::npos);
    EXPECT_EQ(ReadText(target), oldProgram);
    EXPECT_FALSE(fs::exists(target + ".old"));

    // A link planted at the backup's name is replaced, never written through; what a
    // crashed update left goes.
    WriteText(folder + "/.tarvo-update-Ab12Cd", "left by a crash");
    WriteText(folder + "/victim", "not to be touched");
    fs::create_symlink(folder + "/victim", target + ".old");
    publish(Release(1024, 'n'), true);
    const Outcome done = run(args);
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_NE(done.err.find("Already download 1024 Bytes(100%)"), std::string::npos) << done.err;
    EXPECT_EQ(ReadText(target), Release(1024, 'n').toStdString());
    EXPECT_EQ(ReadText(target + ".old"), oldProgram);
    EXPECT_FALSE(fs::is_symlink(target + ".old"));
    EXPECT_EQ(ReadText(folder + "/victim"), "not to be touched");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(leftovers(), 1);  // tarvo.old
}

// A window program reached through a link is updated where it lies when the link stays in
// its folder: the link stays, the file it leads to is replaced and backed up beside itself.
// A link into another folder is refused with a message that says where it leads.
TEST_F(CliUpdateTest, LinkedProgramIsUpdatedOnlyWithinItsFolder) {
    const QStringList args{"update", "--server", QString::fromStdString(server.base()),
                           "--public-key", QString::fromStdString(key.publicLine())};
    fs::create_directory(folder + "/real");
    fs::copy_file(target, folder + "/real/tarvo");
    fs::rename(target, folder + "/tarvo-real");
    fs::create_symlink(folder + "/real/tarvo", target);
    publish(Release(1024, 'n'), true);
    const Outcome refused = run(args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(
        failureLine(refused.err).find(" is a link to " + folder + "/real/tarvo in another folder"),
        std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadText(folder + "/real/tarvo"), oldProgram);
    EXPECT_TRUE(server.requests.empty());

    fs::remove(target);
    fs::create_symlink("tarvo-real", target);
    const Outcome done = run(args);
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(ReadText(folder + "/tarvo-real"), Release(1024, 'n').toStdString());
    EXPECT_EQ(ReadText(folder + "/tarvo-real.old"), oldProgram);
    EXPECT_FALSE(fs::exists(target + ".old"));
}

// A signed older release after a newer one was installed, or the same one again, is
// refused: the version installed is kept beside the program with its checksum, and the
// original stays the backup.
TEST_F(CliUpdateTest, ReplayedOrOlderReleasesAreRefused) {
    const QStringList args{"update", "--server", QString::fromStdString(server.base()),
                           "--public-key", QString::fromStdString(key.publicLine())};
    const std::string version = runningVersion();
    const std::string platform = "linux-" + tarvo::test::MachineName();
    publish(Release(1024, 'a'), true, "tarvo " + version + ".2 " + platform);
    ASSERT_EQ(run(args).exitCode, 0);
    for (const std::string& release : {version + ".1", version + ".2"}) {
        SCOPED_TRACE(release);
        publish(Release(1024, 'b'), true, "tarvo " + release + " " + platform);
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(failureLine(outcome.err)
                      .find("offers Tarvo " + release + ", which is not newer than this Tarvo " +
                            version + ".2"),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(ReadText(target), Release(1024, 'a').toStdString());
        EXPECT_EQ(ReadText(target + ".old"), oldProgram);
    }
}

// A second update while one runs says so and leaves the first to finish alone.
TEST_F(CliUpdateTest, SecondUpdateAtOnceIsRefused) {
    const QStringList args{"update", "--server", QString::fromStdString(server.base()),
                           "--public-key", QString::fromStdString(key.publicLine())};
    const QByteArray program = Release(100, 'n');
    publish(program, true);
    server.set(tarvo::kProgramPath, HttpServer::slowBody(program, 20));
    QProcess first;
    start(first, args);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests.empty(); }, 20000));
    const Outcome second = run(args);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(failureLine(second.err),
              "tarvo-cli: Another update of " + target +
                  " is already running. Wait until it has ended, then try again. Tarvo was "
                  "not changed.");
    const Outcome firstOutcome = finish(first);
    EXPECT_EQ(firstOutcome.exitCode, 0) << firstOutcome.err;
    EXPECT_EQ(ReadText(target), program.toStdString());
    EXPECT_EQ(ReadText(target + ".old"), oldProgram);
}

// Only a signature naming tarvo, a newer version and this machine's platform installs;
// an older or equal version, another platform, another program and minisign's own comment
// are refused with the program byte for byte as it was.
TEST_F(CliUpdateTest, SignatureMustNameANewerReleaseForThisMachine) {
    const QStringList args{"update", "--server", QString::fromStdString(server.base()),
                           "--public-key", QString::fromStdString(key.publicLine())};
    const std::string version = runningVersion();
    ASSERT_FALSE(version.empty());
    const std::string platform = "linux-" + tarvo::test::MachineName();
    const std::string older = version.substr(0, version.find('.')) + ".0";
    const std::pair<std::string, std::string> refused[] = {
        {"tarvo " + older + " " + platform, "not newer than this Tarvo " + version},
        {"tarvo " + version + " " + platform, "not newer than this Tarvo " + version},
        {"tarvo " + version + ".1 windows-x86_64", "built for windows-x86_64, not for this"},
        {"notes " + version + ".1 " + platform, "signed as a release of \"notes\""},
        {"-", "does not say which program, version and platform"},
    };
    for (const auto& [comment, reason] : refused) {
        SCOPED_TRACE(comment);
        publish(Release(1024, 'n'), true, comment);
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(failureLine(outcome.err).find(reason), std::string::npos) << outcome.err;
        EXPECT_EQ(ReadText(target), oldProgram);
        EXPECT_EQ(leftovers(), 0);
    }

    publish(Release(1024, 'n'), true, "tarvo " + version + ".0.1 " + platform);
    const Outcome done = run(args);
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(ReadText(target), Release(1024, 'n').toStdString());
    EXPECT_EQ(ReadText(target + ".old"), oldProgram);
}

// SIGINT or SIGTERM stop the update at once, while the body trickles in or while the
// signature is awaited (the new program then waits beside the old one): exit 130 or 143,
// the program as it was, nothing left beside it.
TEST_F(CliUpdateTest, SignalsStopTheUpdateAtOnce) {
    const QStringList args{"update", "--server", QString::fromStdString(server.base()),
                           "--public-key", QString::fromStdString(key.publicLine())};
    const QByteArray program = Release(1024, 'n');
    struct Case {
        const char* name;
        int signal;
        std::function<void()> arrange;
        std::function<bool()> underWay;
    };
    const Case cases[] = {
        {"SIGINT mid-body", SIGINT,
         [&] { server.set(tarvo::kProgramPath, HttpServer::slowBody(program, 50)); },
         [&] { return !server.requests.empty(); }},
        {"SIGTERM awaiting the signature", SIGTERM,
         [&] {
             server.set(tarvo::kSignaturePath, HttpServer::Route{{}, true});
         },
         [&] { return server.requests.size() == 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.requests.clear();
        publish(program, true);
        c.arrange();
        QProcess process;
        start(process, args);
        ASSERT_TRUE(QTest::qWaitFor(c.underWay, 20000));
        QTest::qWait(200);
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(process.processId()), c.signal);
        const Outcome outcome = finish(process);
        EXPECT_LT(clock.elapsed(), 1500);
        EXPECT_EQ(outcome.exitCode, 128 + c.signal) << outcome.err;
        EXPECT_EQ(ReadText(target), oldProgram);
        EXPECT_EQ(leftovers(), 0);
    }
}

// A body that never ends is stopped at its headers when it states no length, or one over the
// limit: exit 1 at once, the program byte for byte as it was, nothing left beside it.
TEST_F(CliUpdateTest, EndlessBodiesAreRefused) {
    const QStringList args{"update", "--server", QString::fromStdString(server.base()),
                           "--public-key", QString::fromStdString(key.publicLine())};
    const std::pair<QByteArray, std::string> cases[] = {
        {QByteArray(), "tarvo-cli: Err... "},
        {QByteArray::number(tarvo::kProgramLimit + 1),
         "tarvo-cli: Read the long range data come amiss... "},
        // libcurl itself refuses it: an answer that is not HTTP.
        {QByteArray("lots"),
         "tarvo-cli: With the host the correspondence come amiss... The "
         "update server's answer is not valid HTTP."},
    };
    for (const auto& [length, start] : cases) {
        SCOPED_TRACE(length.toStdString());
        server.set(tarvo::kProgramPath, HttpServer::endlessBody(length));
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        const std::string failure = failureLine(outcome.err);
        EXPECT_EQ(failure.rfind(start, 0), 0u) << failure;
        EXPECT_NE(failure.find("Tarvo was not changed."), std::string::npos) << failure;
        EXPECT_EQ(ReadText(target), oldProgram);
        EXPECT_EQ(leftovers(), 0);
    }
}

}  // namespace
