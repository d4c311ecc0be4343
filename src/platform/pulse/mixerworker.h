#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pulse/mixerlayout.h"

namespace tarvo::platform::pulse {

class MixerServer;
class PulseContext;

// The mixer's own thread and connection to the sound server. It keeps a copy of what the
// server holds (ServerState), taken again after each of the server's events about sinks,
// sources, cards, record streams and the defaults, and carries out the mixer's requests in
// the order they came, none of them on the caller's thread. A request for the same target
// as one still waiting replaces it (a dragged level bar ends in its latest value).
//
// Every server call is bounded: connecting within PulseContext::kReadyTimeoutUs, each
// request within MixerServer::kReplyTimeoutUs. A server that does not answer in time counts
// as gone: the requests waiting are dropped as failed, the copy is dropped, and the thread
// connects again after 1 s, then after waits growing to 8 s.
class MixerWorker {
public:
    explicit MixerWorker(std::string clientName);
    // Stops the thread; requests still waiting are dropped.
    ~MixerWorker();
    MixerWorker(const MixerWorker&) = delete;
    MixerWorker& operator=(const MixerWorker&) = delete;

    // The server as last seen; null while it cannot be reached (or before the first look).
    std::shared_ptr<const ServerState> state() const;

    // Listeners run on the worker's thread after each new copy of the server (or its loss).
    // Once removeListener returns, that listener is no longer called.
    int addListener(std::function<void()> listener);
    void removeListener(int token);

    // Requests. Volumes are the server's values, one per channel; `keepBalance`: the
    // loudest channel gets the first value and the others keep their proportion.
    void setSinkVolume(const std::string& sink, std::vector<std::uint32_t> volume,
                       bool keepBalance);
    void setSourceVolume(const std::string& source, std::vector<std::uint32_t> volume,
                         bool keepBalance);
    void setSourcePort(const std::string& source, const std::string& port);

    // For callers that may block (tarvo-cli, tests), never the UI thread. Waits until a
    // copy of the server exists; false when none came within `timeout`.
    bool waitForState(std::chrono::milliseconds timeout);
    // Waits until every request made so far was carried out or dropped; true when all of
    // them since the last flush succeeded and none is left after `timeout`.
    bool flush(std::chrono::milliseconds timeout);

private:
    struct Request {
        std::function<bool(MixerServer&)> run;
    };
    void enqueue(const std::string& key, std::function<bool(MixerServer&)> run);
    void loop();
    // On the worker: connects when due; true with a ready connection.
    bool ensureConnected(std::unique_lock<std::mutex>& lock);
    // On the worker: a new copy of the server, then the listener; false when it failed.
    bool refresh();
    void publish(std::shared_ptr<const ServerState> state);
    // On the worker, the server gone or silent: the copy dropped, requests failed.
    void lose(std::unique_lock<std::mutex>& lock);

    std::unique_ptr<PulseContext> context_;
    std::unique_ptr<MixerServer> server_;

    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::shared_ptr<const ServerState> state_;
    std::deque<std::string> order_;            // keys of waiting requests, oldest first
    std::map<std::string, Request> requests_;  // by key
    bool busy_ = false;                        // a request is being carried out
    bool refreshDue_ = true;
    bool connectionChanged_ = false;
    bool allSucceeded_ = true;
    bool stopping_ = false;
    bool looked_ = false;  // a first look at the server was made (with or without success)
    std::chrono::steady_clock::time_point nextConnect_{};
    std::chrono::milliseconds connectDelay_{1000};

    std::mutex listenerMutex_;
    std::map<int, std::function<void()>> listeners_;
    int nextListener_ = 1;

    std::thread thread_;
};

}  // namespace tarvo::platform::pulse
