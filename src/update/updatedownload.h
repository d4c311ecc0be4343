#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>
#include <QThreadPool>

#include "platform/eventpump.h"
#include "platform/filesystem.h"
#include "platform/internet.h"
#include "platform/packages.h"
#include "platform/programswap.h"
#include "platform/signature.h"
#include "update/updateconfig.h"

namespace tarvo {

// Why a download installed nothing. The program file is unchanged in every case.
enum class UpdateProblem {
    NoServer,              // no server configured
    BadServer,             // the configured server is not a usable base URL
    NoPublicKey,           // no public key configured
    BadPublicKey,          // the configured public key is not one
    TargetNotWritable,     // the program file (`detail`) or its folder cannot be written
    InSystemFolder,        // the program file (`detail`) lies in a folder the system manages
    OwnedByPackage,        // the program file (`detail`) belongs to the installed `package`
    TransferError,         // the transfer failed (state 11): `failure`, `received` of `expected`
    NoLength,              // the answer had no Content-Length (state 8): stopped there
    BadLength,             // its Content-Length is 0, negative or not a 32-bit number (state 8)
    TooLarge,              // its Content-Length (`expected`) is over kProgramLimit (state 8)
    ServerRefused,         // the server answered with an error status (`httpStatus`)
    Incomplete,            // `received` bytes arrived instead of `expected`
    TempFileFailed,        // the temporary file beside the program could not be written
    SignatureMissing,      // the server has no signature for it
    SignatureUnreadable,   // what the server published is not a signature
    SignatureOtherKey,     // signed, but not by the configured key
    SignatureBad,          // the signature does not match the download
    ReleaseUnnamed,        // its trusted comment (`offered`) names no program, version, platform
    ReleaseOtherProgram,   // it names another program (`offered`)
    ReleaseOtherPlatform,  // it names another platform (`offered`) than this one (`ours`)
    ReleaseNotNewer,       // its version (`offered`) is not newer than the running one (`ours`)
    ModulesNotCarried,     // the release (`offered`) carries no modules: it needs module files
                           // of its own version, which an update does not install
    InstallFailed,         // the new file could not be put in place (`detail`)
    LinkOutsideFolder,     // the program file `detail` is a link to `leadsTo` in another folder
    NotAProgram,           // `detail` is no regular, executable Tarvo program file
    AlreadyRunning,        // another update of the program file `detail` is running
};

struct UpdateReport {
    UpdateReport() = default;
    explicit UpdateReport(UpdateProblem p) : problem(p) {}

    UpdateProblem problem = UpdateProblem::TransferError;
    std::int64_t received = 0;
    std::int64_t expected = 0;
    int httpStatus = 0;
    platform::TransferFailure failure = platform::TransferFailure::None;
    // the system's reason for InstallFailed, the program file, or for a transfer that
    // failed because the HTTP module is unavailable, what to install
    std::string detail;
    std::string package;
    std::string offered, ours;  // from a release's signature, and the replaced program's
    std::string leadsTo;        // where the link `detail` leads
    bool forCheck = false;      // found by the version check, not by an update
};

// What a download shows; the view turns each call into the program's texts.
class UpdateDownloadView {
public:
    virtual ~UpdateDownloadView() = default;
    // A transfer state other than 8, 11 and 12 was reached.
    virtual void showState(int state) = 0;
    // A download starts: status empty, progress 0, then "Please wait...".
    virtual void showStarted() = 0;
    // After each chunk: `bytes` = chunks so far x 512, `percent` = bytes / expected x 100
    // rounded down; both may pass the length and 100.
    virtual void showDownloaded(std::int64_t bytes, int percent) = 0;
    // A problem, shown at once; the download may go on (NoLength, BadLength) or end.
    virtual void showProblem(const UpdateReport& report) = 0;
    // The new program is in place; the previous one was kept at `backupPath`.
    virtual void showInstalled(const std::string& backupPath) = 0;
    // The download ended (after showInstalled or the last showProblem).
    virtual void finished(bool installed) = 0;
};

// Downloads the new program from the update server and puts it in place of `target`.
// A link is followed only to a file in the link's own folder (else LinkOutsideFolder). The
// file is refused when it lies in a system folder (InSystemFolder) or an installed package
// lists it, whoever runs the program: those only the package manager changes. Then the
// program's update lock is taken (AlreadyRunning when another process holds it) and the
// file is read on a worker: it must be a regular, executable file declaring itself a Tarvo
// program (NotAProgram); the version it is taken to hold is the one the last update
// recorded for exactly these bytes, else the one it declares. Then:
// GET kProgramPath, its status and Content-Length checked when the headers arrive (a
// failure stops the transfer there), the body streamed by the service straight into one
// temporary file beside the target, its progress shown as it arrives; then kSignaturePath
// fetched; on a worker, the file checked against the configured public key; its trusted
// comment checked by CheckRelease against the replaced program's version; on a worker
// again, the new file synced and read through for its checksum and for the declaration that
// it carries its modules (kModulesMarker). A program without it loads module files of its
// own version from beside itself, which an update does not bring: it is refused
// (ModulesNotCarried) whether or not the running program uses module files, since it is the
// new program that would load them, so the program and its modules never end up at
// different versions. The check comes after the signature, so that it judges only bytes the
// release's keeper signed, and before the rename, so that a refusal leaves the target and
// its backup untouched. Then the target is kept as "<target>.old", the new file put in its
// place by ProgramSwap::install (synced, renamed over it, the folder synced) and the
// release's version recorded with the new file's checksum. The UI thread never waits for
// the disk.
class UpdateDownload {
public:
    UpdateDownload(platform::Internet& internet, platform::SignatureVerifier& verifier,
                   platform::Packages& packages, platform::ProgramSwap& swap,
                   platform::FileSystem& files, platform::EventPump& pump,
                   UpdateDownloadView& view);
    ~UpdateDownload();
    UpdateDownload(const UpdateDownload&) = delete;
    UpdateDownload& operator=(const UpdateDownload&) = delete;

