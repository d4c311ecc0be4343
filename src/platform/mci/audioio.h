#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/mci/pcmformat.h"

namespace tarvo::platform::mci {

// Receives the samples of a capture stream. Called on the backend's audio thread, one call
// at a time, with whole frames. May block briefly when the consumer is behind.
class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    virtual void onCaptured(const std::uint8_t* data, std::size_t lengthBytes) = 0;
    // The input lost `lengthBytes` bytes (whole frames) at this point, for instance when the
    // server's record buffer overflowed; that many bytes of silence were just passed to
    // onCaptured in their place, so the recording keeps its timing. `continuesLast`: more of
    // the dropout reported just before (one dropout, reported in parts).
    virtual void onDropout(std::uint64_t lengthBytes, bool continuesLast) {
        (void)lengthBytes;
        (void)continuesLast;
    }
};

// How the source of a capture changed while it ran.
enum class SourceChangeKind {
    None,
    Gone,    // the source went away; the capture records another (the server's default)
    Moved,   // another program moved the capture to another source, which it records now
    Back,    // the source that went away is back and recorded again
    Chosen,  // the program's own choice of source took effect
};

struct SourceChange {
    std::uint64_t count = 0;  // changes so far; the fields describe the last one
    SourceChangeKind kind = SourceChangeKind::None;
    std::string from;  // the source recorded before
    std::string to;    // the source recorded after
};

// A running capture from the default input: it delivers until it is destroyed (a
// recording's pause is the consumer's; the input stays open). Destroying it stops the
// capture; once the destructor returns the sink is never called again.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    // True once the stream broke down for good; it then delivers nothing more.
    virtual bool failed() const = 0;
    // True while the input is gone (the sound server ended) and the stream waits for it to
    // come back; meanwhile the time passes as silence reported through onDropout().
    virtual bool waitingForInput() const { return false; }
    // The name of the source recorded from; empty when unknown or while waiting.
    virtual std::string sourceName() const { return {}; }
    // The last change of the source recorded from, with the count of changes so far.
    virtual SourceChange sourceChange() const { return {}; }
};

// Supplies the samples of a playback stream. Called on the backend's audio thread.
class PlaybackSource {
public:
    virtual ~PlaybackSource() = default;
    // Fills up to `lengthBytes` bytes (a multiple of the frame size) and returns how many
    // were written; fewer than asked means the sound has ended.
    virtual std::size_t read(std::uint8_t* data, std::size_t lengthBytes) = 0;
};

// A running playback to the default output. Destroying it stops the sound at once.
class PlaybackStream {
public:
    virtual ~PlaybackStream() = default;
    // True once every byte of the source has been played (or the stream broke down).
    virtual bool finished() const = 0;
    // Bytes of the source heard so far (what has reached the output, not what was read).
    virtual std::uint64_t playedBytes() const = 0;
};

// Opens audio streams on the sound server. Streams may be opened from one thread at a time;
// they are independent of each other.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // Starts capturing in `format` into `sink`; null when the server refuses or is absent.
    virtual std::unique_ptr<CaptureStream> openCapture(const PcmFormat& format,
                                                       CaptureSink& sink) = 0;
    // Starts playing `source` in `format`; `onFinished` runs once on the audio thread when
    // the last byte has been played or the stream broke down. Null when the server refuses.
    virtual std::unique_ptr<PlaybackStream> openPlayback(const PcmFormat& format,
                                                         std::unique_ptr<PlaybackSource> source,
                                                         std::function<void()> onFinished) = 0;
};

}  // namespace tarvo::platform::mci
