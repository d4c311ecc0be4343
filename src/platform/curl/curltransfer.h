#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/internet.h"

// One HTTP transfer over libcurl, run to its end on the calling thread: what CurlInternet's
// workers run. No libcurl type appears here.
namespace tarvo::platform::curl {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of the first header of that name (letter case ignored); empty when absent.
std::string FindHeader(const Headers& headers, const std::string& name);

// A Content-Length of decimal digits only; nothing for anything else.
std::optional<std::int64_t> StatedLength(const std::string& text);

// The part of a transfer another thread may stop: `halt` sets the flag and wakes the
// worker's wait at once.
struct Control {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};  // the worker has nothing more to do
    std::mutex mutex;               // guards multi
    void* multi = nullptr;          // the running transfer's libcurl multi handle

    void halt();
};

// What a worker gathers while one transfer runs; touched by libcurl's callbacks only.
struct Progress {
    Control* control = nullptr;
    std::function<void(int)> report;  // posts a state number; empty for a plain fetch
    bool resolved = false, connected = false, sent = false, receiving = false;
    bool headersDone = false, closed = false;
    int status = 0;
    Headers headers;
    // Run once the headers are complete, and with each piece of the body; false stops the
    // transfer (after setting `failure`, or `truncated` for a fetch that has enough).
    std::function<bool()> onHeaders;
    std::function<bool(const char*, std::size_t)> onBody;
    TransferFailure failure = TransferFailure::None;
    bool truncated = false;

    void state(int n) const {
        if (report) report(n);
    }
};

// libcurl's global set-up, once per process; before the first transfer.
void InitOnce();

// Runs one transfer on the calling thread: `limitSeconds` in all, `timeoutSeconds` to
// connect and without data. TransferFailure::None when libcurl finished it, else what
// stopped it as libcurl tells it (a stop by a callback or by `halt` gives Other).
TransferFailure Transfer(const std::string& url, const std::string& method, long limitSeconds,
                         int timeoutSeconds, Progress& p);

// A GET of at most `maxBytes` of body, `timeoutSeconds` in all, on the calling thread.
FetchResult Fetch(const std::string& url, std::size_t maxBytes, int timeoutSeconds,
                  Control& control);

}  // namespace tarvo::platform::curl
