#pragma once

#include <unistd.h>
#include <algorithm>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/internet.h"

namespace tarvo::fakes {

// Scripted HTTP: execute only records the request and keeps `onState`; the test raises the
// states through state(n) with the headers, status, body and failure it set. Fetches answer
// at once from `pages` (a missing URL: no answer), cut to their limit; a fetch's number is
// the count of requests so far. cancel() drops the kept `onState`, so later states reach
// nobody.
class FakeInternet : public platform::Internet {
public:
    std::map<std::string, platform::FetchResult> pages;
    std::map<std::string, std::string> headers;
    int status = 200;
    std::vector<std::uint8_t> body;
    platform::TransferFailure endedWith = platform::TransferFailure::None;

    std::vector<std::string> requests;     // URLs, in order, of every kind of request
    std::vector<std::size_t> fetchLimits;  // maxBytes of each fetch, in order
    platform::BodyLimit limit;             // of the last execute
    std::function<void(int)> onState;
    bool busy = false;                  // execute refuses while true
    int cancels = 0;                    // of the request
    std::vector<int> cancelledFetches;  // numbers given to cancelFetch

    // State 12 first writes the body into the request's file, when it gave one, and tells
    // its count to `onReceived`.
    void state(int n) {
        if (n == 12 && onState && limit.into >= 0) {
            std::size_t done = 0;
            while (done < body.size()) {
                const ssize_t w = ::write(limit.into, body.data() + done, body.size() - done);
                if (w <= 0) break;
                done += static_cast<std::size_t>(w);
            }
            read_ = body.size();
            if (limit.onReceived) limit.onReceived(static_cast<std::int64_t>(body.size()));
        }
        if (onState) onState(n);
    }

    platform::FetchResult openUrl(const std::string& url, std::size_t maxBytes) override {
        requests.push_back(url);
        fetchLimits.push_back(maxBytes);
        const auto it = pages.find(url);
        if (it == pages.end()) return platform::FetchResult{};
        platform::FetchResult result = it->second;
        if (result.body.size() > maxBytes) {
            result.body.resize(maxBytes);
            result.truncated = true;
        }
        return result;
    }
    int openUrlAsync(const std::string& url, std::size_t maxBytes,
                     std::function<void(const platform::FetchResult&)> onDone) override {
        onDone(openUrl(url, maxBytes));
        return static_cast<int>(requests.size());
    }
    void cancelFetch(int fetch) override { cancelledFetches.push_back(fetch); }
    bool execute(const std::string& url, const std::string&, const platform::BodyLimit& bodyLimit,
                 std::function<void(int)> callback) override {
        if (busy) return false;
        requests.push_back(url);
        limit = bodyLimit;
        onState = std::move(callback);
        read_ = 0;
        return true;
    }
    std::string getHeader(const std::string& name) override {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    int statusCode() override { return status; }
    std::vector<std::uint8_t> getChunk(std::size_t maxBytes) override {
        const std::size_t take = std::min(maxBytes, body.size() - read_);
        std::vector<std::uint8_t> chunk(body.begin() + static_cast<std::ptrdiff_t>(read_),
                                        body.begin() + static_cast<std::ptrdiff_t>(read_ + take));
        read_ += take;
        return chunk;
    }
    platform::TransferFailure failure() override { return endedWith; }
    std::int64_t bodyBytesReceived() override { return static_cast<std::int64_t>(body.size()); }
    void cancel() override {
        ++cancels;
        onState = nullptr;
    }

private:
    std::size_t read_ = 0;
};

}  // namespace tarvo::fakes
