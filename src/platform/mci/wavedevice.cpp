/*
 * Runs a wave audio device that records input into a Spool file, plays it back and saves it as
 * WAVE or RF64. Two threads share the device. The audio backend's thread calls onCaptured and
 * onDropout, and the user-interface thread calls execute. They exchange state only through
 * atomics: flow_, writing_, the prepared and armed spool pointers, stop limits and end flags. Each
 * command first calls refresh(), which turns what the audio thread published into state_ and
 * fault_. Armed recording waits for a threshold, keeps a pre-roll ring and can end on a quiet run.
 * Saves and snapshots read bytes the disk has not taken yet from the spool's memory.
 */
#include "platform/mci/wavedevice.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <utility>

#include "platform/mci.h"
#include "platform/mci/spool.h"
#include "platform/mci/wavefile.h"

namespace tarvo::platform::mci {
namespace {

// Plays bytes [fromBytes, toBytes) of a spool file.
class SpoolSource : public PlaybackSource {
public:
    // The shared pointer keeps the spool readable even after the device drops or replaces its own;
    // play() ensures fromBytes <= toBytes <= the spool's length.
    SpoolSource(std::shared_ptr<Spool> spool, std::uint64_t fromBytes, std::uint64_t toBytes)
        : spool_(std::move(spool)), next_(fromBytes), end_(toBytes) {}

    // Clamps each read to what is left before end_, so nothing past toBytes is played: with next_
    // 0, end_ 10 and a 4096-byte request, 10 bytes are read, then 0. next_ grows only by what
    // readAt returned, so end_ - next_ never goes below zero.
    std::size_t read(std::uint8_t* data, std::size_t lengthBytes) override {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(lengthBytes, end_ - next_));
        const std::size_t got = spool_->readAt(next_, data, want);
        next_ += got;
        return got;
    }

private:
    std::shared_ptr<Spool> spool_;
    std::uint64_t next_;
    const std::uint64_t end_;
};

// The longest pre-roll "set trigger" takes, in milliseconds.
constexpr std::uint32_t kMaxPrerollMs = 30000;

// A level in dBFS with one decimal and "." whatever the locale.
std::string dbfsText(double fraction) {
    // std::to_chars ignores the locale, so the decimal separator is always "."; if the text does
    // not fit the 32 characters, "-120.0" is returned instead.
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(),
                                            ToDbfs(fraction), std::chars_format::fixed, 1);
    return error == std::errc() ? std::string(text.data(), end) : std::string("-120.0");
}

}  // namespace

// Four space-separated fields: peak dBFS, RMS dBFS, clipped samples from the accumulator's
// reading, and the count of clipped blocks kept in the recording.
std::string WaveAudioDevice::levelReply() {
    const LevelAccumulator::Reading reading = level_.take();
    return dbfsText(reading.peak) + " " + dbfsText(reading.rms) + " " +
           std::to_string(reading.clippedSamples) + " " +
           std::to_string(clippedBlocks_.load(std::memory_order_relaxed));
}

// Nothing is opened here; the spool and the input are made by the first record or arm.
WaveAudioDevice::WaveAudioDevice(AudioBackend& audio, std::string spoolFolder,
                                 std::uint64_t plainWaveLimitBytes)
    : audio_(audio),
      spoolFolder_(std::move(spoolFolder)),
      plainWaveLimitBytes_(plainWaveLimitBytes) {}

// Capture is stopped first so that no audio callback is still appending while the spool is
// handled; keep() is asked of the spool only when "set" turned keepSpool_ on.
WaveAudioDevice::~WaveAudioDevice() {
    stopCapture();
    stopPlayback();
    if (keepSpool_ && spool_) spool_->keep();
}

// Empty while no recording has been started.
std::string WaveAudioDevice::spoolPath() const {
    return spool_ ? spool_->path() : std::string();
}

namespace {

// The first `length` bytes of a spool (or none), with the device's save mark.
template <typename Mark>
class SpooledRecording : public MciRecording {
public:
    // The shared spool keeps the data readable after the device moves on. The mark is the device's
    // own saved_ object, so markSaved changes what arm() checks.
    SpooledRecording(std::shared_ptr<Spool> spool, const PcmFormat& format, std::uint64_t length,
                     std::uint64_t plainLimit, std::shared_ptr<Mark> mark)
        : spool_(std::move(spool)),
          format_(format),
          length_(length),
          plainLimit_(plainLimit),
          mark_(std::move(mark)) {}

