#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::platform {

// HTTP transfers for the update check.
//
// State numbers reported while an asynchronous request runs:
//   1 resolving the host, 2 host resolved, 3 connecting, 4 connected, 5 sending the request,
//   6 request sent, 7 receiving the response, 8 response received (headers available),
//   9 disconnecting, 10 disconnected, 11 error, 12 response completed (body available).
class Internet {
public:
    virtual ~Internet() = default;

    // Fetches the URL synchronously; the body as text, or nothing on failure
    // (no connection, time-out, a non-HTTP answer).
    virtual std::optional<std::string> openUrl(const std::string& url, int timeoutSeconds) = 0;

    // Starts an asynchronous request; returns false when one is still running. State changes
    // are delivered through `onState` on the thread that called execute (the UI thread).
    virtual bool execute(const std::string& url, const std::string& method,
                         std::function<void(int state)> onState) = 0;

    // A response header of the current request; empty when absent.
    virtual std::string getHeader(const std::string& name) = 0;

    // The next part of the response body, at most maxBytes; empty when exhausted.
    virtual std::vector<std::uint8_t> getChunk(std::size_t maxBytes) = 0;
};

}  // namespace tarvo::platform
