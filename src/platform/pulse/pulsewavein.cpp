#include "platform/pulse/pulsewavein.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/pulse/pulsecontext.h"
#include "platform/pulse/selectedsource.h"
#include "platform/pulse/streamfollower.h"

namespace tarvo::platform {

namespace {

// The fragment the server hands over before the first block says the length it wants; then
// one block's length (kept within the bounds), so that a block costs one wake-up.
constexpr pa_usec_t kFragmentUs = 10'000;
constexpr pa_usec_t kShortestFragmentUs = 5'000;
constexpr pa_usec_t kLongestFragmentUs = 100'000;
constexpr auto kReconnectInterval = std::chrono::seconds(2);
constexpr auto kReadyTimeout = std::chrono::microseconds(pulse::PulseContext::kReadyTimeoutUs);

// The follower's tick: kFollowTickUs while a question of it is under way, and kSettledTickUs
// while it is settled, when the tick only notices a source chosen for the program: a choice
// is taken up this soon.
constexpr pa_usec_t kFollowTickUs = 100'000;
constexpr pa_usec_t kSettledTickUs = 250'000;

struct Input {
    explicit Input(pulse::SelectedSource* chosen) : selected(chosen), follower(chosen) {}

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    WaveFormat format{};
    WaveIn::BlockDone onDone;
    bool started = false;
    // Set on the main loop when the stream breaks down (or there is none yet), read by
    // addBuffer without its lock; `ready` once the stream records.
    std::atomic<bool> failed = false;
    std::atomic<bool> ready = false;
    std::chrono::steady_clock::time_point lastTry{};  // the last reconnect attempt
    bool awaitsConnection = false;  // without a stream until the connection under way is made
    // What the stream getting ready was asked to record ("": the default), with which
    // fragment length; after a named source failed to get ready, the next try takes the
    // default.
    std::string connectingSource;
    std::uint32_t connectedFragment = 0;
    bool fallBack = false;
    pa_operation* askDefault = nullptr;  // the question for the default source, while out
    // The queued blocks and the headers in it. The caller's calls that only queue and
    // withdraw blocks take this lock alone, not the main loop's, which the loop holds
    // while it hands a fragment over and long after: they do not wait for the loop. A
    // fragment is handed over under this lock as a whole, so it goes only into blocks
    // added before it arrived.
    std::mutex queueMutex;
    std::deque<WaveHeader*> queue;
    pulse::SelectedSource* selected = nullptr;  // knows the stream while it runs
    std::uint32_t index = PA_INVALID_INDEX;
    pulse::StreamFollower follower;
    pa_time_event* followTimer = nullptr;
    // Asked of the server (0: kFragmentUs); under PulseWaveIn's call lock.
    std::uint32_t fragmentBytes = 0;

    // With the lock held: a started input takes samples, one not started has its stream
    // corked, so that the server sends nothing and nothing wakes for it.
    void setStarted(bool on) {
        started = on;
        if (!stream) return;
        if (pa_operation* op = pa_stream_cork(stream, on ? 0 : 1, nullptr, nullptr))
            pa_operation_unref(op);
    }

    // The fragment size that fits blocks of `blockBytes`.
    std::uint32_t fragmentFor(std::uint32_t blockBytes) const {
        pa_sample_spec spec{};
        spec.format = format.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
        spec.rate = format.samplesPerSec;
        spec.channels = static_cast<std::uint8_t>(format.channels);
        const auto lowest =
            static_cast<std::uint32_t>(pa_usec_to_bytes(kShortestFragmentUs, &spec));
        const auto highest =
            static_cast<std::uint32_t>(pa_usec_to_bytes(kLongestFragmentUs, &spec));
        return std::clamp(blockBytes, lowest, highest);
    }

    // With the lock held: fragments of one block's length from now on (a stream still
    // getting ready takes them once it is).
    void fitFragments(std::uint32_t blockBytes) {
        const std::uint32_t wanted = fragmentFor(blockBytes);
        if (wanted == fragmentBytes) return;
        fragmentBytes = wanted;
        if (!stream || !ready) return;
        pa_buffer_attr attr;
        attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = wanted;
        if (pa_operation* op = pa_stream_set_buffer_attr(stream, &attr, nullptr, nullptr))
            pa_operation_unref(op);
    }

