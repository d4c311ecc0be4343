#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mci.h"
#include "platform/mci/audioio.h"
#include "platform/mci/levelaccumulator.h"
#include "platform/mci/mcidevice.h"
#include "platform/mci/pcmformat.h"
#include "platform/mci/wavefile.h"

namespace tarvo::platform::mci {

class Spool;

// The waveaudio device ("open new type waveaudio alias ..."): records from the default
// input in the format set, holds the recording in a spool file, plays it back and saves it
// as a WAVE file.
//
// States: stopped (also when empty), recording, paused, playing, armed. "record" starts or
// resumes at the end of what is held, so a pause leaves neither a gap nor a repeat. While
// paused the input stays open and watched (its level is measured) but nothing of it is
// recorded. "status position" is the recorded length except while playing, when it is the
// playback position. Time values are in the time format set (default milliseconds): ms =
// bytes * 1000 / bytespersec, truncated; samples = bytes / alignment.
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
// too long for WAVE: its reply then says "rf64". heldRecording() hands the recording out to
// be saved the same way on another thread. Closing the input ("stop", "play", "seek",
// "close") and saving never wait for a stalled spool disk: what the disk has not taken stays
// in memory, is saved from there, and goes into the spool file once the disk answers.
// "status diskwait" answers "MS LENGTH": how long the spool's disk has kept the spool's
// writer waiting in its current call (milliseconds; 0 while it is not waiting) and the part
// of the recording that is in memory only, not yet in the spool file (time format), e.g.
// "0 0", or "4200 6000" for a disk that has not answered for 4.2 s with 6 s not written.
//
// Level. Every block of input is measured while the input is open (recording, paused,
// armed): "status level" answers "PEAK RMS CLIPPED BLOCKS", e.g. "-6.0 -9.1 0 2": PEAK and
// RMS in dBFS with one decimal ("." as separator) over the input since the previous
// "status level" (-120.0 when nothing came or it was silent); RMS is the plain root mean
// square of the samples, so a full-scale sine reads -3.0; CLIPPED the samples at either end
// of the range among them; BLOCKS the blocks of the recording (as the input delivers them,
// about 20 ms each from a sound server) that held a clipped sample, since the device was
// opened. "status clippedblocks" answers BLOCKS alone without starting a new level period.
//
// Armed recording. "set trigger DBFS preroll MS silence MS" (any of the three; defaults -30
// dBFS, 2000 ms, 0 = no stop) sets what the next "record armed" uses. "record armed" opens
// the input without recording ("status mode" says "armed"): each block is compared with
// the threshold while the last PREROLL of input is kept in a memory ring allocated once
// (at most 30 s), and the recording's spool is made, empty, its buffer larger than the
// PREROLL. The first frame that reaches the threshold (in any channel) starts the
// recording: the spool receives the PREROLL before that frame (less when the input has not
// been open that long), then the rest of the input, contiguously, with no file made and no
// wait for the disk on the audio thread. With a silence time,
// the recording ends by itself once that long has passed below the threshold, the quiet
// part kept: "status mode" turns "stopped", the input stays open and watched (and the ring
// filled), and a further "record armed" arms again for a new recording, once the one held
// has been saved (otherwise it is refused with MCIERR_UNSUPPORTED_FUNCTION); that new
// recording starts from empty. "pause" while armed stops watching for the threshold and
// "record" resumes the wait; "stop" while armed ends it with nothing recorded. "record to
// N" after "record armed" limits the recording as for a plain one. While the sound server
// is gone an armed device stays armed (the outage is silence).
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

    // The recording held now (see Mci::heldRecording).
    std::shared_ptr<MciRecording> heldRecording();

private:
    enum class State { Stopped, Recording, Paused, Playing, Armed };
    // What the audio thread does with each block besides measuring it: nothing more
    // (paused, stopped with the input open), appends it to the spool, or waits for the
    // threshold.
    enum class Flow { Watch, Record, Armed };

    void onCaptured(const std::uint8_t* data, std::size_t lengthBytes) override;
    void onDropout(std::uint64_t lengthBytes, bool continuesLast) override;