    // progress is called before each read with the offset and the total. If it returns false, the
    // reader gives 0 bytes and the result is MCIERR_FILE_NOT_SAVED whatever saveWaveFile returned.
    // rf64 is set only on success and only when needsRf64 says the length exceeds the plain limit.
    std::uint32_t saveWave(const std::string& path, const Progress& progress, bool& rf64) override {
        bool stopped = false;
        // Bytes not yet written to the spool file come from its buffer, so nothing waits for
        // the spool's disk but the copy itself.
        const SampleReader read = [&](std::uint64_t at, std::uint8_t* data, std::size_t n) {
            if (progress && !progress(at, length_)) {
                stopped = true;
                return std::size_t{0};
            }
            // With no spool the snapshot length is 0, since WaveAudioDevice::lengthBytes returns 0
            // then.
            return spool_ ? spool_->readAt(at, data, n) : std::size_t{0};
        };
        const std::uint32_t code = saveWaveFile(path, format_, read, length_, plainLimit_);
        if (stopped) return MCIERR_FILE_NOT_SAVED;
        // A last report at 100% only after a full, successful save.
        if (code == 0 && progress) progress(length_, length_);
        rf64 = code == 0 && needsRf64(length_, plainLimit_);
        return code;
    }

    // rf64 is stored before bytes, so the device's saved length and file type move together.
    void markSaved(bool rf64) override {
        mark_->rf64.store(rf64);
        mark_->bytes.store(length_);
    }

    std::uint32_t samplesPerSec() const override { return format_.samplesPerSec; }
    std::uint16_t channels() const override { return format_.channels; }
    std::uint16_t bitsPerSample() const override { return format_.bitsPerSample; }
    std::uint64_t lengthBytes() const override { return length_; }
    // Bytes appended after the snapshot are never returned: with length_ 1000, offset 900 and 400
    // asked, 100 are read; an offset at or past length_ gives 0.
    std::size_t readAt(std::uint64_t offsetBytes, std::uint8_t* data,
                       std::size_t lengthBytes) const override {
        if (!spool_ || offsetBytes >= length_) return 0;
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(lengthBytes, length_ - offsetBytes));
        return spool_->readAt(offsetBytes, data, n);
    }

private:
    const std::shared_ptr<Spool> spool_;
    const PcmFormat format_;
    const std::uint64_t length_;
    const std::uint64_t plainLimit_;
    const std::shared_ptr<Mark> mark_;
};

}  // namespace

// refresh() first adopts a spool an armed trigger started, so the snapshot covers it and its
// current length.
std::shared_ptr<MciRecording> WaveAudioDevice::heldRecording() {
    refresh();
    // Appends are whole frames, so the snapshot is too; recording goes on meanwhile.
    return std::make_shared<SpooledRecording<SaveMark>>(spool_, format_, lengthBytes(),
                                                        plainWaveLimitBytes_, saved_);
}

// Runs on the audio thread for each captured block. The level is measured in every flow, so
// "status level" works while paused or watching. The ring is updated last, so
// startArmedRecording's ring part holds only earlier blocks and the current block is never counted
// twice.
void WaveAudioDevice::onCaptured(const std::uint8_t* data, std::size_t lengthBytes) {
    const BlockLevel level = MeasureBlock(data, lengthBytes, format_);
    level_.add(level);
    switch (flow_.load(std::memory_order_acquire)) {
        case Flow::Watch:
            break;
        case Flow::Record:
            appendRecorded(data, lengthBytes, level.clippedSamples > 0);
            break;
        case Flow::Armed:
            // The peak is the cheap test; the frame that reached the threshold is looked for
            // only in a block that has one.
            if (level.peak * (format_.bitsPerSample == 16 ? 32768.0 : 128.0) >= armedThreshold_) {
                const std::size_t first =
                    FirstFrameReaching(data, lengthBytes, format_, armedThreshold_);
                // FirstFrameReaching gives a frame index; one equal to the frame count means no
                // frame reached the threshold. For a 4096-byte block with blockAlign 4, that count
                // is 1024.
                if (first < lengthBytes / format_.blockAlign())
                    startArmedRecording(data, lengthBytes, first, level.clippedSamples > 0);
            }
            break;
    }
    // The ring is empty until arm() sizes it, and then it is fed in every flow.
    if (!preroll_.empty()) keepPreroll(data, lengthBytes);
}

// stopAt is the "record to" limit in bytes. With stopAt 1000, 900 held and a 400-byte block, 100
// bytes are appended and true is returned. When 1000 are already held, nothing is appended.
bool WaveAudioDevice::appendUntilEnd(Spool& spool, const std::uint8_t* data,
                                     std::size_t lengthBytes) {
    const std::uint64_t stopAt = stopAtBytes_.load(std::memory_order_acquire);
    const std::uint64_t held = spool.lengthBytes();
    if (held >= stopAt) return true;
    // Appends are whole frames and the end is a whole frame, so the cut is too.
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(lengthBytes, stopAt - held));
    spool.append(data, take);
    return held + take >= stopAt;
}