    // With the queue's lock held: the first block leaves the queue, done, and its
    // notification runs (it only hands the notification on).
    void finishFront() {
        WaveHeader* h = queue.front();
        queue.pop_front();
        h->flags = (h->flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
        if (onDone) onDone(*h);
    }

    // With the main loop's lock held.
    void returnAll() {
        std::lock_guard lock(queueMutex);
        while (!queue.empty()) finishFront();
    }

    // On the main loop. `data` null: a hole in the stream, recorded as silence.
    void deliver(const std::uint8_t* data, std::size_t lengthBytes) {
        if (!started) return;
        const std::uint8_t silence = format.bitsPerSample == 8 ? 0x80 : 0x00;
        std::lock_guard lock(queueMutex);
        std::size_t offset = 0;
        while (offset < lengthBytes && !queue.empty()) {
            WaveHeader* h = queue.front();
            const std::size_t n = std::min<std::size_t>(h->bufferLengthBytes - h->bytesRecorded,
                                                        lengthBytes - offset);
            if (data)
                std::memcpy(h->data + h->bytesRecorded, data + offset, n);
            else
                std::memset(h->data + h->bytesRecorded, silence, n);
            h->bytesRecorded += static_cast<std::uint32_t>(n);
            offset += n;
            if (h->bytesRecorded == h->bufferLengthBytes) finishFront();
        }
    }

    // The stream leaves the program's streams (its index may go to another program's).
    void forget() {
        if (selected && index != PA_INVALID_INDEX) selected->removeStream(index);
        index = PA_INVALID_INDEX;
    }

    void disconnect() {
        if (askDefault) {
            pa_operation_cancel(askDefault);
            pa_operation_unref(askDefault);
            askDefault = nullptr;
        }
        if (followTimer) {
            pa_threaded_mainloop_get_api(loop)->time_free(followTimer);
            followTimer = nullptr;
        }
        follower.detach();
        if (!stream) return;
        forget();
        ready = false;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_moved_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
};

void onStreamRead(pa_stream* stream, std::size_t, void* userdata) {
    auto* in = static_cast<Input*>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t n = 0;
        if (pa_stream_peek(stream, &data, &n) < 0 || n == 0) break;
        in->deliver(static_cast<const std::uint8_t*>(data), n);
        pa_stream_drop(stream);
    }
}

void onFollowTick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* userdata);

// On the main loop, when the stream got ready: it joins the program's streams, the follower
// keeps it on its source, and what was asked of it meanwhile (start, fragment length)
// takes effect.
void streamReady(Input& in) {
    in.ready = true;
    in.fallBack = false;
    if (in.selected) {
        in.index = pa_stream_get_index(in.stream);
        in.selected->addStream(in.index);
    }
    in.follower.attach(in.context, in.stream, in.connectingSource);
    in.followTimer =
        pa_context_rttime_new(in.context, pa_rtclock_now() + kFollowTickUs, onFollowTick, &in);
    if (in.started) in.setStarted(true);
    if (in.fragmentBytes != 0 && in.fragmentBytes != in.connectedFragment) {
        const std::uint32_t wanted = in.fragmentBytes;
        in.fragmentBytes = 0;
        in.fitFragments(wanted);
    }
}

void onStreamState(pa_stream* stream, void* userdata) {
    auto* in = static_cast<Input*>(userdata);
    const auto state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY && stream == in->stream && !in->ready) streamReady(*in);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        // A named source that never got ready: the next try takes the default, at once.
        if (!in->ready && !in->connectingSource.empty()) {
            in->fallBack = true;
            in->lastTry = {};
        }
        in->failed = true;
        in->forget();
    }
    pa_threaded_mainloop_signal(in->loop, 0);
}

// A move may start questions of the follower's own, which its tick times: the next tick
// comes at the shorter interval.
void onStreamMoved(pa_stream*, void* userdata) {
    auto* in = static_cast<Input*>(userdata);
    in->follower.onMoved();
    if (in->followTimer)
        pa_context_rttime_restart(in->context, in->followTimer, pa_rtclock_now() + kFollowTickUs);
}

bool connectStreamFrom(pa_context* context, Input& in, const char* source);