    // Starts a download; false when one is running (the call is ignored). A configuration
    // or target problem is shown and ends the attempt at once (finished(false)); the
    // package lookup and the transfer follow through the event loop.
    bool start(const UpdateConfig& config, const std::string& target);
    bool running() const { return running_; }
    // Stops a running download at once: the transfer ends, the temporary file goes (when a
    // worker still reads it, as soon as that worker ends), the target stays as it was; the
    // view hears nothing more of it. Destroying the object does the same and waits for the
    // workers.
    void cancel();

    // The state numbers in the order received, for the current download.
    const std::vector<int>& states() const { return states_; }

private:
    // What one download's workers share with the UI thread.
    struct Guard {
        std::mutex mutex;  // held while the program file is replaced
        bool cancelled = false;
        std::atomic<bool> stop{false};  // set at once by cancel: a signature check gives up
    };

    void takeLock();
    void inspected(const platform::ProgramFacts& facts);
    void startTransfer();
    void onState(int state);
    void onReceived(std::int64_t received);
    void checkResponse();
    void bodyArrived();
    void onSignature(const platform::FetchResult& result);
    void verified(const platform::SignatureVerdict& verdict);
    void install(const std::string& version);
    void fail(const UpdateReport& report);
    void stopTransfers();
    // Runs `work` on a worker thread, then `then` with its result on this thread, unless the
    // download ended or another began meanwhile.
    template <typename Result>
    void onWorker(std::function<Result()> work, std::function<void(Result)> then);

    platform::Internet& internet_;
    platform::SignatureVerifier& verifier_;
    platform::Packages& packages_;
    platform::ProgramSwap& swap_;
    platform::FileSystem& files_;
    platform::EventPump& pump_;
    UpdateDownloadView& view_;

    bool running_ = false;
    bool requesting_ = false;         // the service runs this download's request
    bool awaitingSignature_ = false;  // the signature's fetch has not answered yet
    int signatureFetch_ = 0;          // its number while it runs
    unsigned attempt_ = 0;            // counts starts and cancels; older answers are dropped
    std::string base_, publicKey_, target_;
    std::int32_t expectedLength_ = 0;
    std::int64_t shownChunks_ = 0;
    std::string replacedVersion_;
    std::vector<int> states_;
    std::shared_ptr<platform::StagedProgram> staged_;
    std::shared_ptr<platform::ProgramLock> lock_;
    std::shared_ptr<Guard> guard_;
    // Lives as long as this object, on its thread: receives the workers' results, and the
    // services' callbacks check it before they touch this object.
    std::unique_ptr<QObject> context_;
    QThreadPool workers_;
};

// Whether a release whose signature's trusted comment reads `trustedComment` may replace
// the program of version `runningVersion`: it must be "tarvo VERSION PLATFORM" (ReleaseName)
// with this `platform` and a newer version; nothing when it may, else the problem.
std::optional<UpdateReport> CheckRelease(const std::string& trustedComment,
                                         const std::string& runningVersion,
                                         const std::string& platform);

// True for paths in the folders the system's package manager keeps: /usr (but not
// /usr/local), /bin and /sbin.
bool InSystemFolder(const std::string& path);

// The problem a configuration has before anything is fetched (NoServer, BadServer), or
// nothing with the server's base URL.
std::optional<UpdateReport> CheckServer(const UpdateConfig& config, std::string& base);

}  // namespace tarvo