// Audio-thread side: it reaches the spool through writing_, never spool_, which belongs to the
// user-interface thread.
void WaveAudioDevice::appendRecorded(const std::uint8_t* data, std::size_t lengthBytes,
                                     bool clipped) {
    Spool* spool = writing_.load(std::memory_order_acquire);
    // Once the spool fails the recording ends there: later samples would leave a gap.
    if (!spool || spoolFailed(*spool)) return;
    std::size_t take = lengthBytes;
    bool quietRunEnded = false;
    // quietFrames_ carries the quiet run across blocks. Once it reaches armedSilenceFrames_, only
    // the frames FramesUntilQuietRun returned are kept and the recording ends.
    if (inArmedRecording_ && armedSilenceFrames_ > 0) {
        const std::size_t frames = FramesUntilQuietRun(data, lengthBytes, format_, armedThreshold_,
                                                       quietFrames_, armedSilenceFrames_);
        quietRunEnded = quietFrames_ >= armedSilenceFrames_;
        take = frames * format_.blockAlign();
    }
    // A block is counted as clipped only when some of it was kept.
    if (take > 0 && clipped) clippedBlocks_.fetch_add(1, std::memory_order_relaxed);
    // refresh() sees this flag, closes the input and stops.
    if (appendUntilEnd(*spool, data, take)) stopAtReached_.store(true, std::memory_order_release);
    if (quietRunEnded) {
        // The recording ends here; the input stays open for the next "record armed".
        inArmedRecording_ = false;
        // armedEnded_ is stored last with release, so refresh() sees the cleared flow whenever it
        // sees the end.
        writing_.store(nullptr, std::memory_order_relaxed);
        flow_.store(Flow::Watch, std::memory_order_release);
        armedEnded_.store(true, std::memory_order_release);
    }
}

// The prepared spool is taken with exchange, so it is used at most once. If none is there, the
// wait ends and refresh() turns armedSpoolFailed_ into Stopped with a disk error.
void WaveAudioDevice::startArmedRecording(const std::uint8_t* data, std::size_t lengthBytes,
                                          std::size_t first, bool clipped) {
    // Made when armed, so that the threshold costs no file creation, disk sync or new thread
    // here, under the sound server's lock.
    std::unique_ptr<Spool> made(preparedSpool_.exchange(nullptr, std::memory_order_acq_rel));
    if (!made) {
        flow_.store(Flow::Watch, std::memory_order_release);
        armedSpoolFailed_.store(true, std::memory_order_release);
        return;
    }
    Spool& spool = *made;
    const std::size_t align = format_.blockAlign();
    // loudAt is the byte offset of the loud frame within this block.
    const std::size_t loudAt = first * align;
    // The pre-roll: from the block before the loud frame, the rest from the ring's newest.
    const std::size_t fromBlock = std::min(loudAt, armedPrerollBytes_);
    // Pre-roll example: 100 ms at 44100 Hz stereo 16-bit is 17640 bytes. With the loud frame at
    // 1000, loudAt is 4000, so 4000 bytes come from the block and min(13640, prerollFill_) from
    // the ring. If the ring holds only 8000, the pre-roll is 12000 bytes.
    const std::size_t fromRing = std::min(armedPrerollBytes_ - fromBlock, prerollFill_);
    bool ended = false;
    if (fromRing > 0) {
        const std::size_t size = preroll_.size();
        // prerollHead_ is the next write position, so the newest fromRing bytes start that far
        // behind it. With size 17640, head 5000 and fromRing 13640, start is 9000: 8640 bytes up
        // to the end, then 5000 from the beginning.
        const std::size_t start = (prerollHead_ + size - fromRing) % size;
        const std::size_t firstPart = std::min(fromRing, size - start);
        ended = appendUntilEnd(spool, preroll_.data() + start, firstPart);
        if (!ended && firstPart < fromRing)
            ended = appendUntilEnd(spool, preroll_.data(), fromRing - firstPart);
    }
    if (!ended && fromBlock > 0)
        ended = appendUntilEnd(spool, data + loudAt - fromBlock, fromBlock);
    // The user-interface thread takes the spool over at its next command.
    inArmedRecording_ = true;
    quietFrames_ = 0;
    // The same spool goes to two places: writing_ for the audio thread's appends, and armedSpool_
    // for adoptArmedSpool, which gives spool_ ownership.
    writing_.store(made.release(), std::memory_order_release);
    armedSpool_.store(&spool, std::memory_order_release);
    Flow armed = Flow::Armed;
    // A pause just now leaves the recording started but paused.
    flow_.compare_exchange_strong(armed, Flow::Record, std::memory_order_acq_rel);
    // The pre-roll alone reached the "to" limit, so nothing of the loud part is kept.
    if (ended) {
        stopAtReached_.store(true, std::memory_order_release);
        return;
    }
    // From the loud frame on, the block takes the usual path, with its stop limit, quiet-run check
    // and clipped count.
    appendRecorded(data + loudAt, lengthBytes - loudAt, clipped);
}

