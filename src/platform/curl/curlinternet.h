#pragma once

#include <memory>

#include "platform/internet.h"

namespace tarvo::platform::curl {

// HTTP over libcurl. Every transfer holds a thread of the object's own pool (QThreadPool)
// to its end; results and state numbers are posted to the thread that constructed this
// object, which must run a Qt event loop. States come from libcurl's callbacks as the transfer
// passes them: 1 before the transfer starts, 2 and 3 when the resolved address gets its socket, 4
// and 5 when the connection stands and the request is about to go, 6 when it went out, 7 at the
// status line, 8 after the last header, 9 and 10 around closing the connection (never kept for
// reuse), then 12, or 11 when libcurl reports a failure or the body breaks its limit.
// cancel() and cancelFetch() wake their worker at once; destroying the object stops running
// transfers, waits for their threads and drops their pending results.
class CurlInternet : public Internet {
public:
    // `timeoutSeconds`: how long a request may wait to connect, how long a connection may
    // carry nothing, and how long a fetch may take in all (at least 1).
    // `requestLimitSeconds`: how long an asynchronous request may take in all (at least 1).
    explicit CurlInternet(int timeoutSeconds = 60, int requestLimitSeconds = 15 * 60);
    ~CurlInternet() override;
    CurlInternet(const CurlInternet&) = delete;
    CurlInternet& operator=(const CurlInternet&) = delete;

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
    void cancel() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvo::platform::curl