    // Audio thread: appends to `spool` up to the "record to" end; true when that end was
    // reached.
    bool appendUntilEnd(Spool& spool, const std::uint8_t* data, std::size_t lengthBytes);
    // Audio thread, recording: the block (or its part up to the end of a quiet run that
    // ends an armed recording).
    void appendRecorded(const std::uint8_t* data, std::size_t lengthBytes, bool clipped);
    // Audio thread, armed: starts the recording at the block's frame `first`, which reached
    // the threshold.
    void startArmedRecording(const std::uint8_t* data, std::size_t lengthBytes, std::size_t first,
                             bool clipped);
    void keepPreroll(const std::uint8_t* data, std::size_t lengthBytes);

    void refresh();
    // Whether the spool failed, the first failure seen making it stick: a spool that could
    // not write takes nothing more, so the recording ends where it stopped growing.
    bool spoolFailed(Spool& spool);
    std::uint32_t record(const MciCommand& command);
    std::uint32_t arm(const MciCommand& command);
    // Starts the input when it is not open; false when the backend refuses.
    bool openInput();
    std::string levelReply();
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
    // Closes the input; a spool the audio thread made for an armed recording is taken over.
    void stopCapture();
    void adoptArmedSpool();
    // User-interface thread, the audio thread not armed: removes a prepared spool not used.
    void dropPreparedSpool();

    std::uint64_t lengthBytes() const;
    std::uint64_t toUnits(std::uint64_t bytes) const;
    std::uint64_t toBytes(std::uint64_t units) const;

    AudioBackend& audio_;
    const std::string spoolFolder_;
    const std::uint64_t plainWaveLimitBytes_;
    // The recording's length at its last successful save, and whether that save wrote
    // RF64; shared with the recordings heldRecording() hands out, which may be saved later
    // on another thread.
    struct SaveMark {
        std::atomic<std::uint64_t> bytes{0};
        std::atomic<bool> rf64{false};
    };
    const std::shared_ptr<SaveMark> saved_ = std::make_shared<SaveMark>();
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

    // The audio thread's side. `flow_` is set by the user-interface thread, except that an
    // armed device turns it to Record (the threshold was reached) and an armed recording
    // back to Watch (it ended on a quiet run). `writing_` is the spool appended to in Record;
    // the user-interface thread sets it only while the flow is not Record.
    std::atomic<Flow> flow_{Flow::Watch};
    std::atomic<Spool*> writing_{nullptr};
    // The spool "record armed" makes for the recording to come, its buffer large enough for
    // the whole pre-roll; the audio thread takes it when the threshold is reached.
    std::atomic<Spool*> preparedSpool_{nullptr};
    // That spool once the audio thread took it, until refresh() (or stopCapture) takes it
    // over into spool_.
    std::atomic<Spool*> armedSpool_{nullptr};
    std::atomic<bool> armedEnded_{false};        // an armed recording ended on a quiet run
    std::atomic<bool> armedSpoolFailed_{false};  // no spool was ready at the threshold
    LevelAccumulator level_;
    std::atomic<std::uint64_t> clippedBlocks_{0};

    // The trigger as set, and as armed (fixed from "record armed" until the next one).
    double triggerDbfs_ = -30;
    std::uint32_t prerollMs_ = 2000;
    std::uint32_t silenceMs_ = 0;
    std::int32_t armedThreshold_ = 0;       // in the format's integer magnitude
    std::uint64_t armedSilenceFrames_ = 0;  // 0: no end on silence
    std::size_t armedPrerollBytes_ = 0;
    // Audio thread only, while the input is open: the pre-roll ring (allocated by "record
    // armed" while the input is closed), where the next byte goes and how full it is; and
    // the armed recording's state.
    std::vector<std::uint8_t> preroll_;
    std::size_t prerollHead_ = 0;
    std::size_t prerollFill_ = 0;
    bool inArmedRecording_ = false;
    std::uint64_t quietFrames_ = 0;

    std::unique_ptr<CaptureStream> capture_;
    std::unique_ptr<PlaybackStream> playback_;
};

}  // namespace tarvo::platform::mci