// On the main loop while the stream runs: the follower keeps it on its source. For another
// source the input gets a new stream on it, by name, in place of this one; a move would be
// remembered by the session manager as where the program's streams belong.
void onFollowTick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* userdata) {
    auto* in = static_cast<Input*>(userdata);
    if (const auto source = in->follower.tick()) {
        in->disconnect();  // this timer with it
        in->lastTry = std::chrono::steady_clock::now();
        in->connectingSource = *source;
        connectStreamFrom(in->context, *in, source->c_str());
        return;
    }
    const pa_usec_t interval = in->follower.settled() ? kSettledTickUs : kFollowTickUs;
    pa_context_rttime_restart(in->context, event, pa_rtclock_now() + interval);
}

// With the lock held, never waiting: a new record stream for `in` on `context` from
// `source` (null: the server's default) begins; it records once the server made it ready
// (streamReady). False when the server refused it at once (nothing is left connected then).
bool connectStreamFrom(pa_context* context, Input& in, const char* source) {
    pa_sample_spec spec{};
    spec.format = in.format.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.rate = in.format.samplesPerSec;
    spec.channels = static_cast<std::uint8_t>(in.format.channels);
    pa_channel_map map;
    pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    in.failed = false;
    pa_proplist* properties = pa_proplist_new();
    // Asks the session manager not to remember where this program's streams went
    // (WirePlumber 0.5 reads it; 0.4 does not, which is why streams are never moved).
    pa_proplist_sets(properties, "state.restore-target", "false");
    in.stream = pa_stream_new_with_proplist(context, "Visualiser input", &spec, &map, properties);
    pa_proplist_free(properties);
    if (!in.stream) {
        in.failed = true;
        return false;
    }
    pa_stream_set_state_callback(in.stream, onStreamState, &in);
    pa_stream_set_read_callback(in.stream, onStreamRead, &in);
    pa_stream_set_moved_callback(in.stream, onStreamMoved, &in);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = in.fragmentBytes != 0
                        ? in.fragmentBytes
                        : static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentUs, &spec));
    auto flags = PA_STREAM_ADJUST_LATENCY;
    if (!in.started) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_START_CORKED);
    in.context = context;
    in.connectedFragment = attr.fragsize;
    if (pa_stream_connect_record(in.stream, source, &attr, flags) < 0) {
        in.disconnect();
        in.failed = true;
        return false;
    }
    return true;
}

// On the main loop: the server's default source is known; the stream begins on it, by name.
void onServerInfo(pa_context* context, const pa_server_info* info, void* userdata) {
    auto* in = static_cast<Input*>(userdata);
    if (in->askDefault) {
        pa_operation_unref(in->askDefault);
        in->askDefault = nullptr;
    }
    const char* name = info && info->default_source_name ? info->default_source_name : nullptr;
    if (!connectStreamFrom(context, *in, name)) in->failed = true;
}

// With the lock held, never waiting: a new record stream for `in` begins, from the source
// chosen for this program (else the one it recorded before), or from the server's default
// when there is none or the named one did not get ready. The default is asked of the server
// and then named too: a stream connected without a name is routed by the session manager,
// which may send it where it remembers an earlier move of a stream of this program.
bool connectStream(pa_context* context, Input& in) {
    const std::string chosen = in.selected ? in.selected->name() : "";
    const std::string source = chosen.empty() ? in.follower.target() : chosen;
    if (!source.empty() && !in.fallBack) {
        in.connectingSource = source;
        if (connectStreamFrom(context, in, source.c_str())) return true;
    }
    in.fallBack = false;
    in.connectingSource.clear();
    in.failed = false;
    in.askDefault = pa_context_get_server_info(context, onServerInfo, &in);
    if (!in.askDefault) in.failed = true;
    return in.askDefault != nullptr;
}

// With the lock held, never waiting for the server: an input without a stream (the server
// ended, or it was not connected yet) drives a connection and then a new stream, trying at
// most every kReconnectInterval; true when it has a stream (ready or getting ready) or
// waits for a connection under way, which begins its stream once it is made.
bool reconnect(pulse::PulseContext& pulse, Input& in) {
    // A stream the server does not make ready in time (a session manager that links
    // nothing) is given up for a new one, as a broken one is.
    if (!in.failed && !in.ready && std::chrono::steady_clock::now() - in.lastTry > kReadyTimeout)
        in.failed = true;
    if (!in.failed) return true;
    pa_context* context = pulse.ready();
    if (!context && pulse.progress() == pulse::PulseContext::Progress::Underway) {
        in.awaitsConnection = true;
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    // A connection just made is taken up at once.
    if (!(context && in.awaitsConnection) && now - in.lastTry < kReconnectInterval) return false;
    in.lastTry = now;
    in.awaitsConnection = false;
    in.disconnect();
    if (!context) {
        pulse.beginConnect();
        in.awaitsConnection = pulse.progress() == pulse::PulseContext::Progress::Underway;
        return in.awaitsConnection;
    }
    return connectStream(context, in);
}

bool acceptedFormat(const WaveFormat& f) {
    return f.formatTag == kWaveFormatPcm && (f.channels == 1 || f.channels == 2) &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSec > 0 &&
           f.samplesPerSec <= PA_RATE_MAX && f.blockAlign == f.channels * f.bitsPerSample / 8 &&
           f.avgBytesPerSec == f.blockAlign * f.samplesPerSec;
}

}  // namespace