// A ring of the last size bytes heard. A block at least as long as the ring replaces it with its
// own tail and puts head at 0. Otherwise the block is copied with a wrap: with size 17640, head
// 16000 and 4096 bytes, 1640 go to the end and 2456 to the start, and head becomes 2456.
void WaveAudioDevice::keepPreroll(const std::uint8_t* data, std::size_t lengthBytes) {
    const std::size_t size = preroll_.size();
    if (lengthBytes >= size) {
        std::copy(data + (lengthBytes - size), data + lengthBytes, preroll_.begin());
        prerollHead_ = 0;
        prerollFill_ = size;
        return;
    }
    const std::size_t firstPart = std::min(lengthBytes, size - prerollHead_);
    std::copy(data, data + firstPart, preroll_.begin() + static_cast<std::ptrdiff_t>(prerollHead_));
    std::copy(data + firstPart, data + lengthBytes, preroll_.begin());
    prerollHead_ = (prerollHead_ + lengthBytes) % size;
    prerollFill_ = std::min(size, prerollFill_ + lengthBytes);
}

// Called from both threads. The broken flag stays set once a write error is seen; only arm()
// clears it, for a new recording.
bool WaveAudioDevice::spoolFailed(Spool& spool) {
    if (spoolBroken_.load(std::memory_order_acquire)) return true;
    if (spool.writeError() == 0) return false;
    spoolBroken_.store(true, std::memory_order_release);
    return true;
}

// continuesLast extends the previous dropout: its bytes add to the length, but the count does not
// grow.
void WaveAudioDevice::onDropout(std::uint64_t lengthBytes, bool continuesLast) {
    // Only input that went missing from the recording counts.
    if (flow_.load(std::memory_order_acquire) != Flow::Record) return;
    if (!continuesLast) dropouts_.fetch_add(1, std::memory_order_relaxed);
    dropoutBytes_.fetch_add(lengthBytes, std::memory_order_relaxed);
}

std::uint64_t WaveAudioDevice::lengthBytes() const {
    return spool_ ? spool_->lengthBytes() : 0;
}

// Truncates: at 176400 bytes per second, 176400 bytes are 1000 ms and 176399 are 999; in samples,
// 4 bytes per frame in stereo 16-bit.
std::uint64_t WaveAudioDevice::toUnits(std::uint64_t bytes) const {
    switch (timeFormat_) {
        case TimeFormat::Milliseconds:
            return bytes * 1000 / format_.bytesPerSec();
        case TimeFormat::Samples:
            return bytes / format_.blockAlign();
        case TimeFormat::Bytes:
            break;
    }
    return bytes;
}

// Milliseconds round down to whole frames: 1500 ms at 44100 Hz is 66150 frames, 264600 bytes at
// align 4. Bytes also round down to a frame: 1001 becomes 1000.
std::uint64_t WaveAudioDevice::toBytes(std::uint64_t units) const {
    const std::uint64_t align = format_.blockAlign();
    switch (timeFormat_) {
        case TimeFormat::Milliseconds:
            return units * format_.samplesPerSec / 1000 * align;
        case TimeFormat::Samples:
            return units * align;
        case TimeFormat::Bytes:
            break;
    }
    return units / align * align;
}

// The exchange hands a published spool over at most once, and spool_ takes ownership of it.
void WaveAudioDevice::adoptArmedSpool() {
    if (Spool* made = armedSpool_.exchange(nullptr, std::memory_order_acq_rel)) spool_.reset(made);
}

// A prepared spool not taken by the audio thread is freed here; deleting null does nothing.
void WaveAudioDevice::dropPreparedSpool() {
    delete preparedSpool_.exchange(nullptr, std::memory_order_acq_rel);
}

