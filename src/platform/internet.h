#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::platform {

// Why a transfer ended without its whole answer.
enum class TransferFailure {
    None,
    NoConnection,   // the host could not be resolved or reached
    TimedOut,       // nothing arrived within the time-out, or the whole transfer took too long
    BadAnswer,      // the answer is not valid HTTP
    Cut,            // the connection ended before the answer was complete
    LengthRefused,  // the answer stated no usable Content-Length, or more than the limit
    TooLong,        // more arrived than the limit or the stated length
    SpoolFailed,    // the body could not be written to its spool file
    Untrusted,      // the server's certificate is not one the system's authorities vouch for
    Unavailable,    // the program's HTTP module could not be loaded: `detail` says why
    Other,          // anything else (TLS, protocol)
};

// The answer of a text fetch: `ok` false when no HTTP answer arrived (`failure` says why);
// otherwise the status code and the body, error pages included, at most the fetch's limit:
// a longer body stops the transfer there and sets `truncated`.
struct FetchResult {
    bool ok = false;
    int status = 0;
    std::string body;
    bool truncated = false;
    TransferFailure failure = TransferFailure::None;
    std::string detail = {};  // for Unavailable: one sentence naming what to install
};

// What the body of an asynchronous request may be. The answer must state its length in
// Content-Length (decimal digits, at most `maxBytes`): one that does not is stopped right
// after its headers, one that sends more than it stated is stopped at once. While the body
// arrives it is kept in an unnamed file in `spoolFolder` (gone with the request), never in
// memory; or, when `into` is an open file, appended to that file (the service writes to a
// duplicate of the descriptor, closed when the request ends) and getChunk has nothing.
// `onReceived`, when set, hears the count of body bytes so far, on the thread that called
// execute, at most about ten times a second and once more before state 12.
struct BodyLimit {
    std::int64_t maxBytes = 0;
    std::string spoolFolder;
    int into = -1;
    std::function<void(std::int64_t received)> onReceived;
};

// HTTP transfers for the update check. URLs are http:// or https:// (certificates checked
// against the system's authorities); redirects are not followed; proxies named in the
// environment are used, and a proxy's own answer to a tunnel request is never taken for the
// server's. A transfer gives up when it cannot connect, or receives nothing, within the
// backend's time-out, and when it takes longer in all than the backend allows.
//
// State numbers reported while an asynchronous request runs:
//   1 resolving the host, 2 host resolved, 3 connecting, 4 connected, 5 sending the request,
//   6 request sent, 7 receiving the response, 8 response received (headers available),
//   9 disconnecting, 10 disconnected, 11 error, 12 response completed (body available).
// A request ends with 11 or 12 and reports nothing after it.
class Internet {
public:
    virtual ~Internet() = default;

    // Fetches the URL, blocking the caller until the answer or the time-out; the body is
    // kept up to `maxBytes`.
    virtual FetchResult openUrl(const std::string& url, std::size_t maxBytes) = 0;

    // Fetches the URL on a worker; `onDone` runs later on the thread that called this one
    // (the UI thread), never from inside this call. Several fetches may run at once. The
    // answer is the fetch's number for cancelFetch.
    virtual int openUrlAsync(const std::string& url, std::size_t maxBytes,
                             std::function<void(const FetchResult&)> onDone) = 0;

    // Stops the fetch at once; its `onDone` never runs. Nothing for a fetch that ended.
    virtual void cancelFetch(int fetch) = 0;

    // Starts an asynchronous request on a worker; returns false when one is still running.
    // State changes are delivered through `onState` on the thread that called execute (the
    // UI thread), in the order the transfer passed them.
    virtual bool execute(const std::string& url, const std::string& method, const BodyLimit& limit,
                         std::function<void(int state)> onState) = 0;

    // A response header of the current request (name without regard to case); empty when
    // absent. Available from state 8.
    virtual std::string getHeader(const std::string& name) = 0;

    // The HTTP status code of the current request; 0 before state 8.
    virtual int statusCode() = 0;

    // The next part of the response body, at most maxBytes; empty when exhausted. Available
    // from state 12.
    virtual std::vector<std::uint8_t> getChunk(std::size_t maxBytes) = 0;

    // Why the current request ended in state 11, and how many body bytes had arrived.
    virtual TransferFailure failure() = 0;
    virtual std::int64_t bodyBytesReceived() = 0;
    // For TransferFailure::Unavailable: one sentence naming what to install; else empty.
    virtual std::string failureDetail() { return {}; }

    // Stops the request execute started at once: it reports nothing afterwards, its body is
    // dropped, and the next execute may start at once. Fetches go on.
    virtual void cancel() = 0;
};

}  // namespace tarvo::platform
