#pragma once

#include <cstdint>
#include <functional>

namespace tarvo::platform {

// PCM format record passed when an input is opened.
struct WaveFormat {
    std::uint16_t formatTag = 0;       // 1: PCM, the only tag accepted
    std::uint16_t channels = 0;        // 1 mono, 2 stereo (frames interleave left, right)
    std::uint32_t samplesPerSec = 0;   // frames per second
    std::uint32_t avgBytesPerSec = 0;  // blockAlign * samplesPerSec
    std::uint16_t blockAlign = 0;      // bytes per frame: channels * bitsPerSample / 8
    std::uint16_t bitsPerSample = 0;   // 8 (unsigned, 128 is silence) or 16 (signed LE)
    std::uint16_t extraSizeBytes = 0;  // 0 for PCM
};

inline constexpr std::uint16_t kWaveFormatPcm = 1;

// Header flags.
inline constexpr std::uint32_t kWaveHeaderDone = 0x01;      // the block came back
inline constexpr std::uint32_t kWaveHeaderPrepared = 0x02;  // set by prepare, cleared by unprepare
inline constexpr std::uint32_t kWaveHeaderInQueue = 0x10;   // queued, the service may write it

// Describes one block of the caller's memory. While kWaveHeaderInQueue is set the service
// owns the header and the buffer and may write them from its own thread; the caller reads
// them only after the block came back (notification) or after unprepare returned.
struct WaveHeader {
    std::uint8_t* data = nullptr;  // the block's buffer
    std::uint32_t bufferLengthBytes = 0;
    std::uint32_t bytesRecorded = 0;  // filled by the service when the block comes back
    std::uintptr_t user = 0;          // the caller's own; handed back untouched
    std::uint32_t flags = 0;          // kWaveHeader* bits
};

// Input handle; 0 is never a valid handle.
using WaveInHandle = std::uint32_t;

// Results of the operations; callers may ignore them.
enum WaveInResult : std::uint32_t {
    WAVEIN_OK = 0,
    WAVEIN_ERROR = 1,           // the sound service failed
    WAVEIN_BAD_DEVICE = 2,      // no such input device
    WAVEIN_INVALID_HANDLE = 5,  // 0, or not (or no longer) open
    WAVEIN_INVALID_PARAM = 11,  // bad header record size, null buffer, zero length
    WAVEIN_BAD_FORMAT = 32,     // format not accepted
    WAVEIN_STILL_QUEUED = 33,   // the header is queued already
    WAVEIN_UNPREPARED = 34,     // add of a header that was not prepared
};

// Waveform-audio input: blocks of samples from an input device into the caller's buffers.
// Blocks are filled in the order they were added, each with the samples that arrive after
// it was added (the device does not keep samples for later blocks while none is queued).
// All operations may be called from one controlling thread; none blocks for longer than
// a connection to the sound service takes.
class WaveIn {
public:
    virtual ~WaveIn() = default;

    // Runs on a thread of the service whenever a block comes back (kWaveHeaderDone set,
    // kWaveHeaderInQueue cleared, bytesRecorded filled). It must only hand the
    // notification on (post it to another thread); it must not call into the service.
    using BlockDone = std::function<void(const WaveHeader& header)>;

    // Opens input device `deviceId` (0: the first device, the system's default input) in
    // `format`. On success `*handle` is the new handle; on failure it is set to 0.
    // Recording waits for start().
    virtual WaveInResult open(WaveInHandle* handle, std::uint32_t deviceId,
                              const WaveFormat& format, BlockDone onBlockDone) = 0;

    // Starts recording into queued blocks. Before start, and after reset, arriving samples
    // are discarded.
    virtual WaveInResult start(WaveInHandle handle) = 0;

    // Prepares a header for use with `handle`. `headerSizeBytes` must be sizeof(WaveHeader).
    virtual WaveInResult prepareHeader(WaveInHandle handle, WaveHeader* header,
                                       std::uint32_t headerSizeBytes) = 0;

    // Queues a prepared block: clears kWaveHeaderDone and bytesRecorded, sets
    // kWaveHeaderInQueue. The block comes back when its buffer is full.
    virtual WaveInResult addBuffer(WaveInHandle handle, WaveHeader* header,
                                   std::uint32_t headerSizeBytes) = 0;

    // Undoes prepare. A block still queued is withdrawn first, without kWaveHeaderDone and
    // without notification; after this returns the service no longer touches the header or
    // its buffer.
    virtual WaveInResult unprepareHeader(WaveInHandle handle, WaveHeader* header,
                                         std::uint32_t headerSizeBytes) = 0;

    // Stops recording and returns every queued block at once, marked done with what it
    // holds, each with its notification.
    virtual WaveInResult reset(WaveInHandle handle) = 0;

    // Closes the input; blocks still queued come back as with reset. After it returns no
    // notification of this handle runs any more.
    virtual WaveInResult close(WaveInHandle handle) = 0;
};

}  // namespace tarvo::platform
