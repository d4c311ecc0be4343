#include "platform/pulse/pulseaudiobackend.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/pulse/dropoutdetector.h"
#include "platform/pulse/pulsecontext.h"
#include "platform/pulse/selectedsource.h"

namespace tarvo::platform::pulse {
namespace {

constexpr pa_usec_t kCaptureFragmentUsec = 20 * 1000;
constexpr pa_usec_t kPlaybackBufferUsec = 100 * 1000;
// How often a capture without its server fills silence; how soon it tries to reconnect
// after a failed try: the first wait, doubled after each try up to the last.
constexpr auto kKeeperTick = std::chrono::milliseconds(100);
constexpr auto kFirstRetryDelay = std::chrono::milliseconds(250);
constexpr auto kLastRetryDelay = std::chrono::milliseconds(2000);

pa_sample_spec sampleSpec(const mci::PcmFormat& format) {
    pa_sample_spec spec{};
    spec.format = format.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.rate = format.samplesPerSec;
    spec.channels = static_cast<std::uint8_t>(format.channels);
    return spec;
}

// Waits, with the lock held, until the stream is ready; false when it failed.
bool waitReady(pa_threaded_mainloop* loop, pa_stream* stream) {
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) return true;
        if (!PA_STREAM_IS_GOOD(state)) return false;
        pa_threaded_mainloop_wait(loop);
    }
}

