#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/internet.h"
#include "platform/signature.h"

namespace tarvo::platform::curl {

// HTTP and signature checks as the programs use them: CurlInternet and SodiumVerifier in the
// module tarvo-curl that this library loads (platform/dl/backendmodule.h), loaded and made
// at the first call, so
// that libcurl, its TLS libraries and libsodium are only loaded when the update page or
// command uses them. The CurlInternet is made on the thread of the first call, which must
// therefore be the thread running the Qt event loop its results are posted to. When the
// module cannot be loaded every transfer fails (told later on the calling thread, as a
// failed transfer is: state 11 with TransferFailure::Unavailable, failureDetail() naming
// what to install), and every signature counts as unreadable.
class LazyInternet : public Internet {
public:
    explicit LazyInternet(int timeoutSeconds = 60, int requestLimitSeconds = 15 * 60);
    ~LazyInternet() override;

    FetchResult openUrl(const std::string& url, std::size_t maxBytes) override;
    int openUrlAsync(const std::string& url, std::size_t maxBytes,
                     std::function<void(const FetchResult&)> onDone) override;
    void cancelFetch(int fetch) override;
    bool execute(const std::string& url, const std::string& method, const BodyLimit& limit,
                 std::function<void(int state)> onState) override;
    std::string getHeader(const std::string& name) override;
    int statusCode() override;
    std::vector<std::uint8_t> getChunk(std::size_t maxBytes) override;
    TransferFailure failure() override;
    std::int64_t bodyBytesReceived() override;
    std::string failureDetail() override;
    void cancel() override;

private:
    Internet* internet();

    const int timeoutSeconds_;
    const int requestLimitSeconds_;
    std::once_flag made_;
    std::unique_ptr<Internet> internet_;
    bool loadFailed_ = false;  // a transfer was asked for and the module could not be had
    std::string loadError_;    // why the module could not be had (one sentence)
};

class LazyVerifier : public SignatureVerifier {
public:
    LazyVerifier();
    ~LazyVerifier() override;

    bool isPublicKey(const std::string& publicKey) override;
    SignatureVerdict verifyFile(const std::string& path, const std::string& signature,
                                const std::string& publicKey,
                                const std::atomic<bool>* stop = nullptr) override;

private:
    SignatureVerifier* verifier();

    std::once_flag made_;
    std::unique_ptr<SignatureVerifier> verifier_;
};

}  // namespace tarvo::platform::curl
