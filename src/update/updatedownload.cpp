/*
 * Carries one update of the program file through a chain of steps that run on the UI thread, each
 * started by a callback or a worker's result: start checks the configuration and the target, then
 * come the package lookup, takeLock, inspected, startTransfer, onState with checkResponse and
 * bodyArrived, onSignature, verified and install. Each step either hands on to the next or calls
 * fail, which stops the transfers, drops the staged file and the lock, clears running_ and tells
 * the view. Late answers are dropped through attempt_, running_ and the context_ object. The
 * shared Guard lets cancel stop a worker's long reads and keeps it from overlapping the file's
 * replacement.
 */
#include "update/updatedownload.h"

#include <QObject>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/parseinteger.h"
#include "update/releasename.h"

namespace tarvo {
namespace {

// onReceived counts progress in these units, so the view hears of the body only when a new
// 512-byte chunk begins, not at every callback.
constexpr std::size_t kChunkBytes = 512;
// The install worker's answer for a release that carries no modules (no system reason
// reads like it).
constexpr const char* kModulesNotCarried = "\x01modules not carried";

// For the canonical targets used here this is the containing folder, e.g. "/opt/tarvo" for
// "/opt/tarvo/tarvo".
std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

}  // namespace

// The report starts as ReleaseUnnamed carrying the whole comment, so an unparsable comment is
// returned as is; otherwise program, platform and version are checked in that order and the first
// mismatch wins, with `offered` narrowed to the part that failed.
std::optional<UpdateReport> CheckRelease(const std::string& trustedComment,
                                         const std::string& runningVersion,
                                         const std::string& platform) {
    const auto release = ParseReleaseName(trustedComment);
    UpdateReport report{UpdateProblem::ReleaseUnnamed};
    report.offered = trustedComment;
    if (!release) return report;
    if (release->program != kReleaseProgram) {
        report.problem = UpdateProblem::ReleaseOtherProgram;
        report.offered = release->program;
    } else if (release->platform != platform) {
        report.problem = UpdateProblem::ReleaseOtherPlatform;
        report.offered = release->platform;
        report.ours = platform;
    } else if (CompareVersions(release->version, runningVersion) <= 0) {
        report.problem = UpdateProblem::ReleaseNotNewer;
        report.offered = release->version;
        report.ours = runningVersion;
    } else {
        return std::nullopt;
    }
    return report;
}

bool InSystemFolder(const std::string& path) {
    // rfind at position 0 is a prefix test; each prefix ends in "/", so "/usr/bin/tarvo" is under
    // /usr/ but "/usrx/tarvo" and "/usr/local/bin/tarvo" are not system folders.
    const auto under = [&path](const char* folder) { return path.rfind(folder, 0) == 0; };
    return (under("/usr/") && !under("/usr/local/")) || under("/bin/") || under("/sbin/");
}

std::optional<UpdateReport> CheckServer(const UpdateConfig& config, std::string& base) {
    // A server of only spaces, tabs or line breaks counts as none (NoServer) rather than as a bad
    // URL; `base` is written only on success.
    if (config.server.find_first_not_of(" \t\r\n") == std::string::npos)
        return UpdateReport{UpdateProblem::NoServer};
    const auto usable = UpdateServerBase(config.server);
    if (!usable) return UpdateReport{UpdateProblem::BadServer};
    base = *usable;
    return std::nullopt;
}

UpdateDownload::UpdateDownload(platform::Internet& internet, platform::SignatureVerifier& verifier,
                               platform::Packages& packages, platform::ProgramSwap& swap,
                               platform::FileSystem& files, platform::EventPump& pump,
                               UpdateDownloadView& view)
    : internet_(internet),
      verifier_(verifier),
      packages_(packages),
      swap_(swap),
      files_(files),
      pump_(pump),
      view_(view),
      context_(std::make_unique<QObject>()) {}

UpdateDownload::~UpdateDownload() {
    // cancel bumps the attempt and sets the guard's stop flag, so worker results are dropped;
    // waiting afterwards is needed because the workers' lambdas capture this.
    cancel();
    workers_.waitForDone();
}

template <typename Result>
void UpdateDownload::onWorker(std::function<Result()> work, std::function<void(Result)> then) {
    // The result goes to the context object, which dies with this object: a result that
    // arrives later is dropped by Qt.
    const unsigned attempt = attempt_;
    QObject* context = context_.get();
    // The attempt is taken when the work is queued; the result is posted back through a queued
    // call on the context object, so `then` always runs on the UI thread.
    workers_.start([this, attempt, context, work = std::move(work), then = std::move(then)] {
        Result result = work();
        QMetaObject::invokeMethod(
            context,
            [this, attempt, then, result = std::move(result)] {
                // A result from a download that was cancelled, failed, or replaced by a newer
                // start is discarded here.
                if (attempt != attempt_ || !running_) return;
                then(result);
            },
            Qt::QueuedConnection);
    });
}

void UpdateDownload::cancel() {
    if (!running_) return;
    // Every callback captured under the old number now ignores its answer.
    ++attempt_;
    stopTransfers();
    if (guard_) {
        guard_->stop = true;
        // Setting stop first makes a running signature check or checksum give up; taking the mutex
        // then waits for a worker inside ProgramSwap::install, so cancel and the replacement never
        // overlap.
        std::lock_guard hold(guard_->mutex);  // an install under way ends first
        guard_->cancelled = true;
    }
    staged_.reset();  // removes the temporary file
    lock_.reset();
    running_ = false;
}

void UpdateDownload::stopTransfers() {
    // The main request is cancelled only when this download owns it; the signature fetch is
    // cancelled by its own number.
    if (requesting_) internet_.cancel();
    if (signatureFetch_ != 0) internet_.cancelFetch(signatureFetch_);
    requesting_ = false;
    awaitingSignature_ = false;
    signatureFetch_ = 0;
}

bool UpdateDownload::start(const UpdateConfig& config, const std::string& target) {
    if (running_) return false;
    std::string base;
    // A configuration problem still returns true: the attempt counts as started and ended at once;
    // false is kept for a download already running.
    if (auto problem = CheckServer(config, base)) {
        view_.showProblem(*problem);
        view_.finished(false);
        return true;
    }
    UpdateProblem keyProblem = UpdateProblem::NoPublicKey;
    // A key of only blanks is NoPublicKey; non-blank text the verifier rejects is BadPublicKey.
    const bool haveKey = config.publicKey.find_first_not_of(" \t\r\n") != std::string::npos;
    if (!haveKey || !verifier_.isPublicKey(config.publicKey)) {
        if (haveKey) keyProblem = UpdateProblem::BadPublicKey;
        view_.showProblem(UpdateReport{keyProblem});
        view_.finished(false);
        return true;
    }
    // The file itself: a link is followed within its own folder only.
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string resolved =
        target.empty() ? std::string() : fs::canonical(target, ec).string();
    std::optional<UpdateProblem> refused;
    std::string leadsTo;
    if (ec || resolved.empty()) {
        refused = UpdateProblem::TargetNotWritable;
    } else if (fs::is_symlink(target, ec)) {
        std::error_code folderEc;
        const fs::path folder = fs::canonical(fs::absolute(target).parent_path(), folderEc);
        if (folderEc || folder != fs::path(resolved).parent_path()) {
            refused = UpdateProblem::LinkOutsideFolder;
            leadsTo = resolved;
        }
    }
    if (!refused) {
        // The remaining checks use the resolved path, so a link into /usr/bin is refused as
        // InSystemFolder.
        if (InSystemFolder(resolved))
            refused = UpdateProblem::InSystemFolder;
        else if (!fs::is_regular_file(resolved, ec))
            refused = UpdateProblem::NotAProgram;
        else if (!files_.isWritableFile(resolved) || !files_.isWritableFolder(FolderOf(resolved)))
            refused = UpdateProblem::TargetNotWritable;
    }
    if (refused) {
        UpdateReport report{*refused};
        // The path as given is reported when it could not be resolved or is a link leading
        // elsewhere; otherwise the resolved one.
        report.detail = resolved.empty() || !leadsTo.empty() ? target : resolved;
        report.leadsTo = leadsTo;
        view_.showProblem(report);
        view_.finished(false);
        return true;
    }

    base_ = base;
    publicKey_ = config.publicKey;
    target_ = resolved;
    expectedLength_ = 0;
    shownChunks_ = 0;
    replacedVersion_.clear();
    states_.clear();
    staged_.reset();
    lock_.reset();
    // A fresh Guard per download keeps a worker of an earlier download on its own flags.
    guard_ = std::make_shared<Guard>();
    running_ = true;
    view_.showStarted();
    const QPointer<QObject> alive = context_.get();
    // Incrementing here makes callbacks of any earlier attempt drop their answers.
    const unsigned attempt = ++attempt_;
    packages_.findOwner(target_, [this, alive, attempt](const std::optional<std::string>& owner) {
        if (!alive || attempt != attempt_ || !running_) return;
        if (owner) {
            UpdateReport report{UpdateProblem::OwnedByPackage};
            report.detail = target_;
            report.package = *owner;
            fail(report);
            return;
        }
        takeLock();
    });
    return true;
}

void UpdateDownload::takeLock() {
    bool busy = false;
    // `busy` tells a lock held by another process (AlreadyRunning) from one that could not be
    // taken at all.
    std::unique_ptr<platform::ProgramLock> lock = swap_.lock(target_, busy);
    if (!lock) {
        UpdateReport report{busy ? UpdateProblem::AlreadyRunning
                                 : UpdateProblem::TargetNotWritable};
        report.detail = target_;
        fail(report);
        return;
    }
    lock_ = std::move(lock);
    // The worker holds its own reference, so the lock outlives a cancel or fail that resets lock_
    // meanwhile.
    std::shared_ptr<platform::ProgramLock> held = lock_;
    onWorker<platform::ProgramFacts>([held] { return held->inspect(); },
                                     [this](platform::ProgramFacts facts) { inspected(facts); });
}

void UpdateDownload::inspected(const platform::ProgramFacts& facts) {
    using Kind = platform::ProgramFacts::Kind;
    if (facts.kind != Kind::Program) {
        UpdateReport report{facts.kind == Kind::Unreadable ? UpdateProblem::TargetNotWritable
                                                           : UpdateProblem::NotAProgram};
        report.detail = target_;
        fail(report);
        return;
    }
    // The version recorded by the last update wins over the one the file declares.
    replacedVersion_ =
        facts.recordedVersion.empty() ? facts.declaredVersion : facts.recordedVersion;
    startTransfer();
}

void UpdateDownload::startTransfer() {
    // Leftovers are cleared before staging, so the new temporary file is the only one in the
    // folder.
    swap_.removeLeftovers(FolderOf(target_));  // what a crashed update left behind
    staged_ = swap_.stage(FolderOf(target_));
    if (!staged_) {
        fail(UpdateReport{UpdateProblem::TempFileFailed});
        return;
    }
    const QPointer<QObject> alive = context_.get();
    const unsigned attempt = attempt_;
    // The service writes the body straight into the staged file's descriptor; progress reports of
    // a stale attempt are ignored.
    platform::BodyLimit limit{kProgramLimit, FolderOf(target_), staged_->descriptor(),
                              [this, alive, attempt](std::int64_t received) {
                                  if (alive && attempt == attempt_ && running_)
                                      onReceived(received);
                              }};
    const bool started =
        internet_.execute(base_ + kProgramPath, "GET", limit, [this, alive](int state) {
            if (alive) onState(state);
        });
    if (!started) {  // the service still runs a transfer of someone else's
        fail(UpdateReport{UpdateProblem::TransferError});
        return;
    }
    requesting_ = true;
}

void UpdateDownload::onState(int state) {
    if (!running_) return;
    states_.push_back(state);
    switch (state) {
        // 8 is where status and Content-Length are checked, 11 ends the download as a transfer
        // error, 12 hands on to the body check; other numbers from 1 to 10 go to the view, any
        // other is only recorded.
        case 8:
            checkResponse();
            break;
        case 11: {
            requesting_ = false;
            UpdateReport report{UpdateProblem::TransferError};
            report.failure = internet_.failure();
            report.detail = internet_.failureDetail();
            report.received = internet_.bodyBytesReceived();
            report.expected = expectedLength_;
            fail(report);
            break;
        }
        case 12:
            requesting_ = false;
            bodyArrived();
            break;
        default:
            if (state >= 1 && state <= 10) view_.showState(state);
            break;
    }
}

// The body so far as whole chunks of kChunkBytes, the last one counted whole.
void UpdateDownload::onReceived(std::int64_t received) {
    // Nothing is shown before a length is accepted. Example: expected 1000, received 600 gives 2
    // chunks, 1024 bytes shown and floor(102.4) = 102 percent.
    if (expectedLength_ <= 0) return;
    const auto chunk = static_cast<std::int64_t>(kChunkBytes);
    const std::int64_t chunks = (received + chunk - 1) / chunk;
    if (chunks <= shownChunks_) return;
    shownChunks_ = chunks;
    const std::int64_t shown = chunks * chunk;
    view_.showDownloaded(
        shown, static_cast<int>(std::floor(static_cast<double>(shown) / expectedLength_ * 100.0)));
}

void UpdateDownload::checkResponse() {
    // Once a length is accepted, further state-8 reports are skipped.
    if (expectedLength_ != 0) return;
    const int status = internet_.statusCode();
    if (status < 200 || status > 299) {
        UpdateReport report{UpdateProblem::ServerRefused};
        report.httpStatus = status;
        fail(report);
        return;
    }
    const std::string header = internet_.getHeader("Content-Length");
    if (header.empty()) {
        fail(UpdateReport{UpdateProblem::NoLength});
        return;
    }
    const auto length = ParseInteger(header);
    // A length of zero or below is refused like one that does not parse.
    if (!length || *length <= 0) {
        fail(UpdateReport{UpdateProblem::BadLength});
        return;
    }
    if (*length > kProgramLimit) {
        UpdateReport report{UpdateProblem::TooLarge};
        report.expected = *length;
        fail(report);
        return;
    }
    expectedLength_ = *length;
}

void UpdateDownload::bodyArrived() {
    if (expectedLength_ <= 0) {  // the service let no such answer end well
        fail(UpdateReport{UpdateProblem::NoLength});
        return;
    }
    const std::int64_t received = internet_.bodyBytesReceived();
    // The byte count must match the Content-Length exactly; more or fewer bytes is Incomplete.
    if (received != expectedLength_) {
        UpdateReport report{UpdateProblem::Incomplete};
        report.received = received;
        report.expected = expectedLength_;
        fail(report);
        return;
    }
    // The whole body, shown again after the transfer's last states.
    shownChunks_ = 0;
    onReceived(received);
    awaitingSignature_ = true;
    const QPointer<QObject> alive = context_.get();
    const int fetch = internet_.openUrlAsync(base_ + kSignaturePath, kSignatureLimit,
                                             [this, alive](const platform::FetchResult& result) {
                                                 if (alive) onSignature(result);
                                             });
    // The callback may run before openUrlAsync returns and then clears awaitingSignature_, so the
    // number is kept only for a fetch still open, which stopTransfers can cancel.
    if (awaitingSignature_) signatureFetch_ = fetch;  // not answered at once
}

void UpdateDownload::onSignature(const platform::FetchResult& result) {
    awaitingSignature_ = false;
    signatureFetch_ = 0;
    if (!running_) return;
    // A failed fetch and a non-2xx answer are both SignatureMissing, with the status carried for
    // the message.
    if (!result.ok || result.status < 200 || result.status > 299) {
        UpdateReport report{UpdateProblem::SignatureMissing};
        report.httpStatus = result.status;
        fail(report);
        return;
    }
    // Reading the whole file back takes a while for a large program.
    platform::SignatureVerifier* verifier = &verifier_;
    // The worker holds the staged file and guard itself, so a cancel that resets staged_ removes
    // the file only after the worker drops its copy.
    std::shared_ptr<platform::StagedProgram> staged = staged_;
    std::shared_ptr<Guard> guard = guard_;
    onWorker<platform::SignatureVerdict>(
        [verifier, staged, guard, signature = result.body, key = publicKey_] {
            return verifier->verifyFile(staged->path(), signature, key, &guard->stop);
        },
        [this](platform::SignatureVerdict verdict) { verified(verdict); });
}

void UpdateDownload::verified(const platform::SignatureVerdict& verdict) {
    using platform::SignatureCheck;
    switch (verdict.check) {
        case SignatureCheck::Good:
            // The version passed to install is parsed again from the trusted comment; CheckRelease
            // has just accepted it, so parsing succeeds.
            if (auto refusal = CheckRelease(verdict.trustedComment, replacedVersion_,
                                            packages_.platformName()))
                fail(*refusal);
            else
                install(ParseReleaseName(verdict.trustedComment)->version);
            return;
        case SignatureCheck::KeyUnreadable:
            fail(UpdateReport{UpdateProblem::BadPublicKey});
            return;
        case SignatureCheck::SignatureUnreadable:
            fail(UpdateReport{UpdateProblem::SignatureUnreadable});
            return;
        case SignatureCheck::OtherKey:
            fail(UpdateReport{UpdateProblem::SignatureOtherKey});
            return;
        case SignatureCheck::Bad:
            fail(UpdateReport{UpdateProblem::SignatureBad});
            return;
        case SignatureCheck::FileUnreadable:
            fail(UpdateReport{UpdateProblem::TempFileFailed});
            return;
    }
}

void UpdateDownload::install(const std::string& version) {
    // The backup sits beside the resolved target, e.g. "/opt/tarvo/tarvo.old".
    const std::string backup = target_ + ".old";
    platform::ProgramSwap* swap = &swap_;
    std::shared_ptr<platform::StagedProgram> staged = staged_;
    std::shared_ptr<platform::ProgramLock> lock = lock_;
    std::shared_ptr<Guard> guard = guard_;
    onWorker<std::optional<std::string>>(
        [swap, staged, lock, guard, target = target_, backup,
         version]() -> std::optional<std::string> {
            // The long parts, the sync and the checksum for the record, come before the
            // program may no longer be left alone; a cancel stops the checksum.
            if (!staged->finish()) return std::nullopt;
            bool carriesModules = false;
            if (!lock->prepareRecord(staged->path(), &guard->stop, &carriesModules)) {
                // With stop set the checksum was abandoned by cancel; this result is then dropped,
                // since cancel changed the attempt.
                if (guard->stop) return std::string("cancelled");
                return std::nullopt;  // unread, it cannot show that it carries its modules
            }
            if (!carriesModules) return std::string(kModulesNotCarried);
            {
                std::lock_guard hold(guard->mutex);
                // Checked under the mutex: either cancel came first and nothing is replaced, or
                // the install completes before cancel can go on.
                if (guard->cancelled) return std::string("cancelled");
                if (std::string reason = swap->install(*staged, target, backup); !reason.empty())
                    return reason;
            }
            // Without the record the next update goes by the version the file declares.
            lock->record(version);
            return std::string();
        },
        [this, backup, version](std::optional<std::string> reason) {
            // No reason means a staging or reading failure, the marker means ModulesNotCarried,
            // any other non-empty text is the system's reason for InstallFailed, and an empty
            // string is success.
            if (!reason) {
                fail(UpdateReport{UpdateProblem::TempFileFailed});
                return;
            }
            if (*reason == kModulesNotCarried) {
                UpdateReport report{UpdateProblem::ModulesNotCarried};
                report.offered = version;
                fail(report);
                return;
            }
            if (!reason->empty()) {
                UpdateReport report{UpdateProblem::InstallFailed};
                report.detail = *reason;
                fail(report);
                return;
            }
            // Success does the same cleanup as fail, leaving transfers alone since both have
            // ended, then reports the backup's path.
            staged_.reset();
            lock_.reset();
            running_ = false;
            view_.showInstalled(backup);
            view_.finished(true);
        });
}

void UpdateDownload::fail(const UpdateReport& report) {
    // running_ is cleared before the view is called, so a start requested from showProblem or
    // finished is accepted.
    stopTransfers();
    staged_.reset();  // removes the temporary file
    lock_.reset();
    running_ = false;
    view_.showProblem(report);
    view_.finished(false);
}

}  // namespace tarvo