struct PulseWaveIn::Impl {
    // Taken by every call first, then the main loop's lock where a call needs it, then an
    // input's queue lock: guards what follows, and each input's fragment length.
    std::mutex mutex;
    std::string applicationName;
    pulse::SelectedSource* selected = nullptr;
    std::unique_ptr<pulse::PulseContext> pulse;  // made at the first open
    std::map<WaveInHandle, std::unique_ptr<Input>> inputs;
    WaveInHandle nextHandle = 1;

    // On the main loop, when the connection's state changed: inputs that wait for it begin
    // their streams once it is made. (The inputs change only under the main loop's lock.)
    void onConnection() {
        pa_context* context = pulse->ready();
        if (!context) return;
        for (auto& [handle, in] : inputs) {
            if (!in->failed || !in->awaitsConnection) continue;
            in->awaitsConnection = false;
            in->lastTry = std::chrono::steady_clock::now();
            in->disconnect();
            connectStream(context, *in);
        }
    }

    Input* find(WaveInHandle handle) {
        auto it = inputs.find(handle);
        return it == inputs.end() ? nullptr : it->second.get();
    }

    static WaveInResult checkHeader(const WaveHeader* header, std::uint32_t size) {
        if (!header || size != sizeof(WaveHeader) || !header->data ||
            header->bufferLengthBytes == 0)
            return WAVEIN_INVALID_PARAM;
        return WAVEIN_OK;
    }
};

PulseWaveIn::PulseWaveIn(std::string applicationName, pulse::SelectedSource* selected)
    : impl_(std::make_unique<Impl>()) {
    impl_->applicationName = std::move(applicationName);
    impl_->selected = selected;
}

PulseWaveIn::~PulseWaveIn() {
    std::lock_guard calls(impl_->mutex);
    if (!impl_->pulse) return;
    pulse::PulseContext::Lock lock(*impl_->pulse);
    for (auto& [handle, in] : impl_->inputs) {
        in->returnAll();
        in->disconnect();
    }
    impl_->inputs.clear();
}

WaveInResult PulseWaveIn::open(WaveInHandle* handle, std::uint32_t deviceId,
                               const WaveFormat& format, BlockDone onBlockDone) {
    std::lock_guard calls(impl_->mutex);
    *handle = 0;
    if (deviceId != 0) return WAVEIN_BAD_DEVICE;
    if (!acceptedFormat(format)) return WAVEIN_BAD_FORMAT;
    if (!impl_->pulse) {
        try {
            impl_->pulse = std::make_unique<pulse::PulseContext>(impl_->applicationName);
            impl_->pulse->setOnStateChange([impl = impl_.get()] { impl->onConnection(); });
        } catch (const std::runtime_error&) {
            return WAVEIN_ERROR;
        }
    }

    // Never waiting for the server: a server that is not there at all refuses at once; one
    // that hangs leaves the input waiting for its stream.
    pulse::PulseContext& pulse = *impl_->pulse;
    pulse::PulseContext::Lock lock(pulse);
    if (pulse.progress() == pulse::PulseContext::Progress::Failed) pulse.beginConnect();
    if (pulse.progress() == pulse::PulseContext::Progress::Failed) return WAVEIN_ERROR;

    auto in = std::make_unique<Input>(impl_->selected);
    in->loop = pulse.mainloop();
    in->format = format;
    in->onDone = std::move(onBlockDone);
    if (pa_context* context = pulse.ready()) {
        in->lastTry = std::chrono::steady_clock::now();
        if (!connectStream(context, *in)) return WAVEIN_ERROR;
    } else {
        in->failed = true;  // the stream begins once the connection is made
        in->awaitsConnection = true;
    }
    *handle = impl_->nextHandle++;
    if (impl_->nextHandle == 0) impl_->nextHandle = 1;
    impl_->inputs[*handle] = std::move(in);
    return WAVEIN_OK;
}

