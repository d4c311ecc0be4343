#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/internet.h"

namespace tarvo::fakes {

// Scripted HTTP: execute only records the request and keeps `onState`; the test raises the
// states through state(n) with the headers, status and body it set. Fetches answer at once
// from `pages` (a missing URL: no answer).
class FakeInternet : public platform::Internet {
public:
    std::map<std::string, platform::FetchResult> pages;
    std::map<std::string, std::string> headers;
    int status = 200;
    std::vector<std::uint8_t> body;

    std::vector<std::string> requests;  // URLs, in order, of every kind of request
    std::function<void(int)> onState;
    bool busy = false;  // execute refuses while true

    void state(int n) {
        if (onState) onState(n);
    }

    platform::FetchResult openUrl(const std::string& url) override {
        requests.push_back(url);
        const auto it = pages.find(url);
        return it == pages.end() ? platform::FetchResult{} : it->second;
    }
    void openUrlAsync(const std::string& url,
                      std::function<void(const platform::FetchResult&)> onDone) override {
        onDone(openUrl(url));
    }
    bool execute(const std::string& url, const std::string&,
                 std::function<void(int)> callback) override {
        if (busy) return false;
        requests.push_back(url);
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

private:
    std::size_t read_ = 0;
};

}  // namespace tarvo::fakes
