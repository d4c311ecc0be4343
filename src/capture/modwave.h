#pragma once

#include <cstdint>
#include <string>

#include "platform/dialogs.h"
#include "platform/filesystem.h"
#include "platform/mci.h"
#include "settings/sharedvalues.h"

namespace tarvo {

// The capture engine: drives the MCI waveaudio device `capture` (and the sequencer `midi`)
// with command strings. Every failure is shown in a message box titled "Tarvo" with the
// operation's own text; the operation then goes on with its next step. Nothing is
// returned to the caller about failures. User-interface thread only.
class ModWave {
public:
    ModWave(platform::Mci& mci, platform::Dialogs& dialogs, platform::FileSystem& files,
            SharedValues& values, SessionState& session);

    // "close all"; "open new type waveaudio alias capture". Discards the previous recording.
    void OpenCapture();
    // "seek capture to start"; "set capture alignment A bitspersample B samplespersec R
    // channels C bytespersec A*R" from SampleRate, ChannelCount, BitsPerSample.
    void SetCaptureFormat();
    // With a MIDI file: its message (on-demand only), "open <MidiFile> type sequencer alias
    // midi", "play midi"; then "record capture" (also resumes a paused recording).
    void StartRecording();
    // "pause capture"; result not tested.
    void PauseCapture();
    // "stop capture" (recording or playback); "stop midi" when a MIDI file is set.
    void StopRecording();
    // "save capture <name>" (or its short alias when the name has a blank, recorded in the
    // session's short-name fields); an existing file of that name is replaced. Returns true
    // when the file was written; a failure has already been shown to the user.
    bool SaveCapture(const std::string& name);
    // "close capture".
    void CloseCapture();
    // Position of the device in milliseconds ("set capture time format ms";
    // "status capture position"); 0 when the query fails.
    std::int32_t GetPosition();
    // Plays the recording from `positionMs`, asynchronously.
    void PlayFromPosition(std::int32_t positionMs);
    // Seven status commands into SessionState::StatisticsText, e.g.
    // "Length recording  12.5 s (275.625 KB)\r\nMono -  8 Bits -  22050 Hz \r\n\r\n".
    void BuildStatistics();

    bool FileExists(const std::string& path);
    // The blank-free alias of a path (the path itself where the platform has no short names).
    std::string ShortPathOf(const std::string& path);
    static bool HasBlank(const std::string& text);

private:
    platform::Mci& mci_;
    platform::Dialogs& dialogs_;
    platform::FileSystem& files_;
    SharedValues& values_;
    SessionState& session_;
};

}  // namespace tarvo
