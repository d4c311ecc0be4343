#include "platform/mci/wavedevice.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/mci.h"
#include "platform/mci/spool.h"
#include "platform/mci/wavefile.h"

namespace tarvo::platform::mci {
namespace {

// Plays bytes [fromBytes, toBytes) of a spool file.
class SpoolSource : public PlaybackSource {
public:
    SpoolSource(std::shared_ptr<Spool> spool, std::uint64_t fromBytes, std::uint64_t toBytes)
        : spool_(std::move(spool)), next_(fromBytes), end_(toBytes) {}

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

}  // namespace

WaveAudioDevice::WaveAudioDevice(AudioBackend& audio, std::string spoolFolder,
                                 std::uint64_t plainWaveLimitBytes)
    : audio_(audio),
      spoolFolder_(std::move(spoolFolder)),
      plainWaveLimitBytes_(plainWaveLimitBytes) {}

WaveAudioDevice::~WaveAudioDevice() {
    stopCapture();
    stopPlayback();
    if (keepSpool_ && spool_) spool_->keep();
}

std::string WaveAudioDevice::spoolPath() const {
    return spool_ ? spool_->path() : std::string();
}

void WaveAudioDevice::onCaptured(const std::uint8_t* data, std::size_t lengthBytes) {
    // Once the spool fails the recording ends there: later samples would leave a gap.
    if (spoolFailed()) return;
    const std::uint64_t stopAt = stopAtBytes_.load(std::memory_order_acquire);
    const std::uint64_t held = spool_->lengthBytes();
    if (held >= stopAt) {
        stopAtReached_.store(true, std::memory_order_release);
        return;
    }
    // Appends are whole frames and the end is a whole frame, so the cut is too.
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(lengthBytes, stopAt - held));
    spool_->append(data, take);
    if (held + take >= stopAt) stopAtReached_.store(true, std::memory_order_release);
}

bool WaveAudioDevice::spoolFailed() {
    if (spoolBroken_.load(std::memory_order_acquire)) return true;
    if (spool_->writeError() == 0) return false;
    spoolBroken_.store(true, std::memory_order_release);
    return true;
}

void WaveAudioDevice::onDropout(std::uint64_t lengthBytes, bool continuesLast) {
    if (!continuesLast) dropouts_.fetch_add(1, std::memory_order_relaxed);
    dropoutBytes_.fetch_add(lengthBytes, std::memory_order_relaxed);
}

std::uint64_t WaveAudioDevice::lengthBytes() const {
    return spool_ ? spool_->lengthBytes() : 0;
}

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

void WaveAudioDevice::refresh() {
    if (state_ == State::Recording && stopAtReached_.load(std::memory_order_acquire)) {
        stopCapture();
        state_ = State::Stopped;
    }
    if (state_ == State::Playing && playback_->finished()) {
        stopPlayback();
        state_ = State::Stopped;
    }
    if ((state_ == State::Recording || state_ == State::Paused) && capture_ && capture_->failed()) {
        stopCapture();
        state_ = State::Paused;
        pendingError_ = MCIERR_HARDWARE;
        fault_ = Fault::InputLost;
    }
    if ((state_ == State::Recording || state_ == State::Paused) && spool_ && spoolFailed()) {
        const int error = spool_->writeError();
        stopCapture();
        state_ = State::Stopped;
        fault_ = error == ENOSPC || error == EDQUOT || error == EFBIG || error == 0
                     ? Fault::DiskFull
                     : Fault::DiskError;
    }
}

void WaveAudioDevice::stopCapture() {
    capture_.reset();
}

void WaveAudioDevice::stopPlayback() {
    playback_.reset();
}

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

std::uint32_t WaveAudioDevice::record(const MciCommand& command) {
    const std::uint64_t stopAt = command.to ? toBytes(*command.to) : UINT64_MAX;
    if (stopAt <= lengthBytes()) {
        // The recording already holds that much: nothing more is taken.
        stopCapture();
        state_ = State::Stopped;
        return 0;
    }
    stopAtBytes_.store(stopAt, std::memory_order_release);
    stopAtReached_.store(false, std::memory_order_release);
    if (state_ == State::Recording) return 0;
    if (state_ == State::Playing) {
        stopPlayback();
        state_ = State::Stopped;
    }
    if (!spool_) {
        spool_ = Spool::create(spoolFolder_, format_);
        if (!spool_) return MCIERR_FILE_WRITE;
    }
    if (spoolFailed()) return MCIERR_DISK_FULL;
    fault_ = Fault::None;
    if (state_ == State::Paused && capture_) {
        capture_->setPaused(false);
    } else {
        capture_ = audio_.openCapture(format_, *this);
        if (!capture_) return MCIERR_CANNOT_LOAD_DRIVER;
    }
    state_ = State::Recording;
    return 0;
}

std::uint32_t WaveAudioDevice::pause() {
    if (state_ == State::Recording) {
        capture_->setPaused(true);
        state_ = State::Paused;
    } else if (state_ == State::Playing) {
        stopPlayback();
        state_ = State::Stopped;
    }
    return 0;
}

std::uint32_t WaveAudioDevice::stop() {
    stopPlayback();
    stopCapture();
    state_ = State::Stopped;
    if (spool_ && spool_->lostBytes() > 0) return MCIERR_DISK_FULL;
    return std::exchange(pendingError_, 0u);
}

std::uint32_t WaveAudioDevice::play(const MciCommand& command) {
    if (state_ == State::Recording || state_ == State::Paused) return MCIERR_UNSUPPORTED_FUNCTION;
    const std::uint64_t length = lengthBytes();
    const std::uint64_t from = command.from ? toBytes(*command.from) : playFromBytes_;
    const std::uint64_t to = command.to ? toBytes(*command.to) : length;
    if (from > length || to > length || to < from) return MCIERR_OUTOFRANGE;
    stopPlayback();
    state_ = State::Stopped;
    playFromBytes_ = from;
    if (from == to) return 0;  // nothing to hear: the playback is over at once
    playback_ = audio_.openPlayback(format_, std::make_unique<SpoolSource>(spool_, from, to), {});
    if (!playback_) return MCIERR_CANNOT_LOAD_DRIVER;
    state_ = State::Playing;
    return 0;
}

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
    const std::uint32_t code = saveSpool(fileName, length);
    if (code == 0) savedRf64_ = needsRf64(length, plainWaveLimitBytes_);
    if (code == 0 && savedRf64_) reply = "rf64";
    return code;
}

