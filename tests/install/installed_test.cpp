#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "install/process.h"
#include "platform/test_folder.h"

namespace tarvo {
namespace {

using testing::runProcess;
using testing::TestFolder;
using Strings = std::vector<std::string>;

// One install of the build into a temporary DESTDIR with the prefix /usr, shared by the tests.
class InstalledTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root = new TestFolder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DESTDIR", QString::fromStdString(root->path()));
        const auto result = runProcess(
            CMAKE_COMMAND, {"--install", TARVO_BINARY_DIR, "--prefix", "/usr"}, env, 120000);
        installed = result.exitCode == 0;
        installLog = result.out + result.err;
    }
    static void TearDownTestSuite() {
        delete root;
        root = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed) << installLog; }

    static std::string usr(const std::string& path) { return *root / ("usr/" + path); }

    static TestFolder* root;
    static bool installed;
    static std::string installLog;
};

TestFolder* InstalledTest::root = nullptr;
bool InstalledTest::installed = false;
std::string InstalledTest::installLog;

// The install lays out programs, data, desktop integration and documentation where a
// desktop and `man` look for them, and the installed tarvo-cli runs.
TEST_F(InstalledTest, LayoutAndVersion) {
    const std::string id = TARVO_APP_ID;
    for (const std::string& path :
         Strings{"bin/tarvo", "bin/tarvo-cli", "share/tarvo/Language/English.lng",
                 "share/tarvo/Language/German.lng", "share/tarvo/Language/Finnish.lng",
                 "share/tarvo/help/index.html", "share/applications/" + id + ".desktop",
                 "share/metainfo/" + id + ".metainfo.xml",
                 "share/icons/hicolor/scalable/apps/" + id + ".svg",
                 "share/icons/hicolor/48x48/apps/" + id + ".png",
                 "share/icons/hicolor/256x256/apps/" + id + ".png", "share/man/man1/tarvo.1.gz",
                 "share/man/man1/tarvo-cli.1.gz", "share/bash-completion/completions/tarvo-cli",
                 "share/doc/tarvo/copyright", "share/doc/tarvo/changelog.gz",
                 TARVO_INSTALL_LIBDIR "/tarvo/tarvo-ffmpeg.so",
                 TARVO_INSTALL_LIBDIR "/tarvo/tarvo-fluidsynth.so",
                 TARVO_INSTALL_LIBDIR "/tarvo/tarvo-curl.so"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(usr(path))) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(usr("bin/Language")));

    const auto version = runProcess(QString::fromStdString(usr("bin/tarvo-cli")), {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "tarvo-cli " TARVO_VERSION "\n");

    QProcessEnvironment manEnv = QProcessEnvironment::systemEnvironment();
    manEnv.insert("MAN_DISABLE_SECCOMP", "1");
    const auto manual = runProcess(
        "man", {"-l", QString::fromStdString(usr("share/man/man1/tarvo-cli.1.gz"))}, manEnv);
    EXPECT_EQ(manual.exitCode, 0) << manual.err;
    EXPECT_NE(manual.out.find("tarvo-cli"), std::string::npos);
}

// The installed tarvo-cli, in a prefix other than the configured one, loads the FFmpeg
// module installed beside it for the encodings it writes itself.
TEST_F(InstalledTest, EncodesThroughItsModule) {
    TestFolder work;
    const QString wave = QString::fromStdString(work / "tone.wav");
    ASSERT_EQ(runProcess("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wave, "synth", "0.5",
                                 "sine", "1000"})
                  .exitCode,
              0);
    for (const char* format : {"wma", "flac", "opus"}) {
        const QString out = QString::fromStdString(work / (std::string("tone.") + format));
        const auto encoded = runProcess(QString::fromStdString(usr("bin/tarvo-cli")),
                                        {"encode", "--format", format, wave, out});
        EXPECT_EQ(encoded.exitCode, 0) << format << encoded.out << encoded.err;
        EXPECT_GT(std::filesystem::file_size(out.toStdString()), 0u) << format;
    }
}

// The files the installed tarvo opened (successfully) while it started on the offscreen
// platform, as strace saw them, once `wanted` is among them (or after 60 seconds).
std::string openedFilesUntil(const std::string& tarvo, const std::string& home,
                             const std::string& wanted, const std::string& dataDirs = {}) {
    const std::string log = home + "/opened.log";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString(home));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/config"));
    env.insert("XDG_DATA_HOME", QString::fromStdString(home + "/data"));
    env.insert("XDG_CACHE_HOME", QString::fromStdString(home + "/cache"));
    if (!dataDirs.empty()) env.insert("XDG_DATA_DIRS", QString::fromStdString(dataDirs));
    env.insert("PULSE_SERVER", QString::fromStdString("unix:" + home + "/no-server"));
    QProcess process;
    process.setProcessEnvironment(env);
    // timeout runs strace and tarvo in a process group of their own and passes a signal on to
    // the whole group, so terminating it ends tarvo too.
    process.start("timeout",
                  {"-k", "5", "90", "strace", "-f", "-qq", "-z", "-e", "trace=open,openat", "-o",
                   QString::fromStdString(log), QString::fromStdString(tarvo)});
    EXPECT_TRUE(process.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    std::string opened;
    while (timer.elapsed() < 60000 && process.state() == QProcess::Running) {
        opened = testing::readText(log);
        if (opened.find(wanted) != std::string::npos) break;
        QThread::msleep(200);
    }
    process.terminate();
    if (!process.waitForFinished(15000)) process.kill();
    process.waitForFinished();
    return testing::readText(log);
}

