// A whole update through the real services (libcurl, dpkg's database, the POSIX swap,
// libsodium) from the server given: prints how long the transfer into the spool, the
// 512-byte chunk loop into the staged file, and the signature check with the swap took,
// and how much the process's peak memory (VmHWM) grew over it.
//   update_bench SERVER PUBLIC_KEY FOLDER
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>
#include <fstream>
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

    qint64 bodyArrived = -1, copied = -1, done = -1;
    std::int64_t bytes = 0;
    bool installed = false;

    void showState(int) override {}
    void showStarted() override {}
    void showDownloaded(std::int64_t shown, int percent) override {
        if (bodyArrived < 0) bodyArrived = clock_.elapsed();
        if (percent >= 100) copied = clock_.elapsed();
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

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: update_bench SERVER PUBLIC_KEY FOLDER\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::string target = std::string(argv[3]) + "/tarvo";
    std::ofstream(target) << "old program";

    tarvo::platform::curl::CurlInternet internet;
    tarvo::platform::curl::SodiumVerifier verifier;
    tarvo::platform::debian::DpkgPackages packages;
    tarvo::platform::debian::PosixProgramSwap swap;
    tarvo::platform::StdFileSystem files;
    tarvo::platform::QtEventPump pump;
    QEventLoop loop;
    TimingView view(loop);
    tarvo::UpdateDownload download(internet, verifier, packages, swap, files, pump, view);
    const long before = PeakKiB();
    download.start({argv[1], argv[2]}, target);
    if (download.running()) loop.exec();
    if (!view.installed) return 1;
    const double mib =
        static_cast<double>(std::ifstream(target, std::ios::ate).tellg()) / (1024.0 * 1024.0);
    std::printf(
        "update of %.0f MiB: transfer into the spool %.2f s, chunk loop %.2f s, "
        "signature check and swap %.2f s\n",
        mib, view.bodyArrived / 1000.0, (view.copied - view.bodyArrived) / 1000.0,
        (view.done - view.copied) / 1000.0);
    std::printf("peak memory: %ld MiB before, %ld MiB after (grew %ld MiB)\n", before / 1024,
                PeakKiB() / 1024, (PeakKiB() - before) / 1024);
    return 0;
}
