#pragma once

#include <QDateTime>
#include <cstdint>
#include <string>

#include "settings/saveformat.h"
#include "settings/soundtrigger.h"

namespace tarvo {

// The program-wide values, one instance owned by the main window and handed by reference
// to every part that reads or writes them. Persistence: the five recording settings, the
// automatic save's format and the sound trigger live in the settings store, LanguageFile and
// FontName in the INI file; the rest only in memory.
struct SharedValues {
    std::int32_t SampleRate = 22050;            // samples per second of the next recording
    std::int16_t ChannelCount = 1;              // 1 mono, 2 stereo
    std::int16_t BitsPerSample = 8;             // 8 or 16
    bool AutoSave = true;                       // a programmed recording saves itself when it stops
    std::string WaveFileName = "C:\\Temp.wav";  // name of the last automatic save
    std::string LanguageFile;                   // language file name, without folder
    std::string FontName;                       // the main window's font name (interface font)
    bool RecordImmediately = true;              // true: on demand; false: programmed recording
    QDateTime StartTime;                        // programmed start (local time)
    QDateTime StopTime;                         // programmed stop (local time)
    std::string MidiFile;                       // MIDI file played while recording; empty: none
    std::string AutoSaveFileName;               // file name typed in the options dialog
    // The format an automatic save writes.
    SaveFormat AutoSaveFormat = SaveFormat::Wave;
    SoundTrigger Trigger;                       // sound-activated recording (its own keys)
};

// Made-up programmed times lie this far apart: the start this far from now, the stop this
// far after the start.
inline constexpr qint64 kProgrammedOffsetSecs = 15 * 60;

// Programmed times made up from `now`: start 15 minutes ahead, stop 15 minutes later.
inline void setProgrammedTimesFrom(const QDateTime& now, SharedValues& values) {
    values.StartTime = now.addSecs(kProgrammedOffsetSecs);
    values.StopTime = values.StartTime.addSecs(kProgrammedOffsetSecs);
}

// Session state of the main window, shared with the capture engine.
struct SessionState {
    bool Unsaved = false;            // a recording was started and not saved since
    bool Playing = false;            // Play was pressed since the last stop
    bool ProgrammedRunning = false;  // a programmed recording is in progress
    bool ProgrammedDone = false;     // the programmed session has ended
    std::string SaveName;            // name of the last manual save
    std::string OpenedFile;          // WAVE file chosen with Open; played by Play
    std::string StatisticsText;      // built by BuildStatistics every timer tick
    // A save to a name with blanks: the file is written under ShortSaveName and moved to
    // LongSaveName by Reset while SavedUnderShortName is true.
    std::string LongSaveName;
    std::string ShortSaveName;
    bool SavedUnderShortName = false;
};

}  // namespace tarvo