std::uint32_t WaveAudioDevice::saveSpool(const std::string& fileName, std::uint64_t length) {
    if (!spool_) return saveWaveFile(fileName, format_, -1, 0);
    if (spool_->drain())
        return saveWaveFile(fileName, format_, spool_->fileDescriptor(), length,
                            plainWaveLimitBytes_);
    // The spool's disk fails: what it could not write is taken from its buffer.
    const std::shared_ptr<Spool> spool = spool_;
    return saveWaveFile(
        fileName, format_,
        [spool](std::uint64_t at, std::uint8_t* data, std::size_t n) {
            return spool->readAt(at, data, n);
        },
        length, plainWaveLimitBytes_);
}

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
    if (command.timeFormat) timeFormat_ = *command.timeFormat;
    if (command.keepSpool) keepSpool_ = *command.keepSpool;
    return 0;
}

std::uint32_t WaveAudioDevice::status(const MciCommand& command, std::string& reply) {
    switch (command.item) {
        case StatusItem::Length:
            reply = std::to_string(toUnits(lengthBytes()));
            break;
        case StatusItem::Position: {
            std::uint64_t bytes = lengthBytes();
            if (state_ == State::Playing) {
                const std::uint64_t align = format_.blockAlign();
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
            static constexpr const char* kModes[] = {"stopped", "recording", "paused", "playing"};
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
            reply = (state_ == State::Recording || state_ == State::Paused) && capture_ &&
                            capture_->waitingForInput()
                        ? "waiting"
                        : "ok";
            break;
        case StatusItem::SpaceLeft: {
            struct statvfs disk {};
            if ((state_ == State::Recording || state_ == State::Paused) &&
                ::statvfs(spoolFolder_.c_str(), &disk) == 0) {
                const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
                reply = std::to_string((spool_ ? spool_->appendableBytes(free) : free) /
                                       format_.bytesPerSec());
            }
            break;
        }
        case StatusItem::FileType:
            reply = savedRf64_ ? "rf64" : "wave";
            break;
        case StatusItem::Source:
            reply = capture_ ? capture_->sourceName() : std::string();
            break;
        case StatusItem::SourceChange: {
            const SourceChange change = capture_ ? capture_->sourceChange() : SourceChange{};
            static constexpr const char* kKinds[] = {"none", "gone", "moved", "back", "chosen"};
            reply = std::to_string(change.count);
            if (change.count > 0)
                reply +=
                    std::string(" ") + kKinds[static_cast<int>(change.kind)] + " " + change.from;
            break;
        }
        case StatusItem::SpoolFolder:
            reply = spoolFolder_;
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
