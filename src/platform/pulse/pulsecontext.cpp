/*
 * Owns a PulseAudio threaded main loop and one server connection on it. beginConnect starts a
 * connection with a deadline kReadyTimeoutUs ahead, progress checks it without waiting and drops
 * it once it failed or ran late, and connected blocks until it is ready or given up. waitUntil,
 * called under the loop's lock that Lock takes, sleeps until its predicate holds, a timer fires or
 * interrupt is called.
 */
#include "platform/pulse/pulsecontext.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <stdexcept>

namespace tarvo::platform::pulse {

PulseContext::PulseContext(std::string clientName) : clientName_(std::move(clientName)) {
    mainloop_ = pa_threaded_mainloop_new();
    // A loop that was made but would not start is freed before the throw, since no destructor runs
    // for a constructor that throws.
    if (!mainloop_ || pa_threaded_mainloop_start(mainloop_) < 0) {
        if (mainloop_) pa_threaded_mainloop_free(mainloop_);
        throw std::runtime_error("cannot start the PulseAudio main loop");
    }
}

PulseContext::~PulseContext() {
    // The connection is dropped under the lock while the loop still runs, so no callback of the
    // loop touches it meanwhile.
    pa_threaded_mainloop_lock(mainloop_);
    dropContext();
    pa_threaded_mainloop_unlock(mainloop_);
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

PulseContext::Lock::Lock(PulseContext& context) : context_(context) {
    pa_threaded_mainloop_lock(context_.mainloop_);
}

PulseContext::Lock::~Lock() {
    pa_threaded_mainloop_unlock(context_.mainloop_);
}

void PulseContext::setOnStateChange(std::function<void()> onStateChange) {
    onStateChange_ = std::move(onStateChange);
}

void PulseContext::onState(pa_context*, void* self) {
    auto* me = static_cast<PulseContext*>(self);
    pa_threaded_mainloop_signal(me->mainloop_, 0);
    // Waiters are signalled before the optional hook runs.
    if (me->onStateChange_) me->onStateChange_();
}

void PulseContext::dropContext() {
    if (!context_) return;
    // Cleared first, so the disconnect's own state changes neither signal waiters nor call
    // onStateChange_.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

void PulseContext::disconnect() {
    dropContext();
}

void PulseContext::interrupt() {
    interrupted_ = true;
    pa_threaded_mainloop_signal(mainloop_, 0);
}

void PulseContext::beginConnect() {
    dropContext();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), clientName_.c_str());
    if (!context_) return;
    pa_context_set_state_callback(context_, &PulseContext::onState, this);
    deadlineUs_ = pa_rtclock_now() + kReadyTimeoutUs;
    // With NOAUTOSPAWN a missing server is not started. A refused connect leaves context_ null,
    // which progress reports as Failed.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) dropContext();
}

pa_context* PulseContext::ready() {
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY ? context_ : nullptr;
}

PulseContext::Progress PulseContext::progress() {
    if (!context_) return Progress::Failed;
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) return Progress::Ready;
    // A connection still under way past its deadline counts as failed and is dropped, so the next
    // beginConnect starts fresh.
    if (PA_CONTEXT_IS_GOOD(state) && pa_rtclock_now() < deadlineUs_) return Progress::Underway;
    dropContext();
    return Progress::Failed;
}

pa_context* PulseContext::connected() {
    if (progress() == Progress::Ready) return context_;
    if (interrupted_) return nullptr;
    if (!context_) beginConnect();
    if (!context_) return nullptr;
    const std::uint64_t now = pa_rtclock_now();
    waitUntil(
        [this] {
            const pa_context_state_t state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        deadlineUs_ > now ? deadlineUs_ - now : 0);
    if (progress() == Progress::Ready) return context_;
    dropContext();
    return nullptr;
}

bool PulseContext::waitUntil(const std::function<bool()>& done, std::uint64_t timeoutUs) {
    struct Timeout {
        pa_threaded_mainloop* loop;
        bool expired = false;
    } timeout{mainloop_};
    pa_time_event* event = pa_context_rttime_new(
        context_, pa_rtclock_now() + timeoutUs,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
            auto* t = static_cast<Timeout*>(userdata);
            t->expired = true;
            pa_threaded_mainloop_signal(t->loop, 0);
        },
        &timeout);
    // Without a timer nothing could end the wait, so done is checked once.
    if (!event) return done();
    while (!done() && !timeout.expired && !interrupted_) pa_threaded_mainloop_wait(mainloop_);
    // Freed before returning, because the timer's callback points at the local timeout.
    pa_threaded_mainloop_get_api(mainloop_)->time_free(event);
    return done();
}

}  // namespace tarvo::platform::pulse