// Ends a stream, with the lock held: no callback runs after this.
void release(pa_stream* stream) {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

class PulseCapture : public mci::CaptureStream {
public:
    PulseCapture(PulseContext& context, const mci::PcmFormat& format, mci::CaptureSink& sink,
                 std::uint32_t bufferMs, SelectedSource* selected)
        : context_(context),
          selected_(selected),
          format_(format),
          sink_(sink),
          bufferMs_(bufferMs),
          dropouts_(format.samplesPerSec) {}

    ~PulseCapture() override {
        if (keeper_.joinable()) {
            {
                std::lock_guard lock(keeperMutex_);
                stopping_ = true;
            }
            keeperWake_.notify_all();
            keeper_.join();
        }
        if (!stream_) return;
        PulseContext::Lock lock(context_);
        dropStream();
    }

    // With the lock held: the stream, if any, is gone and forgotten by the selected source.
    void dropStream() {
        if (!stream_) return;
        if (selected_ && index_ != PA_INVALID_INDEX) selected_->removeStream(index_);
        index_ = PA_INVALID_INDEX;
        release(stream_);
        stream_ = nullptr;
    }

    // With the lock held. Starts the stream and the thread that keeps it going.
    bool start(pa_context* context) {
        if (!connectStream(context)) return false;
        keeper_ = std::thread([this] { keep(); });
        return true;
    }

    bool failed() const override { return false; }
    bool waitingForInput() const override { return lost_.load(); }

    std::string sourceName() const override {
        std::lock_guard lock(nameMutex_);
        return lost_ ? std::string() : sourceName_;
    }

private:
    // The time without input, while the server is gone: silence follows the clock from the
    // anchor on.
    struct Outage {
        double anchorSec = 0;
        std::uint64_t anchorFrames = 0;
        bool reported = false;  // the first part of its dropout went to the sink
    };

    static double nowSec() { return static_cast<double>(pa_rtclock_now()) / 1e6; }

    // With the lock held: a new record stream on `context` from the source chosen for this
    // program, or from the server's default when none is chosen or the chosen one is gone;
    // false when neither gets ready.
    bool connectStream(pa_context* context) {
        const std::string source = selected_ ? selected_->name() : "";
        if (!source.empty() && connectStream(context, source.c_str())) return true;
        return connectStream(context, nullptr);
    }

    // With the lock held: a new record stream on `context` from `source` (null: the default).
    bool connectStream(pa_context* context, const char* source) {
        const pa_sample_spec spec = sampleSpec(format_);
        stream_ = pa_stream_new(context, "Recording", &spec, nullptr);
        if (!stream_) return false;
        pa_stream_set_state_callback(stream_, &PulseCapture::onState, this);
        pa_stream_set_read_callback(stream_, &PulseCapture::onRead, this);
        pa_stream_set_moved_callback(stream_, &PulseCapture::onMoved, this);
        pa_buffer_attr attr{};
        attr.maxlength =
            bufferMs_ == 0
                ? static_cast<std::uint32_t>(-1)
                : static_cast<std::uint32_t>(pa_usec_to_bytes(pa_usec_t{bufferMs_} * 1000, &spec));
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kCaptureFragmentUsec, &spec));
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(stream_, source, &attr, flags) < 0 ||
            !waitReady(context_.mainloop(), stream_)) {
            release(stream_);
            stream_ = nullptr;
            return false;
        }
        if (selected_) {
            index_ = pa_stream_get_index(stream_);
            selected_->addStream(index_);
        }
        noteSource();
        return true;
    }

    // With the lock held.
    void noteSource() {
        const char* name = pa_stream_get_device_name(stream_);
        std::lock_guard lock(nameMutex_);
        sourceName_ = name ? name : "";
    }

    // The keeper: once the stream is lost, fills the time without input with silence and
    // reconnects, at once and then after growing waits (at most 2 s), until it is back or
    // the capture ends.
    void keep() {
        using namespace std::chrono;
        steady_clock::time_point nextTry{};
        milliseconds retryDelay = kFirstRetryDelay;
        std::unique_lock wait(keeperMutex_);
        while (!keeperWake_.wait_for(wait, kKeeperTick, [this] { return stopping_; })) {
            if (!lost_) continue;
            wait.unlock();
            {
                PulseContext::Lock lock(context_);
                if (!outage_) {
                    // Input stopped when the stream broke down.
                    outage_ = Outage{lostAtSec_, receivedBytes_ / format_.blockAlign()};
                    nextTry = steady_clock::now();
                    retryDelay = kFirstRetryDelay;
                }
                fillOutage();
                if (steady_clock::now() >= nextTry) {
                    nextTry = steady_clock::now() + retryDelay;
                    retryDelay = std::min(retryDelay * 2, kLastRetryDelay);
                    dropStream();
                    pa_context* context = context_.connected();
                    // The outage lasts until the new stream's first samples (onRead).
                    if (context && connectStream(context)) lost_ = false;
                }
            }
            wait.lock();
        }
    }

    // With the lock held, when a new stream's first samples arrive: the silence reaches up
    // to them, and the dropout detector starts afresh.
    void endOutage() {
        fillOutage();
        outage_.reset();
        dropouts_.restart();
    }

    // With the lock held: silence for the time since the outage's anchor not yet filled.
    void fillOutage() {
        const double due = static_cast<double>(outage_->anchorFrames) +
                           (nowSec() - outage_->anchorSec) * format_.samplesPerSec;
        const double have = static_cast<double>(receivedBytes_ / format_.blockAlign());
        if (due <= have) return;
        const auto frames = static_cast<std::uint64_t>(due - have);
        if (frames == 0) return;
        deliverSilence(frames * format_.blockAlign(), outage_->reported);
        outage_->reported = true;
    }

    static void onState(pa_stream* stream, void* self) {
        auto* me = static_cast<PulseCapture*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) me->markLost();
        pa_threaded_mainloop_signal(me->context_.mainloop(), 0);
    }

    // With the lock held.
    void markLost() {
        if (!lost_.exchange(true)) lostAtSec_ = nowSec();
    }

    static void onMoved(pa_stream*, void* self) { static_cast<PulseCapture*>(self)->noteSource(); }

    static void onRead(pa_stream* stream, std::size_t, void* self) {
        auto* me = static_cast<PulseCapture*>(self);
        if (me->outage_) me->endOutage();
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t length = 0;
            if (pa_stream_peek(stream, &data, &length) < 0) {
                me->markLost();
                return;
            }
            if (length == 0) break;
            if (data) {
                me->deliver(static_cast<const std::uint8_t*>(data), length);
            } else {
                // A hole in the input: keep the timing with silence.
                me->deliverSilence(length, false);
            }
            pa_stream_drop(stream);
        }
        me->checkDropouts();
    }

    // With everything queued on the client read: is input missing by the clock?
    void checkDropouts() {
        const DropoutDetector::Fill fill = dropouts_.observe(
            static_cast<double>(pa_rtclock_now()) / 1e6, receivedBytes_ / format_.blockAlign());
        if (fill.frames > 0) deliverSilence(fill.frames * format_.blockAlign(), fill.continuesLast);
    }

    // Hands on `length` bytes of silence in place of lost input and reports the dropout.
    void deliverSilence(std::size_t length, bool continuesLast) {
        if (partial_.empty()) length -= length % format_.blockAlign();
        const std::vector<std::uint8_t> silence(std::min<std::size_t>(length, 1u << 16),
                                                format_.silenceByte());
        for (std::size_t left = length; left > 0;) {
            const std::size_t n = std::min(left, silence.size());
            deliver(silence.data(), n);
            left -= n;
        }
        sink_.onDropout(length, continuesLast);
    }

    // Hands on whole frames only; a split frame waits for its rest.
    void deliver(const std::uint8_t* data, std::size_t length) {
        receivedBytes_ += length;
        const std::size_t frame = format_.blockAlign();
        if (!partial_.empty()) {
            const std::size_t take = std::min(frame - partial_.size(), length);
            partial_.insert(partial_.end(), data, data + take);
            data += take;
            length -= take;
            if (partial_.size() < frame) return;
            sink_.onCaptured(partial_.data(), frame);
            partial_.clear();
        }
        const std::size_t whole = length / frame * frame;
        if (whole) sink_.onCaptured(data, whole);
        partial_.assign(data + whole, data + length);
    }

    PulseContext& context_;
    SelectedSource* const selected_;  // knows the stream while it runs
    std::uint32_t index_ = PA_INVALID_INDEX;
    const mci::PcmFormat format_;
    mci::CaptureSink& sink_;
    const std::uint32_t bufferMs_;
    // Under the main loop's lock:
    pa_stream* stream_ = nullptr;
    std::vector<std::uint8_t> partial_;
    std::uint64_t receivedBytes_ = 0;
    DropoutDetector dropouts_;
    std::optional<Outage> outage_;
    double lostAtSec_ = 0;  // when the stream broke down

    std::atomic<bool> lost_{false};  // the stream broke down; the keeper takes over
    mutable std::mutex nameMutex_;
    std::string sourceName_;
    std::mutex keeperMutex_;
    std::condition_variable keeperWake_;
    bool stopping_ = false;
    std::thread keeper_;
};

