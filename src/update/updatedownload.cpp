#include "update/updatedownload.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/parseinteger.h"
#include "update/releasename.h"

namespace tarvo {
namespace {

constexpr std::size_t kChunkBytes = 512;

std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

}  // namespace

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
    const auto under = [&path](const char* folder) { return path.rfind(folder, 0) == 0; };
    return (under("/usr/") && !under("/usr/local/")) || under("/bin/") || under("/sbin/");
}

std::optional<UpdateReport> CheckServer(const UpdateConfig& config, std::string& base) {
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
                               UpdateDownloadView& view, std::string runningVersion)
    : internet_(internet),
      verifier_(verifier),
      packages_(packages),
      swap_(swap),
      files_(files),
      pump_(pump),
      view_(view),
      runningVersion_(std::move(runningVersion)) {}

UpdateDownload::~UpdateDownload() {
    cancel();
}

void UpdateDownload::cancel() {
    if (!running_) return;
    ++attempt_;
    stopTransfers();
    staged_.reset();  // removes the temporary file
    running_ = false;
}

void UpdateDownload::stopTransfers() {
    if (requesting_) internet_.cancel();
    if (signatureFetch_ != 0) internet_.cancelFetch(signatureFetch_);
    requesting_ = false;
    awaitingSignature_ = false;
    signatureFetch_ = 0;
}

bool UpdateDownload::start(const UpdateConfig& config, const std::string& target) {
    if (running_) return false;
    std::string base;
    if (auto problem = CheckServer(config, base)) {
        view_.showProblem(*problem);
        view_.finished(false);
        return true;
    }
    UpdateProblem keyProblem = UpdateProblem::NoPublicKey;
    const bool haveKey = config.publicKey.find_first_not_of(" \t\r\n") != std::string::npos;
    if (!haveKey || !verifier_.isPublicKey(config.publicKey)) {
        if (haveKey) keyProblem = UpdateProblem::BadPublicKey;
        view_.showProblem(UpdateReport{keyProblem});
        view_.finished(false);
        return true;
    }
    // The file itself, wherever links lead: that is what is replaced.
    std::error_code ec;
    const std::string resolved =
        target.empty() ? std::string() : std::filesystem::canonical(target, ec).string();
    std::optional<UpdateProblem> refused;
    if (ec || resolved.empty())
        refused = UpdateProblem::TargetNotWritable;
    else if (InSystemFolder(resolved))
        refused = UpdateProblem::InSystemFolder;
    else if (!files_.isWritableFile(resolved) || !files_.isWritableFolder(FolderOf(resolved)))
        refused = UpdateProblem::TargetNotWritable;
    if (refused) {
        UpdateReport report{*refused};
        report.detail = resolved.empty() ? target : resolved;
        view_.showProblem(report);
        view_.finished(false);
        return true;
    }

    base_ = base;
    publicKey_ = config.publicKey;
    target_ = resolved;
    expectedLength_ = 0;
    states_.clear();
    staged_.reset();
    running_ = true;
    view_.showStarted();
    const std::weak_ptr<int> alive = alive_;
    const unsigned attempt = ++attempt_;
    packages_.findOwner(target_, [this, alive, attempt](const std::optional<std::string>& owner) {
        if (!alive.lock() || attempt != attempt_ || !running_) return;
        if (owner) {
            UpdateReport report{UpdateProblem::OwnedByPackage};
            report.detail = target_;
            report.package = *owner;
            fail(report);
            return;
        }
        startTransfer();
    });
    return true;
}

