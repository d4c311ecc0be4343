// A whole update through the real services (libcurl, dpkg's database, the POSIX swap,
// libsodium) from the server given: prints how long the transfer straight into the staged
// file and the signature check with the swap took, and how much the process's peak memory
// (VmHWM) grew over it; then starts the update again and closes it while the signature is
// checked, printing how long closing took (the target: under half a second).
//   update_bench SERVER PUBLIC_KEY FOLDER
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/curl/curlinternet.h"
#include "platform/curl/sodiumverifier.h"
#include "platform/debian/dpkgpackages.h"
#include "platform/debian/posixprogramswap.h"
#include "platform/qt/qteventpump.h"
#include "platform/stdfs/stdfilesystem.h"
#include "update/updatedownload.h"
#include "update/updatetexts.h"

namespace {

// The most memory this process has held so far, in KiB.
long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

class TimingView : public tarvo::UpdateDownloadView {
public:
    explicit TimingView(QEventLoop& loop) : loop_(loop) { clock_.start(); }

    qint64 bodyArrived = -1, done = -1;
    std::int64_t bytes = 0;
    bool installed = false;

    void showState(int) override {}
    void showStarted() override {}
    void showDownloaded(std::int64_t shown, int) override {
        bodyArrived = clock_.elapsed();  // the last one comes once the body is complete
        bytes = shown;
    }
    void showProblem(const tarvo::UpdateReport& report) override {
        std::fprintf(stderr, "%s\n", tarvo::UpdateProblemText(report, "settings.ini").c_str());
    }
    void showInstalled(const std::string&) override { installed = true; }
    void finished(bool) override {
        done = clock_.elapsed();
        loop_.quit();
    }

private:
    QEventLoop& loop_;
    QElapsedTimer clock_;
};

}  // namespace

// An old program file of this build's version, as the build marks one.
void WriteOldProgram(const std::string& target) {
    std::ofstream(target, std::ios::trunc)
        << "old program\nTARVO-PROGRAM-VERSION:" TARVO_VERSION "\n";
    std::filesystem::permissions(target, std::filesystem::perms(0755));
}

int main(int argc, char* argv[]) {
    // How long after the body is complete the second update is closed, in ms.
    const int closeAfter = qEnvironmentVariableIntValue("TARVO_BENCH_CLOSE_MS") > 0
                               ? qEnvironmentVariableIntValue("TARVO_BENCH_CLOSE_MS")
                               : 500;
    if (argc != 4) {
        std::fprintf(stderr, "usage: update_bench SERVER PUBLIC_KEY FOLDER\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::string target = std::string(argv[3]) + "/tarvo";
    WriteOldProgram(target);

    tarvo::platform::curl::CurlInternet internet;
    tarvo::platform::curl::SodiumVerifier verifier;
    tarvo::platform::debian::DpkgPackages packages;
    tarvo::platform::debian::PosixProgramSwap swap;
    tarvo::platform::StdFileSystem files;
    tarvo::platform::QtEventPump pump;
    QEventLoop loop;
    TimingView view(loop);
    auto download = std::make_unique<tarvo::UpdateDownload>(internet, verifier, packages, swap,
                                                            files, pump, view);
    const long before = PeakKiB();
    download->start({argv[1], argv[2]}, target);
    if (download->running()) loop.exec();
    if (!view.installed) return 1;
    const double mib =
        static_cast<double>(std::ifstream(target, std::ios::ate).tellg()) / (1024.0 * 1024.0);
    std::printf(
        "update of %.0f MiB: transfer into the staged file %.2f s, signature check and "
        "swap %.2f s\n",
        mib, view.bodyArrived / 1000.0, (view.done - view.bodyArrived) / 1000.0);
    std::printf("peak memory: %ld MiB before, %ld MiB after (grew %ld MiB)\n", before / 1024,
                PeakKiB() / 1024, (PeakKiB() - before) / 1024);

    // Again, closed a while after the body is complete: while the signature is checked
    // (TARVO_BENCH_CLOSE_MS, 500 unless set).
    WriteOldProgram(target);
    const std::string old = "old program\nTARVO-PROGRAM-VERSION:" TARVO_VERSION "\n";
    TimingView again(loop);
    download = std::make_unique<tarvo::UpdateDownload>(internet, verifier, packages, swap, files,
                                                       pump, again);
    download->start({argv[1], argv[2]}, target);
    QTimer watch;
    qint64 closing = -1;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto& states = download->states();
        if (std::find(states.begin(), states.end(), 12) == states.end()) return;
        watch.stop();
        QTimer::singleShot(closeAfter, [&] {
            QElapsedTimer clock;
            clock.start();
            download.reset();
            closing = clock.elapsed();
            loop.quit();
        });
    });
    watch.start(1);
    loop.exec();
    std::string now;
    std::getline(std::ifstream(target), now, '\0');
    std::printf("closed %d ms after the body: took %lld ms, program %s\n", closeAfter,
                static_cast<long long>(closing), now == old ? "unchanged" : "CHANGED");
    return 0;
}