void write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The files in a folder, by name.
Strings filesIn(const std::string& folder) {
    Strings names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The installed tarvo reads the language named in the user's INI file from ../share/tarvo
// and lists the installed and the user's language folders; a user's file of the same name is
// read instead of the installed one; one only in a folder of $XDG_DATA_DIRS is read from there.
// Ended by SIGTERM, it writes its INI file back into the user's configuration folder and nothing
// beside the program, although the tests run as root and could write there.
TEST_F(InstalledTest, TarvoFindsItsLanguageFiles) {
    const std::string tarvo = usr("bin/tarvo");
    const std::string installedGerman = usr("share/tarvo/Language/German.lng");
    const std::string ini = "[Language]\r\nGerman.lng\r\n[Font]\r\nVerdana\r\n";

    TestFolder home;
    write(home / "config/tarvo/Tarvo.ini", ini);
    std::filesystem::create_directories(home / "data/tarvo/Language");
    const std::string opened = openedFilesUntil(tarvo, home.path(), installedGerman);
    EXPECT_NE(opened.find("\"" + installedGerman + "\""), std::string::npos) << opened;
    EXPECT_NE(opened.find("\"" + usr("share/tarvo/Language") + "\""), std::string::npos);
    EXPECT_NE(opened.find("\"" + (home / "data/tarvo/Language") + "\""), std::string::npos);
    EXPECT_EQ(filesIn(usr("bin")), (Strings{"tarvo", "tarvo-cli"}));
    EXPECT_EQ(testing::readText(home / "config/tarvo/Tarvo.ini"), ini);

    TestFolder home2;
    write(home2 / "config/tarvo/Tarvo.ini", ini);
    const std::string userGerman = home2 / "data/tarvo/Language/German.lng";
    std::ifstream original(installedGerman, std::ios::binary);
    write(userGerman, std::string(std::istreambuf_iterator<char>(original), {}));
    const std::string opened2 = openedFilesUntil(tarvo, home2.path(), userGerman);
    EXPECT_NE(opened2.find("\"" + userGerman + "\""), std::string::npos) << opened2;
    EXPECT_EQ(opened2.find("\"" + installedGerman + "\""), std::string::npos);

    // A language file in tarvo/Language of one of the system's data folders is found too.
    TestFolder home3;
    write(home3 / "config/tarvo/Tarvo.ini", "[Language]\r\nKlingon.lng\r\n[Font]\r\nVerdana\r\n");
    const std::string systemFile = home3 / "share2/tarvo/Language/Klingon.lng";
    std::ifstream german(installedGerman, std::ios::binary);
    write(systemFile, std::string(std::istreambuf_iterator<char>(german), {}));
    const std::string opened3 = openedFilesUntil(tarvo, home3.path(), systemFile,
                                                 (home3 / "share1") + ":" + (home3 / "share2"));
    EXPECT_NE(opened3.find("\"" + systemFile + "\""), std::string::npos) << opened3;
}

// The installed bash completion offers what the installed tarvo-cli's help lists.
TEST_F(InstalledTest, BashCompletion) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QString::fromStdString(usr("bin")) + ":" + env.value("PATH"));
    const QString script =
        "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _tarvo_cli; "
        "printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
    const QString completion =
        QString::fromStdString(usr("share/bash-completion/completions/tarvo-cli"));
    const struct {
        QStringList words;
        std::string offered;
    } cases[] = {
        {{"rec"}, "record\nrecover\n"},
        {{"--v"}, "--version\n"},
        {{"help", "so"}, "sources\n"},
        {{"record", "--ch"}, "--channels\n"},
        {{"recover", "--d"}, "--discard\n"},
        {{"encode", "--format", "mp3-"}, "mp3-abr\nmp3-cbr\nmp3-vbr\n"},
        {{"encode", "--format", "wma", "--mode", "forced"}, "forced-joint\n"},
        {{"encode", "--format", "o"}, "ogg-cbr\nogg-vbr\nopus\n"},
        {{"encode", "--format", "fl"}, "flac\n"},
        {{"encode", "--comp"}, "--compression\n"},
        {{"record", "--bits", ""}, "16\n8\n"},
        {{"record", "--seconds", "2", "zz-take"},
         "zz-take.flac\nzz-take.mp3\nzz-take.ogg\nzz-take.opus\nzz-take.wav\n"},
        {{"recover", "1", "/nowhere/zz"},
         "/nowhere/zz.flac\n/nowhere/zz.mp3\n/nowhere/zz.ogg\n"
         "/nowhere/zz.opus\n/nowhere/zz.wav\n"},
        {{"recover", "zz"}, "\n"},
    };
    for (const auto& c : cases) {
        QStringList args{"--noprofile", "--norc", "-c", script, "bash", completion, "tarvo-cli"};
        args += c.words;
        const auto result = runProcess("bash", args, env);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.offered) << c.words.join(' ').toStdString() << "\n" << result.err;
    }
}

}  // namespace
}  // namespace tarvo