WaveInResult PulseWaveIn::start(WaveInHandle handle) {
    std::lock_guard calls(impl_->mutex);
    if (!impl_->pulse) return WAVEIN_INVALID_HANDLE;
    pulse::PulseContext::Lock lock(*impl_->pulse);
    Input* in = impl_->find(handle);
    if (!in) return WAVEIN_INVALID_HANDLE;
    in->setStarted(true);
    return WAVEIN_OK;
}

WaveInResult PulseWaveIn::prepareHeader(WaveInHandle handle, WaveHeader* header,
                                        std::uint32_t headerSizeBytes) {
    std::lock_guard calls(impl_->mutex);
    Input* in = impl_->find(handle);
    if (!in) return WAVEIN_INVALID_HANDLE;
    if (auto r = Impl::checkHeader(header, headerSizeBytes); r != WAVEIN_OK) return r;
    std::lock_guard queued(in->queueMutex);
    if (header->flags & kWaveHeaderInQueue) return WAVEIN_STILL_QUEUED;
    header->flags |= kWaveHeaderPrepared;
    return WAVEIN_OK;
}

WaveInResult PulseWaveIn::addBuffer(WaveInHandle handle, WaveHeader* header,
                                    std::uint32_t headerSizeBytes) {
    std::lock_guard calls(impl_->mutex);
    Input* in = impl_->find(handle);
    if (!in) return WAVEIN_INVALID_HANDLE;
    if (auto r = Impl::checkHeader(header, headerSizeBytes); r != WAVEIN_OK) return r;
    {
        std::lock_guard queued(in->queueMutex);
        if (!(header->flags & kWaveHeaderPrepared)) return WAVEIN_UNPREPARED;
        if (header->flags & kWaveHeaderInQueue) return WAVEIN_STILL_QUEUED;
    }
    // The main loop's lock only when the stream needs work: usually a block just joins the
    // queue.
    if (in->failed || !in->ready ||
        in->fragmentFor(header->bufferLengthBytes) != in->fragmentBytes) {
        pulse::PulseContext::Lock lock(*impl_->pulse);
        if (!reconnect(*impl_->pulse, *in)) return WAVEIN_ERROR;
        in->fitFragments(header->bufferLengthBytes);
    }
    std::lock_guard queued(in->queueMutex);
    header->bytesRecorded = 0;
    header->flags = (header->flags & ~kWaveHeaderDone) | kWaveHeaderInQueue;
    in->queue.push_back(header);
    return WAVEIN_OK;
}

WaveInResult PulseWaveIn::unprepareHeader(WaveInHandle handle, WaveHeader* header,
                                          std::uint32_t headerSizeBytes) {
    std::lock_guard calls(impl_->mutex);
    Input* in = impl_->find(handle);
    if (!in) return WAVEIN_INVALID_HANDLE;
    if (auto r = Impl::checkHeader(header, headerSizeBytes); r != WAVEIN_OK) return r;
    std::lock_guard queued(in->queueMutex);
    auto& q = in->queue;
    q.erase(std::remove(q.begin(), q.end(), header), q.end());
    header->flags &= ~(kWaveHeaderInQueue | kWaveHeaderPrepared);
    return WAVEIN_OK;
}

WaveInResult PulseWaveIn::reset(WaveInHandle handle) {
    std::lock_guard calls(impl_->mutex);
    if (!impl_->pulse) return WAVEIN_INVALID_HANDLE;
    pulse::PulseContext::Lock lock(*impl_->pulse);
    Input* in = impl_->find(handle);
    if (!in) return WAVEIN_INVALID_HANDLE;
    in->setStarted(false);
    in->returnAll();
    return WAVEIN_OK;
}

WaveInResult PulseWaveIn::close(WaveInHandle handle) {
    std::lock_guard calls(impl_->mutex);
    if (!impl_->pulse) return WAVEIN_INVALID_HANDLE;
    pulse::PulseContext::Lock lock(*impl_->pulse);
    auto it = impl_->inputs.find(handle);
    if (it == impl_->inputs.end()) return WAVEIN_INVALID_HANDLE;
    it->second->returnAll();
    it->second->disconnect();
    impl_->inputs.erase(it);
    return WAVEIN_OK;
}

}  // namespace tarvo::platform