// Runs on the user-interface thread before each command and each snapshot. It applies in turn:
// trigger reached, armed end, armed spool failure, stop limit, playback end, input loss and spool
// write errors. Each step sees the state the ones before it set.
void WaveAudioDevice::refresh() {
    // An end is published after its spool, so the spool is seen when the end is.
    const bool armedEnded = armedEnded_.exchange(false, std::memory_order_acq_rel);
    adoptArmedSpool();
    // Armed with a spool means the threshold was reached and the recording has begun.
    if (state_ == State::Armed && spool_) state_ = State::Recording;
    // A pause taken as the quiet run ended leaves Paused, which this also ends.
    if (armedEnded && (state_ == State::Recording || state_ == State::Paused))
        state_ = State::Stopped;  // the input stays open, watched
    if (armedSpoolFailed_.exchange(false, std::memory_order_acq_rel)) {
        stopCapture();
        state_ = State::Stopped;
        fault_ = Fault::DiskError;
    }
    if (state_ == State::Recording && stopAtReached_.load(std::memory_order_acquire)) {
        stopCapture();
        state_ = State::Stopped;
    }
    // playback_ exists whenever state_ is Playing, because play() sets Playing only after opening
    // it.
    if (state_ == State::Playing && playback_->finished()) {
        stopPlayback();
        state_ = State::Stopped;
    }
    const bool inputInUse =
        state_ == State::Recording || state_ == State::Paused || state_ == State::Armed;
    if (inputInUse && capture_ && capture_->failed()) {
        stopCapture();
        // An armed wait lost nothing, so it stops. A recording becomes Paused and is kept, and the
        // hardware error is returned by the next stop.
        state_ = state_ == State::Armed ? State::Stopped : State::Paused;
        pendingError_ = MCIERR_HARDWARE;
        fault_ = Fault::InputLost;
    }
    if ((state_ == State::Recording || state_ == State::Paused) && spool_ && spoolFailed(*spool_)) {
        const int error = spool_->writeError();
        stopCapture();
        state_ = State::Stopped;
        // Errors for no space, quota or file size, and a broken flag with no error code, count as
        // a full disk; any other error counts as a disk error.
        fault_ = error == ENOSPC || error == EDQUOT || error == EFBIG || error == 0
                     ? Fault::DiskFull
                     : Fault::DiskError;
    }
}

// The order matters. release() is asked of the spool before capture_ is reset, because the reset
// waits for the last callback. After the reset no callback runs, so relaxed stores do. A spool the
// trigger just started is adopted, so it is kept, and hold() is asked again at the end.
void WaveAudioDevice::stopCapture() {
    // A spool whose disk stalls would hold the input's last callback, and with it this
    // thread, in append(): what does not fit its buffer is kept in memory instead.
    Spool* writing = writing_.load(std::memory_order_acquire);
    if (writing) writing->release();
    capture_.reset();
    // No callback runs any more: the audio thread's side is the user-interface thread's.
    flow_.store(Flow::Watch, std::memory_order_relaxed);
    writing_.store(nullptr, std::memory_order_relaxed);
    inArmedRecording_ = false;
    adoptArmedSpool();
    dropPreparedSpool();
    if (writing) writing->hold();
}

void WaveAudioDevice::stopPlayback() {
    playback_.reset();
}

// refresh() runs first, so each verb acts on the current state. Resume records with an empty
// command, which removes any earlier "to" limit. Open and Close are not handled here.
std::uint32_t WaveAudioDevice::execute(const MciCommand& command, std::string& reply) {
    refresh();
    switch (command.verb) {
        case MciVerb::Record:
            return record(command);
        case MciVerb::Resume:
            return state_ == State::Paused ? record(MciCommand{}) : 0;
        case MciVerb::Pause:
            return pause();
        case MciVerb::Stop:
            return stop();
        case MciVerb::Play:
            return play(command);
        case MciVerb::Seek:
            return seek(command);
        case MciVerb::Save:
            return save(command.fileName, reply);
        case MciVerb::Set:
            return set(command);
        case MciVerb::Status:
            return status(command, reply);
        case MciVerb::Open:
        case MciVerb::Close:
            break;
    }
    return MCIERR_UNSUPPORTED_FUNCTION;
}

// Does nothing when the input is already open. Opening it empties the ring, so audio from an
// earlier open never becomes pre-roll. The device itself receives the callbacks.
bool WaveAudioDevice::openInput() {
    if (capture_) return true;
    prerollHead_ = 0;
    prerollFill_ = 0;
    capture_ = audio_.openCapture(format_, *this);
    return capture_ != nullptr;
}

// A limit already met ends recording: with 1000 bytes held, "record to" 800 bytes stops at once.
// While Recording or Armed, only the limit is updated. Recording again after a stop appends to the
// same spool.
std::uint32_t WaveAudioDevice::record(const MciCommand& command) {
    if (command.armed) return arm(command);
    const std::uint64_t stopAt = command.to ? toBytes(*command.to) : UINT64_MAX;
    if (state_ != State::Armed && stopAt <= lengthBytes()) {
        // The recording already holds that much: nothing more is taken.
        stopCapture();
        state_ = State::Stopped;
        return 0;
    }
    stopAtBytes_.store(stopAt, std::memory_order_release);
    stopAtReached_.store(false, std::memory_order_release);
    if (state_ == State::Recording || state_ == State::Armed) return 0;
    if (state_ == State::Playing) {
        stopPlayback();
        state_ = State::Stopped;
    }
    // Paused with no spool means the pause came while armed, before the threshold.
    if (state_ == State::Paused && !spool_) {
        // Paused while armed, before the threshold: the wait goes on.
        flow_.store(Flow::Armed, std::memory_order_release);
        state_ = State::Armed;
        return 0;
    }
    if (!spool_) {
        spool_ = Spool::create(spoolFolder_, format_);
        if (!spool_) return MCIERR_FILE_WRITE;
    }
    if (spoolFailed(*spool_)) return MCIERR_DISK_FULL;
    fault_ = Fault::None;
    if (!openInput()) return MCIERR_CANNOT_LOAD_DRIVER;
    // writing_ is published before the Record flow, so the audio thread finds the spool whenever
    // it sees Record.
    writing_.store(spool_.get(), std::memory_order_release);
    flow_.store(Flow::Record, std::memory_order_release);
    state_ = State::Recording;
    return 0;
}

