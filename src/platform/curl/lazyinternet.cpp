/*
 * Forwards every Internet and SignatureVerifier call to an object made by the curl module's
 * factory functions, which are looked up and called once, at the first call that needs them. The
 * query methods (headers, status, chunks, failure, cancel) never start the load: until a transfer
 * has made the object they answer with empty values, zero or the load error. When the factory
 * cannot be had, transfers fail later through a zero-delay Qt timer, so callers see the same order
 * of events as for a failed transfer.
 */
#include "platform/curl/lazyinternet.h"

#include <QTimer>

#include "platform/curl/curlmodule.h"
#include "platform/curl/minisignformat.h"
#include "platform/dl/backendmodule.h"

// The module, described by the build (tarvo_backend_module).
extern const tarvo::platform::dl::Module tarvo_module_curl;

namespace tarvo::platform::curl {
namespace {
// Bound once to the module description the build defines; both lazy classes look their factories
// up in it.
const dl::Module& kModule = ::tarvo_module_curl;
}  // namespace

LazyInternet::LazyInternet(int timeoutSeconds, int requestLimitSeconds)
    : timeoutSeconds_(timeoutSeconds), requestLimitSeconds_(requestLimitSeconds) {}

LazyInternet::~LazyInternet() = default;

Internet* LazyInternet::internet() {
    // std::call_once runs the lookup at most once, even when several threads ask; if it fails,
    // internet_ stays null and loadError_ keeps the reason, and later calls never retry the load.
    std::call_once(made_, [this] {
        if (auto* make = dl::moduleFunction<NewInternet>(kModule, kNewInternet, &loadError_))
            internet_.reset(make(timeoutSeconds_, requestLimitSeconds_));
    });
    return internet_.get();
}

FetchResult LazyInternet::openUrl(const std::string& url, std::size_t maxBytes) {
    if (auto* i = internet()) return i->openUrl(url, maxBytes);
    // A synchronous fetch reports the missing module at once, with failure Unavailable and the
    // load error as detail.
    FetchResult failed;
    failed.failure = TransferFailure::Unavailable;
    failed.detail = loadError_;
    return failed;
}

int LazyInternet::openUrlAsync(const std::string& url, std::size_t maxBytes,
                               std::function<void(const FetchResult&)> onDone) {
    if (auto* i = internet()) return i->openUrlAsync(url, maxBytes, std::move(onDone));
    // Told later on this thread, as a fetch would be.
    FetchResult failed;
    failed.failure = TransferFailure::Unavailable;
    failed.detail = loadError_;
    // The result is copied and onDone moved into the lambda, so the callback runs from the event
    // loop after this returns; the 0 returned as fetch number reaches cancelFetch harmlessly,
    // since internet_ is null.
    QTimer::singleShot(0, [onDone = std::move(onDone), failed] {
        if (onDone) onDone(failed);
    });
    return 0;
}

void LazyInternet::cancelFetch(int fetch) {
    if (internet_) internet_->cancelFetch(fetch);
}

bool LazyInternet::execute(const std::string& url, const std::string& method,
                           const BodyLimit& limit, std::function<void(int state)> onState) {
    if (auto* i = internet()) return i->execute(url, method, limit, std::move(onState));
    // Ends in state 11 later on this thread, as a failed transfer would.
    loadFailed_ = true;
    QTimer::singleShot(0, [onState = std::move(onState)] {
        if (onState) onState(11);
    });
    return true;
}

std::string LazyInternet::getHeader(const std::string& name) {
    return internet_ ? internet_->getHeader(name) : std::string();
}

int LazyInternet::statusCode() {
    return internet_ ? internet_->statusCode() : 0;
}

std::vector<std::uint8_t> LazyInternet::getChunk(std::size_t maxBytes) {
    return internet_ ? internet_->getChunk(maxBytes) : std::vector<std::uint8_t>{};
}

TransferFailure LazyInternet::failure() {
    if (internet_) return internet_->failure();
    // With no object, None until an execute has failed, then Unavailable.
    return loadFailed_ ? TransferFailure::Unavailable : TransferFailure::None;
}

std::string LazyInternet::failureDetail() {
    // loadError_ stays empty until a load has been tried and failed.
    return internet_ ? internet_->failureDetail() : loadError_;
}

std::int64_t LazyInternet::bodyBytesReceived() {
    return internet_ ? internet_->bodyBytesReceived() : 0;
}

void LazyInternet::cancel() {
    if (internet_) internet_->cancel();
}

LazyVerifier::LazyVerifier() = default;
LazyVerifier::~LazyVerifier() = default;

SignatureVerifier* LazyVerifier::verifier() {
    // The same once-only lookup as internet(); no error text is kept here, so a failed load shows
    // only as a null verifier.
    std::call_once(made_, [this] {
        if (auto* make = dl::moduleFunction<NewVerifier>(kModule, kNewVerifier))
            verifier_.reset(make());
    });
    return verifier_.get();
}

bool LazyVerifier::isPublicKey(const std::string& publicKey) {
    // Reading a key needs no libsodium: a valid key stays valid when the module is missing.
    if (auto* v = verifier()) return v->isPublicKey(publicKey);
    return ParseMinisignPublicKey(publicKey).has_value();
}

SignatureVerdict LazyVerifier::verifyFile(const std::string& path, const std::string& signature,
                                          const std::string& publicKey,
                                          const std::atomic<bool>* stop) {
    if (auto* v = verifier()) return v->verifyFile(path, signature, publicKey, stop);
    // A default-built verdict, given without reading the file, the signature or the key.
    return SignatureVerdict{};
}

}  // namespace tarvo::platform::curl
