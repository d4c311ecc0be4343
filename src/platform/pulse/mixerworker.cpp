/*
 * Runs the mixer's thread, which keeps a ServerState copy current and carries out queued requests
 * through MixerServer, one at a time and outside mutex_. The loop sleeps on wake_ until a refresh
 * is due or a request waits. It then makes sure of a connection, with growing delays between
 * attempts, and refreshes before it takes the oldest request. State-change and subscription
 * callbacks on the main loop's thread set refreshDue_ and wake it. waitForState and flush sleep on
 * idle_, which is notified after each look, request and loss.
 */
#include "platform/pulse/mixerworker.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include "platform/pulse/mixerserver.h"
#include "platform/pulse/pulsecontext.h"

namespace tarvo::platform::pulse {
namespace {

using Clock = std::chrono::steady_clock;

// Reconnect delays double from the first to the last: 1 s, 2 s, 4 s, then 8 s each time.
constexpr auto kFirstConnectDelay = std::chrono::milliseconds(1000);
constexpr auto kLastConnectDelay = std::chrono::milliseconds(8000);

// Every event of these kinds triggers a fresh look; record streams are source outputs, which
// ServerState lists.
constexpr auto kEvents = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
    PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_CARD);

}  // namespace

MixerWorker::MixerWorker(std::string clientName)
    : context_(std::make_unique<PulseContext>(std::move(clientName))),
      server_(std::make_unique<MixerServer>(*context_)) {
    // On the main loop's thread: a ready connection hears the server's events; any change
    // of the connection, and every event, has the worker look again.
    context_->setOnStateChange([this] {
        // The subscription is made on each state change that finds the connection ready, so a new
        // connection after a loss subscribes again. The callback ignores the event's kind and
        // index: any event makes a whole new look due.
        if (pa_context* ready = context_->ready()) {
            pa_context_set_subscribe_callback(
                ready,
                [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
                    auto* me = static_cast<MixerWorker*>(self);
                    {
                        std::lock_guard lock(me->mutex_);
                        me->refreshDue_ = true;
                    }
                    me->wake_.notify_all();
                },
                this);
            // No completion callback is given, so the operation is released at once without
            // waiting for it.
            if (pa_operation* op = pa_context_subscribe(ready, kEvents, nullptr, nullptr))
                pa_operation_unref(op);
        }
        {
            std::lock_guard lock(mutex_);
            refreshDue_ = true;
        }
        wake_.notify_all();
    });
    thread_ = std::thread([this] { loop(); });
}

MixerWorker::~MixerWorker() {
    {
        std::lock_guard lock(mutex_);
        // Setting stopping_ under mutex_ and notifying wake_ ends both the loop's idle wait and
        // the reconnect wait_until in ensureConnected, whose predicate checks stopping_.
        stopping_ = true;
    }
    wake_.notify_all();
    {
        PulseContext::Lock pulse(*context_);
        context_->interrupt();
    }
    thread_.join();
    // No callback of the connection reaches the worker once its members are gone.
    PulseContext::Lock lock(*context_);
    context_->setOnStateChange({});
    context_->disconnect();
}

std::shared_ptr<const ServerState> MixerWorker::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// Tokens count up from 1 and are never reused, so removing an old token cannot remove a later
// listener.
int MixerWorker::addListener(std::function<void()> listener) {
    std::lock_guard lock(listenerMutex_);
    listeners_[nextListener_] = std::move(listener);
    return nextListener_++;
}

void MixerWorker::removeListener(int token) {
    std::lock_guard lock(listenerMutex_);
    listeners_.erase(token);
}

// A key that is already waiting keeps its place in order_ but takes the newest run function. Three
// drags of one sink's bar before the worker reaches it set only the last volume. A key being
// carried out is no longer in requests_, so it is queued again.
void MixerWorker::enqueue(const std::string& key, std::function<bool(MixerServer&)> run) {
    {
        std::lock_guard lock(mutex_);
        if (!requests_.contains(key)) order_.push_back(key);
        requests_[key] = Request{std::move(run)};
    }
    wake_.notify_all();
}

void MixerWorker::setSinkVolume(const std::string& sink, std::vector<std::uint32_t> volume,
                                bool keepBalance) {
    enqueue("sink-volume " + sink, [sink, volume, keepBalance](MixerServer& server) {
        return server.setSinkVolume(sink, volume, keepBalance);
    });
}

void MixerWorker::setSourceVolume(const std::string& source, std::vector<std::uint32_t> volume,
                                  bool keepBalance) {
    enqueue("source-volume " + source, [source, volume, keepBalance](MixerServer& server) {
        return server.setSourceVolume(source, volume, keepBalance);
    });
}

void MixerWorker::setSourcePort(const std::string& source, const std::string& port) {
    enqueue("source-port " + source,
            [source, port](MixerServer& server) { return server.setSourcePort(source, port); });
}

// Also stops waiting once a look was made without success (looked_), so an unreachable server
// makes this return false before the timeout.
bool MixerWorker::waitForState(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, timeout, [this] { return state_ != nullptr || looked_; });
    return state_ != nullptr;
}