// Arming while Paused resumes instead, and arming is refused while Recording.
std::uint32_t WaveAudioDevice::arm(const MciCommand& command) {
    if (state_ == State::Armed) return 0;
    if (state_ == State::Paused) return record(MciCommand{});
    if (state_ == State::Recording) return MCIERR_UNSUPPORTED_FUNCTION;
    if (state_ == State::Playing) {
        stopPlayback();
        state_ = State::Stopped;
    }
    // A new recording: the one held goes, but only once it has been saved.
    if (spool_) {
        // A spool is replaced only when its whole length was saved: saved at 5000 bytes and grown
        // to 6000, arming is refused.
        if (spool_->lengthBytes() != saved_->bytes.load()) return MCIERR_UNSUPPORTED_FUNCTION;
        spool_.reset();
        spoolBroken_.store(false, std::memory_order_release);
    }
    const std::size_t align = format_.blockAlign();
    // Whole frames: 100 ms at 44100 Hz with align 4 gives 4410 frames, 17640 bytes.
    const std::size_t prerollBytes =
        static_cast<std::size_t>(std::uint64_t{prerollMs_} * format_.samplesPerSec / 1000) * align;
    if (preroll_.size() != prerollBytes) {
        // The ring belongs to the audio thread while the input is open.
        if (capture_) return MCIERR_UNSUPPORTED_FUNCTION;
        preroll_.assign(prerollBytes, format_.silenceByte());
        preroll_.shrink_to_fit();
    }
    armedPrerollBytes_ = prerollBytes;
    armedThreshold_ = ThresholdMagnitude(FromDbfs(triggerDbfs_), format_);
    armedSilenceFrames_ = std::uint64_t{silenceMs_} * format_.samplesPerSec / 1000;
    // A silence time that rounds to zero frames still ends on one quiet frame; 0 ms turns the
    // quiet-run end off.
    if (silenceMs_ > 0 && armedSilenceFrames_ == 0) armedSilenceFrames_ = 1;
    stopAtBytes_.store(command.to ? toBytes(*command.to) : UINT64_MAX, std::memory_order_release);
    stopAtReached_.store(false, std::memory_order_release);
    // The new recording starts out unsaved.
    saved_->bytes.store(0);
    fault_ = Fault::None;
    // The recording's spool is made now, its buffer holding the whole pre-roll and a second
    // more, so that the threshold's block never waits for the disk.
    if (!preparedSpool_.load(std::memory_order_acquire)) {
        std::unique_ptr<Spool> prepared =
            Spool::create(spoolFolder_, format_,
                          prerollBytes + Spool::kDefaultBufferBytes + format_.bytesPerSec());
        if (!prepared) return MCIERR_FILE_WRITE;
        preparedSpool_.store(prepared.release(), std::memory_order_release);
    }
    if (!openInput()) {
        dropPreparedSpool();
        return MCIERR_CANNOT_LOAD_DRIVER;
    }
    // The Armed flow is published last, after the threshold, limits and prepared spool are set.
    flow_.store(Flow::Armed, std::memory_order_release);
    state_ = State::Armed;
    return 0;
}

// Stopped is left as it is.
std::uint32_t WaveAudioDevice::pause() {
    if (state_ == State::Recording || state_ == State::Armed) {
        // The input stays open, so its level is still shown; nothing of it is kept.
        flow_.store(Flow::Watch, std::memory_order_release);
        // The threshold may have been reached just now: the next refresh() finds that
        // recording, which then resumes instead of the wait.
        state_ = State::Paused;
    } else if (state_ == State::Playing) {
        stopPlayback();
        state_ = State::Stopped;
    }
    return 0;
}

// A spool that lost bytes reports a full disk; pendingError_ is then kept for a later stop.
std::uint32_t WaveAudioDevice::stop() {
    stopPlayback();
    stopCapture();
    state_ = State::Stopped;
    if (spool_ && spool_->lostBytes() > 0) return MCIERR_DISK_FULL;
    return std::exchange(pendingError_, 0u);
}

