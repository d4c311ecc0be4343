#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/mci/audioio.h"
#include "platform/mci/mcidevice.h"
#include "platform/mci/pcmformat.h"
#include "platform/mci/wavefile.h"

namespace tarvo::platform::mci {

class Spool;

// The waveaudio device ("open new type waveaudio alias ..."): records from the default
// input in the format set, holds the recording in a spool file, plays it back and saves it
// as a WAVE file.
//
// States: stopped (also when empty), recording, paused, playing. "record" starts or
// resumes at the end of what is held, so a pause leaves neither a gap nor a repeat.
// "status position" is the recorded length except while playing, when it is the playback
// position. Time values are in the time format set (default milliseconds): ms = bytes *
// 1000 / bytespersec, truncated; samples = bytes / alignment.
//
// A recording that cannot go on stops by itself: when the spool cannot be written (disk
// full or failing) or the input breaks down, nothing more is taken, the device turns
// stopped at the next command, and "status fault" names the cause ("diskfull",
// "diskerror", "inputlost"; "none" otherwise) until the next "record" or "seek". After a
// spool failure "record" is refused (MCIERR_DISK_FULL): a new recording needs a new device.
// What was recorded before stays playable and saveable, also the part the spool could not
// write.
// Input dropouts (filled with silence by the backend) are counted: "status dropouts" and
// "status dropoutlength" (in the time format). "status spoolfolder" names the folder of
// the spool files.
// "record to N" records until the recording holds N (time format), exactly, and then
// stops by itself ("status mode" turns "stopped"); a plain "record" has no such end.
// "set spool keep" makes the device, when closed, leave the recording's spool behind for
// recovery by a later run ("set spool discard", the default, removes it).
// While the sound server is gone the recording goes on with silence (counted as one
// dropout) and "status input" says "waiting" ("ok" otherwise); "status source" names the
// source the recording takes its input from (empty when unknown).
// "status spaceleft" gives the seconds of recording in the current format that the spool
// folder's disk still has room for, while recording or paused (empty otherwise).
// "save" writes a plain RIFF WAVE file, or an RF64 file (same name) when the recording is
// too long for WAVE: its reply then says "rf64".
class WaveAudioDevice : public MciDevice, private CaptureSink {
public:
    // `spoolFolder` receives the spool files while a recording exists. A recording of more
    // than `plainWaveLimitBytes` is saved as RF64 ("status filetype" then says "rf64").
    WaveAudioDevice(AudioBackend& audio, std::string spoolFolder,
                    std::uint64_t plainWaveLimitBytes = kMaxWaveDataBytes);
    ~WaveAudioDevice() override;

    std::uint32_t execute(const MciCommand& command, std::string& reply) override;

    // The spool file of the current recording; empty before the first "record".
    std::string spoolPath() const;

private:
    enum class State { Stopped, Recording, Paused, Playing };

    void onCaptured(const std::uint8_t* data, std::size_t lengthBytes) override;
    void onDropout(std::uint64_t lengthBytes, bool continuesLast) override;

    void refresh();
    // Whether the spool failed, the first failure seen making it stick: a spool that could
    // not write takes nothing more, so the recording ends where it stopped growing.
    bool spoolFailed();
    std::uint32_t record(const MciCommand& command);
    std::uint32_t pause();
    std::uint32_t stop();
    std::uint32_t play(const MciCommand& command);
    std::uint32_t seek(const MciCommand& command);
    // The reply is "rf64" when the file had to be written as RF64, else empty.
    std::uint32_t save(const std::string& fileName, std::string& reply);
    // Saves the first `length` bytes of the recording.
    std::uint32_t saveSpool(const std::string& fileName, std::uint64_t length);
    std::uint32_t set(const MciCommand& command);
    std::uint32_t status(const MciCommand& command, std::string& reply);
    void stopPlayback();
    void stopCapture();

    std::uint64_t lengthBytes() const;
    std::uint64_t toUnits(std::uint64_t bytes) const;
    std::uint64_t toBytes(std::uint64_t units) const;

    AudioBackend& audio_;
    const std::string spoolFolder_;
    const std::uint64_t plainWaveLimitBytes_;
    bool savedRf64_ = false;  // the last successful save wrote RF64
    PcmFormat format_;
    TimeFormat timeFormat_ = TimeFormat::Milliseconds;
    State state_ = State::Stopped;
    std::uint64_t playFromBytes_ = 0;  // where the current or a plain "play" starts
    std::uint32_t pendingError_ = 0;   // a failure while recording, told by the next stop
    enum class Fault { None, DiskFull, DiskError, InputLost };
    Fault fault_ = Fault::None;
    std::atomic<bool> spoolBroken_{false};  // see spoolFailed(); read on the audio thread
    std::atomic<std::uint64_t> dropouts_{0};
    std::atomic<std::uint64_t> dropoutBytes_{0};
    // "record to N": the length in bytes at which capture ends, and whether it was reached
    // (set on the audio thread, acted on by the next command).
    std::atomic<std::uint64_t> stopAtBytes_{UINT64_MAX};
    std::atomic<bool> stopAtReached_{false};
    bool keepSpool_ = false;
    std::shared_ptr<Spool> spool_;
    std::unique_ptr<CaptureStream> capture_;
    std::unique_ptr<PlaybackStream> playback_;
};

}  // namespace tarvo::platform::mci