class PulsePlayback : public mci::PlaybackStream {
public:
    PulsePlayback(PulseContext& context, const mci::PcmFormat& format,
                  std::unique_ptr<mci::PlaybackSource> source, std::function<void()> onFinished)
        : context_(context),
          format_(format),
          source_(std::move(source)),
          onFinished_(std::move(onFinished)) {}

    ~PulsePlayback() override {
        if (!stream_) return;
        PulseContext::Lock lock(context_);
        release(stream_);
    }

    // With the lock held.
    bool start(pa_context* context) {
        spec_ = sampleSpec(format_);
        stream_ = pa_stream_new(context, "Playback", &spec_, nullptr);
        if (!stream_) return false;
        pa_stream_set_state_callback(stream_, &PulsePlayback::onState, this);
        pa_stream_set_write_callback(stream_, &PulsePlayback::onWrite, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kPlaybackBufferUsec, &spec_));
        attr.prebuf = attr.minreq = attr.fragsize = static_cast<std::uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0)
            return false;
        return waitReady(context_.mainloop(), stream_);
    }

    bool finished() const override { return finished_.load(); }

    std::uint64_t playedBytes() const override {
        if (finished_) return writtenBytes_.load();
        PulseContext::Lock lock(context_);
        pa_usec_t usec = 0;
        if (pa_stream_get_time(stream_, &usec) < 0) return 0;
        return std::min<std::uint64_t>(pa_usec_to_bytes(usec, &spec_), writtenBytes_.load());
    }

