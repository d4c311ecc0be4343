#include "platform/pulse/pulsecapture.h"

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
#include <utility>
#include <vector>

#include "platform/pulse/dropoutdetector.h"
#include "platform/pulse/pulsecontext.h"
#include "platform/pulse/pulsestream.h"
#include "platform/pulse/retryschedule.h"
#include "platform/pulse/selectedsource.h"
#include "platform/pulse/streamfollower.h"

namespace tarvo::platform::pulse {
namespace {

constexpr pa_usec_t kCaptureFragmentUsec = 20 * 1000;
// How often a capture without its server fills silence and looks whether a try is due
// (RetrySchedule says when).
constexpr auto kKeeperTick = std::chrono::milliseconds(100);
// How often it looks while the stream records and nothing is under way: a choice of source
// is taken up this soon; a breakdown or a move wakes it at once.
constexpr auto kCalmKeeperTick = std::chrono::milliseconds(250);
// A running stream that delivered nothing this long is replaced by a new one.
constexpr double kSilentStreamSec = 5.0;
// A new capture whose first input takes longer than this (the server hangs) has the time
// from its start on filled with silence and counted as a dropout; a quicker start is none.
constexpr double kStartGraceSec = 0.5;
// How long opening a capture waits at most for its stream to run (a server that answers
// makes it ready far sooner; one that hangs costs this much).
constexpr pa_usec_t kStartWaitUs = 150'000;
// A capture ended while its stream had delivered nothing for longer than this (the server
// hangs) has that time filled with silence first, counted as a dropout: the recording
// keeps the length the clock gave it. Below it is the ordinary wait for the next fragment.
constexpr double kStalledAtEndSec = 0.2;
// After an outage the server may hand over, in one burst, input it buffered while it hung (a
// sound card's buffer, or a source that makes up the time it missed). That time is already
// silence, so for this long after the outage the recording keeps at most the clock's length
// (plus kCatchUpSlackSec for the fragments under way): a burst's oldest part is left out.
constexpr double kCatchUpSec = 3.0;
constexpr double kCatchUpSlackSec = 0.1;

double nowSec() {
    return static_cast<double>(pa_rtclock_now()) / 1e6;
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
          dropouts_(format.samplesPerSec),
          follower_(selected) {}

    ~PulseCapture() override {
        if (keeper_.joinable()) {
            {
                std::lock_guard lock(keeperMutex_);
                stopping_ = true;
            }
            keeperWake_.notify_all();
            keeper_.join();
        }
        PulseContext::Lock lock(context_);
        fillUntilEnd();
        releaseStream();
        follower_.detach();
    }

    // With the lock held. Begins the stream on the chosen source (else the default),
    // connecting first when needed, and starts the thread that keeps it going; the stream
    // gets ready on the server's time. A server that answers has it running within a
    // moment: that moment, at most kStartWaitUs, is waited for, so that the recording starts
    // with the command; a server that hangs costs no more. False when the server is not
    // there at all (its socket refused the connection) or refused the stream.
    bool start() {
        outage_ = Outage{nowSec(), 0, false, true};
        if (context_.progress() == PulseContext::Progress::Failed) context_.beginConnect();
        if (context_.progress() == PulseContext::Progress::Failed) return false;
        phase_ = Phase::Connecting;
        const pa_usec_t until = pa_rtclock_now() + kStartWaitUs;
        for (;;) {
            if (phase_ == Phase::Connecting) connecting();
            if (phase_ == Phase::Opening && stream_) opening();
            if (phase_ == Phase::Waiting) {
                // The server refused the connection or the stream.
                releaseStream();
                return false;
            }
            const pa_usec_t now = pa_rtclock_now();
            if (phase_ == Phase::Running || now >= until) break;
            // Until the next signal of the main loop (a state changed, an answer came).
            bool woken = false;
            context_.waitUntil([&woken] { return std::exchange(woken, true); }, until - now);
        }
        keeper_ = std::thread([this] { keep(); });
        return true;
    }

    bool failed() const override { return false; }
    bool waitingForInput() const override { return serverGone_.load(); }

    std::string sourceName() const override {
        std::lock_guard lock(nameMutex_);
        return serverGone_ ? std::string() : sourceName_;
    }

    mci::SourceChange sourceChange() const override { return follower_.change(); }

private:
    // Where the stream stands. Running: it records. Waiting: it broke down and the next
    // attempt waits for retries_ to say it is due. Connecting: the server connection is being made.
    // Opening: a new stream is getting ready. Only Running has a working stream.
    enum class Phase { Running, Waiting, Connecting, Opening };

    // Time without input: silence follows the clock from the anchor on.
    struct Outage {
        double anchorSec = 0;
        std::uint64_t anchorFrames = 0;
        bool reported = false;  // the first part of its dropout went to the sink
        // The wait for the first stream to get ready: silence only once it took longer
        // than kStartGraceSec, an ordinary start is no dropout.
        bool startup = false;
    };

    // With the lock held: a new stream on `context` from `source` ("": the server's default),
    // connecting; false when the server refused it at once. The default is asked of the
    // server first and then named too: a stream connected without a name is routed by the
    // session manager, which may send it where it remembers an earlier move of a stream of
    // this program.
    bool beginStream(pa_context* context, const std::string& source) {
        releaseStream();
        openingSource_ = source;
        if (!source.empty()) return connectStream(context, source);
        askDefault_ = pa_context_get_server_info(context, &PulseCapture::onServerInfo, this);
        return askDefault_ != nullptr;
    }

    // On the main loop: the server's default source is known; the stream begins on it.
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self) {
        auto* me = static_cast<PulseCapture*>(self);
        if (me->askDefault_) {
            pa_operation_unref(me->askDefault_);
            me->askDefault_ = nullptr;
        }
        const std::string name =
            info && info->default_source_name ? info->default_source_name : std::string();
        if (!me->connectStream(context, name)) me->retryLater();
        pa_threaded_mainloop_signal(me->context_.mainloop(), 0);
    }

