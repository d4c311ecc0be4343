#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture/inputwatch.h"
#include "capture/levelwatch.h"
#include "capture/savejob.h"
#include "platform/audiolibrary.h"
#include "platform/dialogs.h"
#include "platform/filesystem.h"
#include "platform/mci.h"
#include "settings/sharedvalues.h"

namespace tarvo {

// What an operation of the capture engine came to: Done when every command it sent
// succeeded, Failed when at least one failed (the user has been shown why).
enum class CaptureOutcome { Done, Failed };

// The state of the waveaudio device, as "status capture mode" says it (Unknown: the query
// failed or said something else).
enum class CaptureMode { Stopped, Recording, Paused, Playing, Armed, Unknown };

// The capture engine: drives the MCI waveaudio device `capture` (and the sequencer `midi`)
// with command strings. Every failure is shown in a message box titled "Tarvo" with the
// operation's own text; the operation then goes on with its next step, and returns Failed
// so that callers can tell the outcome without reading texts. failures() counts every
// failed command since construction. User-interface thread only.
//
// Reply buffers: 255 characters for the status queries whose reply is read; 260 for the
// other commands, except "pause capture", "stop capture", "close capture" and the time-format
// commands of PlayFromPosition and BuildStatistics, which go without a buffer (length 0).
// A status reply is read as a decimal integer (blanks around it allowed); a failed query or
// a reply that is not such a number counts as 0.
//
// Names with blanks: Linux has no short names and the MCI service accepts blanks in
// "save capture NAME", so the "short alias" of a path is the path itself. ShortPathOf of a
// new name creates the empty file, asks for the alias, deletes the file and returns the
// path unchanged. A successful SaveCapture to a name with a blank still records
// LongSaveName, ShortSaveName (both equal) and SavedUnderShortName, and the main window's
// Reset later moves the file onto itself, so the file ends up under the requested name.
class CaptureEngine {
public:
    CaptureEngine(platform::Mci& mci, platform::Dialogs& dialogs, platform::FileSystem& files,
                  SharedValues& values, SessionState& session);

    // "close all"; "open new type waveaudio alias capture". Discards the previous recording.
    CaptureOutcome OpenCapture();
    // "seek capture to start"; "set capture alignment A bitspersample B samplespersec R
    // channels C bytespersec A*R" from SampleRate, ChannelCount, BitsPerSample.
    CaptureOutcome SetCaptureFormat();
    // With a MIDI file: its message (on-demand only), "open <MidiFile> type sequencer alias
    // midi", "play midi"; then "record capture" (also resumes a paused recording).
    CaptureOutcome StartRecording();
    // Sound-activated recording: with `firstWait` the MIDI steps as StartRecording, then
    // "set capture trigger T preroll P silence S" (threshold in dBFS, pre-roll and silence
    // time in milliseconds, 0 = no end on silence) and "record capture armed": the device
    // waits for the input to reach the threshold. Without `firstWait`, arms again for a
    // next take once the one held was saved (the MIDI file plays on). Failures show
    // "Recording not possible, please restart your computer...".
    CaptureOutcome ArmRecording(const SoundTrigger& trigger, bool firstWait = true);
    // "status capture mode"; no message when it fails.
    CaptureMode Mode();
    // "pause capture"; result not tested.
    void PauseCapture();
    // "stop capture" (recording or playback); "stop midi" when a MIDI file is set. Then
    // "set capture time format ms" and "status capture diskwait": when the spool's disk has
    // kept the device waiting for at least kDiskStallMs with part of the recording not
    // written, tells the user (with the folder from "status capture spoolfolder") that this
    // part is in memory only, to save the recording on another disk before ending Tarvo, and
    // that the rest goes to the disk once it answers. These queries count no failure and show
    // nothing when they fail.
    CaptureOutcome StopRecording();
    // How long the spool's disk may keep the device waiting before Stop calls it stalled.
    static constexpr std::int64_t kDiskStallMs = 2000;
    // "save capture <name>" (or its short alias when the name has a blank and an alias can be
    // formed; after a successful
    // save the alias and the name are recorded in the session's short-name fields). An
    // existing file of that name is replaced by the MCI service's atomic save and is not
    // deleted beforehand, so a failed save leaves it intact. A failure shows "Saving file
    // failed, file name was: <name>" with the requested name. Done when the file was
    // written. When the recording was too long for a WAVE file and the device wrote RF64
    // (its reply to the save), Rf64Notice(name) is shown once after the save.
    // Where the MCI service hands out the recording (Mci::heldRecording), the file is
    // written on a worker thread while the save waiter (setSaveWaiter; else one that shows
    // nothing) keeps the user interface going; its Cancel leaves the target as it was and
    // shows «Saving file was cancelled, file name was: NAME», CR LF, «Nothing was written;
    // the recording is kept.», and the save counts as failed.
    CaptureOutcome SaveCapture(const std::string& name);
    // The waiter WAVE saves show their progress with; null: QuietSaveWaiter. Not owned.
    void setSaveWaiter(SaveWaiter* waiter) { saveWaiter_ = waiter; }
    // "save capture <path>" without a message and without the short-name fields: the WAVE
    // copy a save in a compressed format encodes. Returns 0 or the MciError code.
    std::uint32_t SaveWaveCopy(const std::string& path);
    // The recording the device holds now, as samples a compressed save encodes straight from
    // its spool (Mci::heldRecording), and what marks it saved once that save succeeded. No
    // samples where the service hands out no recording (the caller then uses SaveWaveCopy).
    struct HeldSamples {
        std::shared_ptr<const platform::PcmSamples> samples;
        std::function<void()> markSaved;
    };
    HeldSamples RecordingSamples();
    // «The recording is longer than a WAVE file can hold (4 GB), so NAME was saved as RF64,
    // the 64-bit form of WAVE that FFmpeg, sox and most sound editors read.»
    static std::string Rf64Notice(const std::string& name);
    // "close capture".
    CaptureOutcome CloseCapture();
    // Position of the device in milliseconds ("set capture time format ms";
    // "status capture position"); 0 when the query fails.
    std::int32_t GetPosition();
    // Plays the recording from `positionMs`, asynchronously.
    CaptureOutcome PlayFromPosition(std::int32_t positionMs);
    // Seven status commands into SessionState::StatisticsText, e.g.
    // "Length recording  12.5 s (275.625 KB)\r\nMono -  8 Bits -  22050 Hz \r\n\r\n".
    // Seconds, bits and rate are written in the shortest decimal form with "." and a leading
    // blank where a minus sign would stand; kilobytes (bytes / 1000) in the shortest decimal
    // form with the decimal separator of QLocale() and no leading blank. A channel count
    // other than 1 or 2 adds no channel part. Leaves the device's time format at bytes.
    CaptureOutcome BuildStatistics();

