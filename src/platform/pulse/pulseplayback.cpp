/*
 * Plays PCM from a PlaybackSource on the server's default sink through a stream on a shared
 * PulseContext. openPulsePlayback() connects the context and starts the stream under the main
 * loop's lock, returning null if either step fails. After that, the main loop thread pulls data in
 * onWrite() whenever the server asks. When the source runs short it drains the stream and reports
 * the end once through onFinished. Other threads read progress through finished() and
 * playedBytes().
 */
#include "platform/pulse/pulseplayback.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/pulse/pulsecontext.h"
#include "platform/pulse/pulsestream.h"

namespace tarvo::platform::pulse {
namespace {

// The target buffer length, 100 ms, converted to bytes for the stream's sample spec in start().
constexpr pa_usec_t kPlaybackBufferUsec = 100 * 1000;

// Waits, with the lock held, until the stream is ready, at most PulseContext's time for
// getting ready; false when it failed or took longer.
bool waitReady(PulseContext& context, pa_stream* stream) {
    // Uses PulseContext's default limit. A state that is no longer good ends the wait early, and
    // the state is read again afterwards because the wait may also end by timeout or interrupt.
    context.waitUntil([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    return pa_stream_get_state(stream) == PA_STREAM_READY;
}

class PulsePlayback : public mci::PlaybackStream {
public:
    PulsePlayback(PulseContext& context, const mci::PcmFormat& format,
                  std::unique_ptr<mci::PlaybackSource> source, std::function<void()> onFinished)
        : context_(context),
          format_(format),
          source_(std::move(source)),
          onFinished_(std::move(onFinished)) {}

    ~PulsePlayback() override {
        // With no stream there is nothing to end. The end happens under the lock because the
        // callbacks run on the main loop thread.
        if (!stream_) return;
        PulseContext::Lock lock(context_);
        endStream(stream_);
    }

    // With the lock held.
    bool start(pa_context* context) {
        spec_ = sampleSpec(format_);
        stream_ = pa_stream_new(context, "Playback", &spec_, nullptr);
        if (!stream_) return false;
        // Callbacks are set before connecting, so the first state change and write request are not
        // missed.
        pa_stream_set_state_callback(stream_, &PulsePlayback::onState, this);
        pa_stream_set_write_callback(stream_, &PulsePlayback::onWrite, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // Example: 44100 Hz 16-bit stereo gives 17640 bytes. Fields left at -1 let the server
        // choose.
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kPlaybackBufferUsec, &spec_));
        attr.prebuf = attr.minreq = attr.fragsize = static_cast<std::uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        // A null device connects to the default sink.
        if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0)
            return false;
        return waitReady(context_, stream_);
    }

    bool finished() const override { return finished_.load(); }

    std::uint64_t playedBytes() const override {
        // Once finished, the position is the total written, with no lock needed.
        if (finished_) return writtenBytes_.load();
        PulseContext::Lock lock(context_);
        pa_usec_t usec = 0;
        if (pa_stream_get_time(stream_, &usec) < 0) return 0;
        // Capped at the bytes written, since interpolated time can run past them. A timing error
        // reads 0.
        return std::min<std::uint64_t>(pa_usec_to_bytes(usec, &spec_), writtenBytes_.load());
    }

private:
    static void onState(pa_stream* stream, void* self) {
        auto* me = static_cast<PulsePlayback*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) me->finish();
        // Wakes waitReady()'s wait so it sees the new state.
        pa_threaded_mainloop_signal(me->context_.mainloop(), 0);
    }

    static void onWrite(pa_stream* stream, std::size_t requested, void* self) {
        auto* me = static_cast<PulsePlayback*>(self);
        const std::size_t frame = me->format_.blockAlign();
        // Runs on the main loop thread, the only place draining_ is touched.
        while (requested >= frame && !me->draining_) {
            void* buffer = nullptr;
            std::size_t length = requested;
            if (pa_stream_begin_write(stream, &buffer, &length) < 0 || !buffer) {
                me->finish();
                return;
            }
            // Trimmed to the request and to whole frames: with 4-byte frames and 10 bytes
            // requested, 8 are read.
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
            // A short read, or a buffer shorter than one frame, is taken as end of data: writing
            // stops and the stream drains. If the drain cannot start, playback finishes at once.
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

    // The success argument is ignored; the stream finishes either way.
    static void onDrained(pa_stream*, int, void* self) {
        static_cast<PulsePlayback*>(self)->finish();
    }

    void finish() {
        // exchange() makes onFinished run once, even if a failure and a drain both report.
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

}  // namespace

std::unique_ptr<mci::PlaybackStream> openPulsePlayback(PulseContext& context,
                                                       const mci::PcmFormat& format,
                                                       std::unique_ptr<mci::PlaybackSource> source,
                                                       std::function<void()> onFinished) {
    // Declared before the lock, so on failure the lock is released before this object's destructor
    // takes it to end a half-started stream.
    auto stream =
        std::make_unique<PulsePlayback>(context, format, std::move(source), std::move(onFinished));
    PulseContext::Lock lock(context);
    pa_context* connected = context.connected();
    if (!connected || !stream->start(connected)) return nullptr;
    return stream;
}

}  // namespace tarvo::platform::pulse