    // With the lock held: the stream from the source named `name` ("": whatever the server
    // gives it) connects.
    bool connectStream(pa_context* context, const std::string& name) {
        stream_ = newStream(context, name);
        return stream_ != nullptr;
    }

    // With the lock held: a record stream from the source named `name` ("": whatever the
    // server gives it), connecting; null when the server refused it at once.
    pa_stream* newStream(pa_context* context, const std::string& name) {
        const pa_sample_spec spec = sampleSpec(format_);
        pa_proplist* properties = pa_proplist_new();
        // Asks the session manager not to remember where this program's streams went
        // (WirePlumber 0.5 reads it; 0.4 does not, which is why streams are never moved).
        pa_proplist_sets(properties, "state.restore-target", "false");
        pa_stream* stream =
            pa_stream_new_with_proplist(context, "Recording", &spec, nullptr, properties);
        pa_proplist_free(properties);
        if (!stream) return nullptr;
        pa_stream_set_state_callback(stream, &PulseCapture::onState, this);
        pa_stream_set_read_callback(stream, &PulseCapture::onRead, this);
        pa_stream_set_moved_callback(stream, &PulseCapture::onMoved, this);
        pa_buffer_attr attr{};
        attr.maxlength =
            bufferMs_ == 0
                ? static_cast<std::uint32_t>(-1)
                : static_cast<std::uint32_t>(pa_usec_to_bytes(pa_usec_t{bufferMs_} * 1000, &spec));
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kCaptureFragmentUsec, &spec));
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(stream, name.empty() ? nullptr : name.c_str(), &attr, flags) <
            0) {
            endStream(stream);
            return nullptr;
        }
        return stream;
    }

    // With the lock held, while the stream records: the recording is to go on from `source`.
    // A new stream on it begins beside the running one, which records until the new one
    // delivers (switchOver), so that the change costs no more input than the server's
    // fragment under way. Never a move: a session manager remembers moves as where the
    // program's streams belong.
    void beginSwitch(const std::string& source) {
        releaseIncoming();
        pa_context* context = context_.ready();
        incoming_ = context ? newStream(context, source) : nullptr;
        if (!incoming_) {
            follower_.reopenFailed();
            return;
        }
        incomingSource_ = source;
        incomingDeadline_ = std::chrono::steady_clock::now() +
                            std::chrono::microseconds(PulseContext::kReadyTimeoutUs);
    }

    // With the lock held, from the keeper: a new stream that broke down, or that did not get
    // ready in time, is given up (the recording goes on where it is); one that is ready but
    // has delivered nothing by then takes over all the same.
    void checkSwitch() {
        const pa_stream_state_t state = pa_stream_get_state(incoming_);
        const bool late = std::chrono::steady_clock::now() >= incomingDeadline_;
        if (PA_STREAM_IS_GOOD(state) && !late) return;
        if (state == PA_STREAM_READY) {
            switchOver();
            return;
        }
        releaseIncoming();
        follower_.reopenFailed();
    }

    // With the lock held, when the new stream delivers: it takes the running one's place.
    // What the old one still held on the server is left; the new one's first fragment
    // covers that time.
    void switchOver() {
        pa_stream* next = std::exchange(incoming_, nullptr);
        openingSource_ = std::exchange(incomingSource_, std::string());
        if (selected_ && index_ != PA_INVALID_INDEX) selected_->removeStream(index_);
        index_ = PA_INVALID_INDEX;
        follower_.detach();
        endStream(stream_);
        stream_ = next;
        streamReady(context_.ready());
        dropouts_.restart();
    }

    // With the lock held: a new stream begun for a change of source, if any, is given up.
    void releaseIncoming() {
        if (!incoming_) return;
        endStream(incoming_);
        incoming_ = nullptr;
        incomingSource_.clear();
    }

    // With the lock held, once the new stream is ready: it records.
    void streamReady(pa_context* context) {
        if (selected_) {
            index_ = pa_stream_get_index(stream_);
            selected_->addStream(index_);
        }
        follower_.attach(context, stream_, openingSource_);
        noteSource();
        phase_ = Phase::Running;
        serverGone_ = false;
        lastInputSec_ = nowSec();
        // The server answers: the wait for the first stream ends here (a source may take a
        // moment to deliver, as an idle monitor does, which is no dropout).
        if (outage_ && outage_->startup) endOutage();
    }

    // With the lock held: the stream, if any, is gone and forgotten by the selected source.
    void releaseStream() {
        releaseIncoming();
        if (askDefault_) {
            pa_operation_cancel(askDefault_);
            pa_operation_unref(askDefault_);
            askDefault_ = nullptr;
        }
        if (!stream_) return;
        if (selected_ && index_ != PA_INVALID_INDEX) selected_->removeStream(index_);
        index_ = PA_INVALID_INDEX;
        follower_.detach();
        endStream(stream_);
        stream_ = nullptr;
    }

    // With the lock held.
    void noteSource() {
        const char* name = stream_ ? pa_stream_get_device_name(stream_) : nullptr;
        std::lock_guard lock(nameMutex_);
        sourceName_ = name ? name : "";
    }

    // With the lock held: the outage starts (unless one runs) with input that stopped at
    // `sinceSec`.
    void startOutage(double sinceSec) {
        if (outage_) return;
        outage_ = Outage{sinceSec, receivedBytes_ / format_.blockAlign()};
    }

    // The keeper: every 100 ms (every 250 ms while the stream records and nothing is under
    // way), under the lock and never waiting for the server, it fills the time without input
    // with silence, drives a new connection and stream after a breakdown (at once, then after
    // growing waits of at most 2 s), lets the follower keep the stream on its source, and
    // switches to a new stream when the follower asks for one on another source.
    void keep() {
        std::unique_lock wait(keeperMutex_);
        bool calm = false;
        for (;;) {
            keeperWake_.wait_for(wait, calm ? kCalmKeeperTick : kKeeperTick,
                                 [this] { return stopping_ || keeperDue_; });
            if (stopping_) return;
            keeperDue_ = false;
            wait.unlock();
            {
                PulseContext::Lock lock(context_);
                step();
                calm = phase_ == Phase::Running && !outage_ && !incoming_ && follower_.settled();
            }
            wait.lock();
        }
    }

    // With the lock held: the keeper steps now rather than at its next tick.
    void wakeKeeper() {
        {
            std::lock_guard lock(keeperMutex_);
            keeperDue_ = true;
        }
        keeperWake_.notify_one();
    }

    // With the lock held: one step of the keeper.
    void step() {
        const double now = nowSec();
        if (phase_ == Phase::Running && now - lastInputSec_ > kSilentStreamSec) {
            // A stream that delivers nothing is given up: a new one on the same source, the
            // time without input filled.
            startOutage(lastInputSec_);
            const std::string source = follower_.current();
            releaseStream();
            reopen(source);
        }
        if (outage_) fillOutage();
        // A first stream that is not there after the grace: the server hangs or is slow, and
        // the recording waits for it as for a server that went away.
        if (phase_ != Phase::Running && outage_ && outage_->startup && !inStartGrace())
            serverGone_ = true;
        switch (phase_) {
            case Phase::Running:
                if (const auto source = follower_.tick()) beginSwitch(*source);
                if (incoming_) checkSwitch();
                break;
            case Phase::Waiting:
                if (retries_.due(std::chrono::steady_clock::now())) attempt();
                break;
            case Phase::Connecting:
                connecting();
                break;
            case Phase::Opening:
                opening();
                break;
        }
    }

    // With the lock held: the source to record after a breakdown: the chosen one, else the
    // one recorded before.
    std::string wantedSource() const {
        const std::string chosen = selected_ ? selected_->name() : "";
        return chosen.empty() ? follower_.target() : chosen;
    }

    // With the lock held: a new stream on `source` for a stream that still had its server.
    void reopen(const std::string& source) {
        startOutage(nowSec());
        pa_context* context = context_.ready();
        if (context) {
            open(context, source);
        } else {
            attempt();
        }
    }

    // With the lock held: a connection (joined when one is under way), then a stream.
    void attempt() {
        if (context_.progress() == PulseContext::Progress::Failed) context_.beginConnect();
        phase_ = Phase::Connecting;
        connecting();
    }

    void connecting() {
        switch (context_.progress()) {
            case PulseContext::Progress::Ready:
                open(context_.ready(), wantedSource());
                return;
            case PulseContext::Progress::Underway:
                return;
            case PulseContext::Progress::Failed:
                retryLater();
                return;
        }
    }

    // With the lock held: a stream on `source` begins ("": the server's default); when
    // `source` is refused at once, the default.
    void open(pa_context* context, const std::string& source) {
        retries_.opening(std::chrono::steady_clock::now());
        if (beginStream(context, source) || (!source.empty() && beginStream(context, ""))) {
            phase_ = Phase::Opening;
        } else {
            retryLater();
        }
    }

    void opening() {
        if (!stream_) {
            // Still asking for the default source.
            if (!retries_.openExpired(std::chrono::steady_clock::now())) return;
            releaseStream();
            retryLater();
            return;
        }
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY) {
            streamReady(context_.ready());
            return;
        }
        if (PA_STREAM_IS_GOOD(state) && !retries_.openExpired(std::chrono::steady_clock::now()))
            return;
        const std::string tried = openingSource_;
        releaseStream();
        pa_context* context = context_.ready();
        if (!tried.empty() && context) {
            // The source asked for is not there (or never got ready): the default then.
            retries_.opening(std::chrono::steady_clock::now());
            if (beginStream(context, "")) return;
        }
        retryLater();
    }

    void retryLater() {
        phase_ = Phase::Waiting;
        retries_.failed(std::chrono::steady_clock::now());
    }

    // With the lock held, as the capture ends: the time without input up to now becomes
    // silence, also that of a stream that stopped delivering (a hung server) not long
    // enough ago for the keeper to have given it up.
    void fillUntilEnd() {
        if (!outage_ && phase_ == Phase::Running && nowSec() - lastInputSec_ > kStalledAtEndSec)
            startOutage(lastInputSec_);
        if (outage_) fillOutage();
    }

    // With the lock held: the wait for the first input is no dropout while it is short.
    bool inStartGrace() const {
        return outage_ && outage_->startup && nowSec() - outage_->anchorSec < kStartGraceSec;
    }

    // With the lock held, when a new stream's first samples arrive: the silence reaches up
    // to them, and the dropout detector starts afresh.
    void endOutage() {
        if (!inStartGrace()) fillOutage();
        catchUp_ = CatchUp{nowSec(), receivedBytes_ / format_.blockAlign()};
        outage_.reset();
        dropouts_.restart();
        retries_.recovered();
    }

    // With the lock held: silence for the time since the outage's anchor not yet filled.
    void fillOutage() {
        if (inStartGrace()) return;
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
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (stream == me->stream_ && !PA_STREAM_IS_GOOD(state)) me->markLost();
        if (stream == me->stream_ && state == PA_STREAM_READY && me->phase_ == Phase::Opening)
            me->streamReady(me->context_.ready());
        // A new stream for a change of source that broke down is given up by the keeper.
        if (stream == me->incoming_ && !PA_STREAM_IS_GOOD(state)) me->wakeKeeper();
        pa_threaded_mainloop_signal(me->context_.mainloop(), 0);
    }

    // With the lock held: a running stream broke down (the server ended, or the source and
    // the server's fallback for it); it leaves the program's streams at once, so that no
    // move reaches whatever stream the server gives its index next.
    void markLost() {
        if (phase_ != Phase::Running) return;
        phase_ = Phase::Waiting;
        serverGone_ = true;
        startOutage(nowSec());
        retries_.lost(std::chrono::steady_clock::now());
        if (selected_ && index_ != PA_INVALID_INDEX) selected_->removeStream(index_);
        index_ = PA_INVALID_INDEX;
        follower_.detach();
        releaseIncoming();
        wakeKeeper();
    }

    static void onMoved(pa_stream* stream, void* self) {
        auto* me = static_cast<PulseCapture*>(self);
        if (stream != me->stream_) return;
        me->follower_.onMoved();
        me->noteSource();
        me->wakeKeeper();
    }

    static void onRead(pa_stream* stream, std::size_t, void* self) {
        auto* me = static_cast<PulseCapture*>(self);
        if (stream == me->incoming_) me->switchOver();
        if (stream != me->stream_) return;
        if (me->outage_) me->endOutage();
        const double now = nowSec();
        me->lastInputSec_ = now;
        // Peeked until nothing is left: one library call fewer per fragment than asking for
        // the readable size first.
        for (;;) {
            const void* data = nullptr;
            std::size_t length = 0;
            if (pa_stream_peek(stream, &data, &length) < 0) {
                me->markLost();
                return;
            }
            if (length == 0) break;
            const std::size_t late = me->beyondClock(now, length);
            if (data) data = static_cast<const std::uint8_t*>(data) + late;
            length -= late;
            if (length == 0) {
                // Input of the time the outage filled with silence.
            } else if (data) {
                me->deliver(static_cast<const std::uint8_t*>(data), length);
            } else {
                // A hole in the input: keep the timing with silence.
                me->deliverSilence(length, false);
            }
            pa_stream_drop(stream);
        }
        me->checkDropouts(now);
    }

    // With everything queued on the client read at `now`: is input missing by the clock?
    void checkDropouts(double now) {
        const DropoutDetector::Fill fill =
            dropouts_.observe(now, receivedBytes_ / format_.blockAlign());
        if (fill.frames > 0) deliverSilence(fill.frames * format_.blockAlign(), fill.continuesLast);
    }

    // With the lock held: how many of `length` bytes arriving at `now` lie beyond the clock's
    // length shortly after an outage (whole frames, the oldest first); 0 otherwise.
    std::size_t beyondClock(double now, std::size_t length) {
        if (!catchUp_) return 0;
        if (now - catchUp_->sinceSec > kCatchUpSec) {
            catchUp_.reset();
            return 0;
        }
        const double allowed =
            static_cast<double>(catchUp_->frames) +
            (now - catchUp_->sinceSec + kCatchUpSlackSec) * format_.samplesPerSec -
            static_cast<double>(receivedBytes_ / format_.blockAlign());
        const std::uint64_t frames = length / format_.blockAlign();
        if (allowed >= static_cast<double>(frames)) return 0;
        const auto keep = static_cast<std::uint64_t>(std::max(0.0, allowed));
        return static_cast<std::size_t>(frames - keep) * format_.blockAlign();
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
    const mci::PcmFormat format_;
    mci::CaptureSink& sink_;
    const std::uint32_t bufferMs_;
    // Under the main loop's lock:
    Phase phase_ = Phase::Running;
    pa_stream* stream_ = nullptr;
    std::uint32_t index_ = PA_INVALID_INDEX;
    std::string openingSource_;           // what the stream was asked to record ("": the default)
    pa_operation* askDefault_ = nullptr;  // the question for the default source, while out
    // A new stream on another source, getting ready beside the running one, and until when.
    pa_stream* incoming_ = nullptr;
    std::string incomingSource_;
    std::chrono::steady_clock::time_point incomingDeadline_{};
    std::vector<std::uint8_t> partial_;
    std::uint64_t receivedBytes_ = 0;
    DropoutDetector dropouts_;
    std::optional<Outage> outage_;
    // Since when, and from which received frame on, input is held to the clock's length.
    struct CatchUp {
        double sinceSec = 0;
        std::uint64_t frames = 0;
    };
    std::optional<CatchUp> catchUp_;
    double lastInputSec_ = 0;  // when input last arrived (or the stream started, resumed)
    RetrySchedule retries_{std::chrono::duration_cast<RetrySchedule::Duration>(
        std::chrono::microseconds(PulseContext::kReadyTimeoutUs))};
    StreamFollower follower_;

    std::atomic<bool> serverGone_{false};  // the stream broke down; the keeper takes over
    mutable std::mutex nameMutex_;
    std::string sourceName_;
    std::mutex keeperMutex_;
    std::condition_variable keeperWake_;
    bool stopping_ = false;
    bool keeperDue_ = false;  // under keeperMutex_: step at once
    std::thread keeper_;
};

}  // namespace

std::unique_ptr<mci::CaptureStream> openPulseCapture(PulseContext& context,
                                                     const mci::PcmFormat& format,
                                                     mci::CaptureSink& sink, std::uint32_t bufferMs,
                                                     SelectedSource* selected) {
    auto stream = std::make_unique<PulseCapture>(context, format, sink, bufferMs, selected);
    PulseContext::Lock lock(context);
    if (!stream->start()) return nullptr;
    return stream;
}

}  // namespace tarvo::platform::pulse