    // The Messages panel's lines about the input, after the statistics text: those of
    // InputWatch::text (sound server gone, source changed), then the dropouts line, empty
    // when there were none, else e.g. "Input dropouts: 2 (0.35 s filled with silence)\r\n".
    // "status capture dropouts"; when any, "set capture time format ms", "status capture
    // dropoutlength", "set capture time format bytes". Failed queries give no line and no
    // message (the statistics report the device's failures already).
    std::string DropoutText();
    // The source the recording the device holds was last seen recording from (by
    // DropoutText); empty when none was seen since OpenCapture. Kept after the recording
    // stops, when the device no longer says.
    const std::string& RecordedSource() const { return recordedSource_; }

    // Asks "status capture fault"; when a recording stopped by itself (full or failing
    // disk, lost input) since the last call, tells the user what happened and where (the
    // folder from "status capture spoolfolder") and that what was recorded is kept and can
    // be saved, and returns true. Each fault is told once.
    bool CheckCaptureFault();

    // "set capture spool keep": when the device is closed, the recording it holds stays in
    // the spool folder, where the next start offers it for recovery. No message.
    CaptureOutcome KeepRecordingForRecovery();

    // "set capture time format samples"; "record capture to <frames>": the running
    // recording stops by itself once it holds exactly that many sample frames. Shows
    // "Recording not possible, please restart your computer..." on failure.
    CaptureOutcome RecordUntil(std::uint32_t frames);
    // "set capture time format samples"; "status capture length": the recording's length
    // in sample frames; nothing when a query fails (no message).
    std::optional<std::uint64_t> RecordedFrames();

    // Failed commands since construction.
    int failures() const { return failures_; }

    // Whether the input waits for the sound server and from which source it records.
    InputStatus InputState() { return input_.poll(); }

    // The input's level for a level meter: whether the device's input is open (recording,
    // paused or armed) and its level since the last reading. See LevelWatch.
    bool InputOpen() { return level_.inputOpen(); }
    std::optional<InputLevel> ReadInputLevel() { return level_.read(); }
    // The Messages panel's clipping line (empty when nothing recorded clipped).
    std::string ClippedBlocksText() { return level_.clippedBlocksText(); }

    // True when a file or folder of that path exists.
    bool FileExists(const std::string& path);
    // The blank-free alias of a path (the path itself where the platform has no short names).
    // A path that does not exist yet is created empty for the question and deleted again; an
    // existing file is never touched. Empty when no alias can be formed (missing folder).
    std::string ShortPathOf(const std::string& path);
    // True when the text contains a blank (character 32).
    static bool HasBlank(const std::string& text);

private:
    void tellDiskStall();

    platform::Mci& mci_;
    platform::Dialogs& dialogs_;
    platform::FileSystem& files_;
    SharedValues& values_;
    SessionState& session_;
    bool faultTold_ = false;
    int failures_ = 0;
    SaveWaiter* saveWaiter_ = nullptr;
    InputWatch input_{mci_};
    LevelWatch level_{mci_};
    std::string recordedSource_;
};

}  // namespace tarvo