// Resets allSucceeded_ even on a timeout, so each flush reports only the requests made since the
// previous one.
bool MixerWorker::flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const bool done = idle_.wait_for(lock, timeout, [this] { return order_.empty() && !busy_; });
    const bool succeeded = done && allSucceeded_;
    allSucceeded_ = true;
    return succeeded;
}

// The copy is swapped under mutex_, but listeners run holding only listenerMutex_, so a listener
// may call state(); holding listenerMutex_ during the calls is what makes removeListener wait for
// a running one.
void MixerWorker::publish(std::shared_ptr<const ServerState> state) {
    {
        std::lock_guard lock(mutex_);
        state_ = std::move(state);
    }
    idle_.notify_all();
    std::lock_guard lock(listenerMutex_);
    for (const auto& [token, listener] : listeners_) listener();
}

// Called with mutex_ held. It drops every waiting request as failed, makes a refresh due, and
// pushes the next connect back by the current delay, which then doubles up to 8 s. mutex_ is
// released before the connection's lock is taken and while listeners run. A null copy is published
// only when a copy existed.
void MixerWorker::lose(std::unique_lock<std::mutex>& lock) {
    for (const std::string& key : order_) requests_.erase(key);
    if (!order_.empty()) allSucceeded_ = false;
    order_.clear();
    refreshDue_ = true;
    const bool had = state_ != nullptr;
    nextConnect_ = Clock::now() + connectDelay_;
    connectDelay_ = std::min(connectDelay_ * 2, std::chrono::milliseconds(kLastConnectDelay));
    lock.unlock();
    {
        // A silent server's connection is given up; the next attempt starts afresh.
        PulseContext::Lock pulse(*context_);
        context_->disconnect();
    }
    if (had) publish(nullptr);
    lock.lock();
    idle_.notify_all();
}

// Checks readiness with mutex_ released; a copy that exists while the connection is not ready is
// replaced by null.
bool MixerWorker::ensureConnected(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    bool ready = false;
    {
        PulseContext::Lock pulse(*context_);
        ready = context_->ready() != nullptr;
    }
    lock.lock();
    if (ready) return true;
    if (state_) {
        // The connection broke since the last look.
        lock.unlock();
        publish(nullptr);
        lock.lock();
    }
    const auto now = Clock::now();
    if (now < nextConnect_) {
        // The predicate checks only stopping_, so new requests and events do not cut the wait
        // short; a request made 2 s into a 4 s delay waits the other 2 s.
        wake_.wait_until(lock, nextConnect_, [this] { return stopping_; });
        return false;
    }
    lock.unlock();
    bool connected = false;
    {
        PulseContext::Lock pulse(*context_);
        connected = context_->connected() != nullptr;
    }
    lock.lock();
    // A successful connect resets the delay to 1 s and forces a refresh, since the copy may be
    // stale.
    if (connected) {
        connectDelay_ = kFirstConnectDelay;
        refreshDue_ = true;
        return true;
    }
    // A failed connect grows the delay as lose does, drops every waiting request as failed, and
    // sets looked_ so waitForState can return.
    nextConnect_ = Clock::now() + connectDelay_;
    connectDelay_ = std::min(connectDelay_ * 2, std::chrono::milliseconds(kLastConnectDelay));
    // Requests do not wait for a server that is not there.
    for (const std::string& key : order_) requests_.erase(key);
    if (!order_.empty()) allSucceeded_ = false;
    order_.clear();
    looked_ = true;
    idle_.notify_all();
    return false;
}

bool MixerWorker::refresh() {
    auto state = server_->state();
    if (!state) return false;
    publish(std::make_shared<const ServerState>(std::move(*state)));
    return true;
}

// A due refresh always runs before the next request; a failed or silent look calls lose, which
// drops all waiting requests. A request that fails without silence only clears allSucceeded_.
void MixerWorker::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!refreshDue_ && order_.empty()) {
            wake_.wait(lock);
            continue;
        }
        if (!ensureConnected(lock)) continue;
        if (refreshDue_) {
            refreshDue_ = false;
            lock.unlock();
            const bool looked = refresh();
            const bool silent = server_->takeSilence();
            lock.lock();
            looked_ = true;
            if (!looked || silent) lose(lock);
            continue;
        }
        const std::string key = order_.front();
        order_.pop_front();
        // The request is moved out of requests_ before it runs, so a new request for the same key
        // made meanwhile is queued again and runs after it.
        Request request = std::move(requests_[key]);
        requests_.erase(key);
        // busy_ keeps flush waiting while a request runs, even though order_ may already be empty.
        busy_ = true;
        lock.unlock();
        const bool done = request.run(*server_);
        const bool silent = server_->takeSilence();
        lock.lock();
        busy_ = false;
        if (!done) allSucceeded_ = false;
        if (silent) lose(lock);
        idle_.notify_all();
    }
}

}  // namespace tarvo::platform::pulse