void UpdateDownload::startTransfer() {
    swap_.removeLeftovers(FolderOf(target_));  // what a crashed update left behind
    const std::weak_ptr<int> alive = alive_;
    const bool started = internet_.execute(base_ + kProgramPath, "GET",
                                           platform::BodyLimit{kProgramLimit, FolderOf(target_)},
                                           [this, alive](int state) {
                                               if (alive.lock()) onState(state);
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
        case 8:
            checkResponse();
            break;
        case 11: {
            requesting_ = false;
            UpdateReport report{UpdateProblem::TransferError};
            report.failure = internet_.failure();
            report.received = internet_.bodyBytesReceived();
            report.expected = expectedLength_;
            fail(report);
            break;
        }
        case 12:
            requesting_ = false;
            readBody();
            break;
        default:
            if (state >= 1 && state <= 10) view_.showState(state);
            break;
    }
}

void UpdateDownload::checkResponse() {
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

void UpdateDownload::readBody() {
    if (expectedLength_ <= 0) {  // the service let no such answer end well
        fail(UpdateReport{UpdateProblem::NoLength});
        return;
    }
    staged_ = swap_.stage(FolderOf(target_));
    if (!staged_) {
        fail(UpdateReport{UpdateProblem::TempFileFailed});
        return;
    }
    std::int64_t n = 0;
    std::int64_t written = 0;
    bool writeFailed = false;
    const std::weak_ptr<int> alive = alive_;
    do {
        pump_.processPendingEvents(true, 0);
        if (!alive.lock() || !running_) return;  // destroyed or cancelled meanwhile
        const std::vector<std::uint8_t> chunk = internet_.getChunk(kChunkBytes);
        ++n;
        const std::int64_t shown = n * static_cast<std::int64_t>(kChunkBytes);
        const int percent =
            static_cast<int>(std::floor(static_cast<double>(shown) / expectedLength_ * 100.0));
        view_.showDownloaded(shown, percent);
        if (chunk.empty()) break;  // the body ended early
        if (!staged_->write(chunk.data(), chunk.size())) writeFailed = true;
        written += static_cast<std::int64_t>(chunk.size());
    } while (n * static_cast<std::int64_t>(kChunkBytes) < expectedLength_);
    // Whatever the server sent beyond the announced length is counted, never kept.
    for (auto rest = internet_.getChunk(kChunkBytes); !rest.empty();
         rest = internet_.getChunk(kChunkBytes))
        written += static_cast<std::int64_t>(rest.size());
    if (!staged_->finish()) writeFailed = true;
    if (writeFailed) {
        fail(UpdateReport{UpdateProblem::TempFileFailed});
        return;
    }
    if (written != expectedLength_) {
        UpdateReport report{UpdateProblem::Incomplete};
        report.received = written;
        report.expected = expectedLength_;
        fail(report);
        return;
    }
    awaitingSignature_ = true;
    const int fetch = internet_.openUrlAsync(base_ + kSignaturePath, kSignatureLimit,
                                             [this, alive](const platform::FetchResult& result) {
                                                 if (alive.lock()) onSignature(result);
                                             });
    if (awaitingSignature_) signatureFetch_ = fetch;  // not answered at once
}

void UpdateDownload::onSignature(const platform::FetchResult& result) {
    awaitingSignature_ = false;
    signatureFetch_ = 0;
    if (!running_) return;
    if (!result.ok || result.status < 200 || result.status > 299) {
        UpdateReport report{UpdateProblem::SignatureMissing};
        report.httpStatus = result.status;
        fail(report);
        return;
    }
    using platform::SignatureCheck;
    const platform::SignatureVerdict verdict =
        verifier_.verifyFile(staged_->path(), result.body, publicKey_);
    switch (verdict.check) {
        case SignatureCheck::Good:
            if (auto refusal =
                    CheckRelease(verdict.trustedComment, runningVersion_, packages_.platformName()))
                fail(*refusal);
            else
                install();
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

void UpdateDownload::install() {
    const std::string backup = target_ + ".old";
    if (std::string reason = swap_.install(*staged_, target_, backup); !reason.empty()) {
        UpdateReport report{UpdateProblem::InstallFailed};
        report.detail = reason;
        fail(report);
        return;
    }
    staged_.reset();
    running_ = false;
    view_.showInstalled(backup);
    view_.finished(true);
}

void UpdateDownload::fail(const UpdateReport& report) {
    stopTransfers();
    staged_.reset();  // removes the temporary file
    running_ = false;
    view_.showProblem(report);
    view_.finished(false);
}

}  // namespace tarvo