// from defaults to the last seek or play position. All of from and to must lie within the
// recording, and to must not be before from.
std::uint32_t WaveAudioDevice::play(const MciCommand& command) {
    if (state_ == State::Recording || state_ == State::Paused || state_ == State::Armed)
        return MCIERR_UNSUPPORTED_FUNCTION;
    const std::uint64_t length = lengthBytes();
    const std::uint64_t from = command.from ? toBytes(*command.from) : playFromBytes_;
    const std::uint64_t to = command.to ? toBytes(*command.to) : length;
    if (from > length || to > length || to < from) return MCIERR_OUTOFRANGE;
    stopPlayback();
    // The input stays open after a recording stops, for level watching, and playback closes it.
    stopCapture();
    state_ = State::Stopped;
    playFromBytes_ = from;
    if (from == to) return 0;  // nothing to hear: the playback is over at once
    // spool_ is set here: with no spool the length is 0, so from equals to and the return above is
    // taken.
    playback_ = audio_.openPlayback(format_, std::make_unique<SpoolSource>(spool_, from, to), {});
    if (!playback_) return MCIERR_CANNOT_LOAD_DRIVER;
    state_ = State::Playing;
    return 0;
}

// Seeking to the start gives 0. A position is rounded down to a whole frame, and one past the end
// is refused.
std::uint32_t WaveAudioDevice::seek(const MciCommand& command) {
    const std::uint64_t length = lengthBytes();
    std::uint64_t to = 0;
    if (command.seekTo == SeekTo::End) to = length;
    if (command.seekTo == SeekTo::Position) to = toBytes(command.to.value_or(0));
    if (to > length) return MCIERR_OUTOFRANGE;
    stopPlayback();
    stopCapture();
    state_ = State::Stopped;
    playFromBytes_ = to;
    fault_ = Fault::None;
    return 0;
}

std::uint32_t WaveAudioDevice::save(const std::string& fileName, std::string& reply) {
    // Appends are whole frames, so the snapshot is too; recording goes on meanwhile.
    const std::uint64_t length = lengthBytes();
    // The length is taken once, so the file and the saved mark agree even as recording goes on.
    const std::uint32_t code = saveSpool(fileName, length);
    if (code == 0) {
        saved_->rf64.store(needsRf64(length, plainWaveLimitBytes_));
        saved_->bytes.store(length);
    }
    if (code == 0 && saved_->rf64.load()) reply = "rf64";
    return code;
}

std::uint32_t WaveAudioDevice::saveSpool(const std::string& fileName, std::uint64_t length) {
    // With no recording, a file with no samples is written.
    if (!spool_) return saveWaveFile(fileName, format_, -1, 0);
    // Bytes below the length written never change: with all of them in the file it is
    // copied as it is.
    if (spool_->writtenBytes() >= length)
        return saveWaveFile(fileName, format_, spool_->fileDescriptor(), length,
                            plainWaveLimitBytes_);
    // What the spool's disk has not taken (it is slow, stalls or fails) comes from memory:
    // a save never waits for that disk.
    const std::shared_ptr<Spool> spool = spool_;
    return saveWaveFile(
        fileName, format_,
        [spool](std::uint64_t at, std::uint8_t* data, std::size_t n) {
            return spool->readAt(at, data, n);
        },
        length, plainWaveLimitBytes_);
}

// The format fields are checked together. Channels and bits must fit 16 bits, the result must be
// supported, and any given alignment or bytes per second must equal what the format yields.
// Setting the same format is always accepted.
std::uint32_t WaveAudioDevice::set(const MciCommand& command) {
    const bool formatGiven = command.alignment || command.bitsPerSample || command.samplesPerSec ||
                             command.channels || command.bytesPerSec;
    if (formatGiven) {
        PcmFormat next = format_;
        if (command.channels) {
            if (*command.channels > 0xFFFF) return MCIERR_OUTOFRANGE;
            next.channels = static_cast<std::uint16_t>(*command.channels);
        }
        if (command.bitsPerSample) {
            if (*command.bitsPerSample > 0xFFFF) return MCIERR_OUTOFRANGE;
            next.bitsPerSample = static_cast<std::uint16_t>(*command.bitsPerSample);
        }
        if (command.samplesPerSec) next.samplesPerSec = *command.samplesPerSec;
        if (!next.isSupported()) return MCIERR_OUTOFRANGE;
        if (command.alignment && *command.alignment != next.blockAlign()) return MCIERR_OUTOFRANGE;
        if (command.bytesPerSec && *command.bytesPerSec != next.bytesPerSec())
            return MCIERR_OUTOFRANGE;
        // Samples already held cannot change their format.
        if (next != format_ && (spool_ || state_ != State::Stopped))
            return MCIERR_UNSUPPORTED_FUNCTION;
        format_ = next;
    }
    // A pre-roll longer than kMaxPrerollMs is refused before any of these settings change; a
    // format given in the same command has already been applied.
    if (command.prerollMs && *command.prerollMs > kMaxPrerollMs) return MCIERR_OUTOFRANGE;
    if (command.triggerDbfs) triggerDbfs_ = *command.triggerDbfs;
    if (command.prerollMs) prerollMs_ = *command.prerollMs;
    if (command.silenceMs) silenceMs_ = *command.silenceMs;
    if (command.timeFormat) timeFormat_ = *command.timeFormat;
    if (command.keepSpool) keepSpool_ = *command.keepSpool;
    return 0;
}

