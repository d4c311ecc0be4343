#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::platform {

// The answer of a text fetch: `ok` false when no HTTP answer arrived (no connection,
// time-out, cut transfer); otherwise the status code and the whole body, error pages
// included.
struct FetchResult {
    bool ok = false;
    int status = 0;
    std::string body;
};

// HTTP transfers for the update check. URLs are http:// or https:// (certificates checked
// against the system's authorities); redirects are not followed. A request gives up when
// it cannot connect, or receives nothing, within the time-out given to the backend.
//
// State numbers reported while an asynchronous request runs:
//   1 resolving the host, 2 host resolved, 3 connecting, 4 connected, 5 sending the request,
//   6 request sent, 7 receiving the response, 8 response received (headers available),
//   9 disconnecting, 10 disconnected, 11 error, 12 response completed (body available).
// A request ends with 11 or 12 and reports nothing after it.
class Internet {
public:
    virtual ~Internet() = default;

    // Fetches the URL, blocking the caller until the answer or the time-out.
    virtual FetchResult openUrl(const std::string& url) = 0;

    // Fetches the URL on a worker; `onDone` runs later on the thread that called this one
    // (the UI thread), never from inside this call. Several fetches may run at once.
    virtual void openUrlAsync(const std::string& url,
                              std::function<void(const FetchResult&)> onDone) = 0;

    // Starts an asynchronous request on a worker; returns false when one is still running.
    // State changes are delivered through `onState` on the thread that called execute (the
    // UI thread), in the order the transfer passed them.
    virtual bool execute(const std::string& url, const std::string& method,
                         std::function<void(int state)> onState) = 0;

    // A response header of the current request (name without regard to case); empty when
    // absent. Available from state 8.
    virtual std::string getHeader(const std::string& name) = 0;

    // The HTTP status code of the current request; 0 before state 8.
    virtual int statusCode() = 0;

    // The next part of the response body, at most maxBytes; empty when exhausted. Available
    // from state 12.
    virtual std::vector<std::uint8_t> getChunk(std::size_t maxBytes) = 0;
};

}  // namespace tarvo::platform