private:
    static void onState(pa_stream* stream, void* self) {
        auto* me = static_cast<PulsePlayback*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) me->finish();
        pa_threaded_mainloop_signal(me->context_.mainloop(), 0);
    }

    static void onWrite(pa_stream* stream, std::size_t requested, void* self) {
        auto* me = static_cast<PulsePlayback*>(self);
        const std::size_t frame = me->format_.blockAlign();
        while (requested >= frame && !me->draining_) {
            void* buffer = nullptr;
            std::size_t length = requested;
            if (pa_stream_begin_write(stream, &buffer, &length) < 0 || !buffer) {
                me->finish();
                return;
            }
            length = std::min(length, requested) / frame * frame;
            const std::size_t got =
                length ? me->source_->read(static_cast<std::uint8_t*>(buffer), length) : 0;
            if (got > 0) {
                pa_stream_write(stream, buffer, got, nullptr, 0, PA_SEEK_RELATIVE);
                me->writtenBytes_ += got;
                requested -= got;
            } else {
                pa_stream_cancel_write(stream);
            }
            if (got < length || length == 0) {
                me->draining_ = true;
                pa_operation* op = pa_stream_drain(stream, &PulsePlayback::onDrained, me);
                if (op) {
                    pa_operation_unref(op);
                } else {
                    me->finish();
                }
            }
        }
    }

    static void onDrained(pa_stream*, int, void* self) {
        static_cast<PulsePlayback*>(self)->finish();
    }

    void finish() {
        if (finished_.exchange(true)) return;
        if (onFinished_) onFinished_();
    }

    PulseContext& context_;
    const mci::PcmFormat format_;
    pa_sample_spec spec_{};
    std::unique_ptr<mci::PlaybackSource> source_;
    std::function<void()> onFinished_;
    pa_stream* stream_ = nullptr;
    bool draining_ = false;
    std::atomic<std::uint64_t> writtenBytes_{0};
    std::atomic<bool> finished_{false};
};

// Starts a stream on the connection, connecting first when needed; false when the server
// cannot be reached or refuses the stream.
template <typename Stream>
bool startOn(PulseContext& context, Stream& stream) {
    PulseContext::Lock lock(context);
    pa_context* connected = context.connected();
    return connected && stream.start(connected);
}

}  // namespace

PulseAudioBackend::PulseAudioBackend(std::string clientName, std::uint32_t captureBufferMs,
                                     SelectedSource* selected)
    : context_(std::make_unique<PulseContext>(std::move(clientName))),
      captureBufferMs_(captureBufferMs),
      selected_(selected) {}

PulseAudioBackend::~PulseAudioBackend() = default;

std::unique_ptr<mci::CaptureStream> PulseAudioBackend::openCapture(const mci::PcmFormat& format,
                                                                   mci::CaptureSink& sink) {
    auto stream = std::make_unique<PulseCapture>(*context_, format, sink, captureBufferMs_, selected_);
    if (!startOn(*context_, *stream)) return nullptr;
    return stream;
}

std::unique_ptr<mci::PlaybackStream> PulseAudioBackend::openPlayback(
    const mci::PcmFormat& format, std::unique_ptr<mci::PlaybackSource> source,
    std::function<void()> onFinished) {
    auto stream = std::make_unique<PulsePlayback>(*context_, format, std::move(source),
                                                  std::move(onFinished));
    if (!startOn(*context_, *stream)) return nullptr;
    return stream;
}

}  // namespace tarvo::platform::pulse