// Each item writes its reply as text and returns 0; an item with nothing to report leaves reply as
// it was.
std::uint32_t WaveAudioDevice::status(const MciCommand& command, std::string& reply) {
    switch (command.item) {
        case StatusItem::Length:
            reply = std::to_string(toUnits(lengthBytes()));
            break;
        case StatusItem::Position: {
            std::uint64_t bytes = lengthBytes();
            if (state_ == State::Playing) {
                const std::uint64_t align = format_.blockAlign();
                // While playing, the position is the start plus the whole frames played, capped at
                // the length. Otherwise it is the length.
                bytes = std::min(bytes, playFromBytes_ + playback_->playedBytes() / align * align);
            }
            reply = std::to_string(toUnits(bytes));
            break;
        }
        case StatusItem::Channels:
            reply = std::to_string(format_.channels);
            break;
        case StatusItem::BitsPerSample:
            reply = std::to_string(format_.bitsPerSample);
            break;
        case StatusItem::SamplesPerSec:
            reply = std::to_string(format_.samplesPerSec);
            break;
        case StatusItem::BytesPerSec:
            reply = std::to_string(format_.bytesPerSec());
            break;
        case StatusItem::Alignment:
            reply = std::to_string(format_.blockAlign());
            break;
        case StatusItem::Mode: {
            static constexpr const char* kModes[] = {"stopped", "recording", "paused", "playing",
                                                     "armed"};
            // Indexes by the enum's value, so the names follow the order of State's members.
            reply = kModes[static_cast<int>(state_)];
            break;
        }
        case StatusItem::Ready:
            reply = "true";
            break;
        case StatusItem::Dropouts:
            reply = std::to_string(dropouts_.load());
            break;
        case StatusItem::DropoutLength:
            reply = std::to_string(toUnits(dropoutBytes_.load()));
            break;
        case StatusItem::Fault: {
            static constexpr const char* kFaults[] = {"none", "diskfull", "diskerror", "inputlost"};
            reply = kFaults[static_cast<int>(fault_)];
            break;
        }
        case StatusItem::Input:
            reply = capture_ && capture_->waitingForInput() ? "waiting" : "ok";
            break;
        case StatusItem::SpaceLeft: {
            // Only while recording or paused, and the reply is whole seconds: 1764000000 bytes
            // left at 176400 bytes per second gives 10000.
            if (state_ != State::Recording && state_ != State::Paused) break;
            struct statvfs disk {};
            // Through the spool's descriptor when there is one: no path to walk each tick.
            const int looked = spool_ ? ::fstatvfs(spool_->fileDescriptor(), &disk)
                                      : ::statvfs(spoolFolder_.c_str(), &disk);
            if (looked == 0) {
                const std::uint64_t free =
                    static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
                // With a spool, appendableBytes turns the free space into what the spool can still
                // append.
                reply = std::to_string((spool_ ? spool_->appendableBytes(free) : free) /
                                       format_.bytesPerSec());
            }
            break;
        }
        case StatusItem::FileType:
            reply = saved_->rf64.load() ? "rf64" : "wave";
            break;
        case StatusItem::Level:
            reply = levelReply();
            break;
        case StatusItem::ClippedBlocks:
            reply = std::to_string(clippedBlocks_.load(std::memory_order_relaxed));
            break;
        case StatusItem::Source:
            reply = capture_ ? capture_->sourceName() : std::string();
            break;
        case StatusItem::SourceChange: {
            const SourceChange change = capture_ ? capture_->sourceChange() : SourceChange{};
            static constexpr const char* kKinds[] = {"none", "gone", "moved", "back", "chosen"};
            // The count comes alone when it is 0; otherwise it is followed by the kind and the
            // former source's name.
            reply = std::to_string(change.count);
            if (change.count > 0)
                reply +=
                    std::string(" ") + kKinds[static_cast<int>(change.kind)] + " " + change.from;
            break;
        }
        case StatusItem::SpoolFolder:
            reply = spoolFolder_;
            break;
        case StatusItem::DiskWait:
            // The disk wait count, then the unwritten bytes in the current time format; "0 0" with
            // no spool.
            reply = spool_ ? std::to_string(spool_->diskWait().count()) + " " +
                                 std::to_string(toUnits(spool_->unwrittenBytes()))
                           : std::string("0 0");
            break;
        case StatusItem::TimeFormat:
            reply = timeFormat_ == TimeFormat::Milliseconds ? "milliseconds"
                    : timeFormat_ == TimeFormat::Bytes      ? "bytes"
                                                            : "samples";
            break;
    }
    return 0;
}

}  // namespace tarvo::platform::mci
