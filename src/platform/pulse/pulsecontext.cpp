#include "platform/pulse/pulsecontext.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <stdexcept>

namespace tarvo::platform::pulse {

PulseContext::PulseContext(std::string clientName) : clientName_(std::move(clientName)) {
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_ || pa_threaded_mainloop_start(mainloop_) < 0) {
        if (mainloop_) pa_threaded_mainloop_free(mainloop_);
        throw std::runtime_error("cannot start the PulseAudio main loop");
    }
}

PulseContext::~PulseContext() {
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

void PulseContext::dropContext() {
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

pa_context* PulseContext::connected() {
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return context_;
    dropContext();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), clientName_.c_str());
    if (!context_) return nullptr;
    pa_context_set_state_callback(
        context_,
        [](pa_context*, void* loop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
        },
        mainloop_);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropContext();
        return nullptr;
    }
    const bool ready = waitUntil([this] {
        const pa_context_state_t state = pa_context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!ready || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        dropContext();
        return nullptr;
    }
    return context_;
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
    while (!done() && !timeout.expired) pa_threaded_mainloop_wait(mainloop_);
    if (event) pa_threaded_mainloop_get_api(mainloop_)->time_free(event);
    return done();
}

}  // namespace tarvo::platform::pulse
