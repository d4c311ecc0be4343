#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::platform::mci {

enum class MciVerb { Open, Close, Record, Pause, Resume, Stop, Play, Seek, Save, Set, Status };
enum class TimeFormat { Milliseconds, Bytes, Samples };
enum class StatusItem {
    Position,
    Length,
    Channels,
    BitsPerSample,
    SamplesPerSec,
    BytesPerSec,
    Alignment,
    Mode,
    Ready,
    TimeFormat,
    Dropouts,       // number of input dropouts filled with silence
    DropoutLength,  // their total length, in the time format
    Fault,          // what stopped a recording by itself: none, diskfull, diskerror, inputlost
    SpoolFolder,    // the folder that holds the recording while it exists
    Input,          // "waiting" while the sound server is gone during a recording, else "ok"
    Source,         // the source being recorded from; empty when none
    SourceChange,   // "COUNT KIND FROM": changes of that source so far and the last one's
                    // kind (gone, moved, back, chosen) and former source; "0" for none
    SpaceLeft,      // seconds of the format the spool folder's disk still holds while recording
    FileType,       // the form of the last file saved: "wave", or "rf64" when too long for WAVE
    Level,          // the input level since the last such query
    ClippedBlocks,  // recorded blocks that held clipped samples
    DiskWait,       // "MS LENGTH": how long the spool's disk has kept its writer waiting in
                    // one call (ms, 0 when not waiting) and the part of the recording held
                    // in memory only, not yet in the spool file (time format)
};
enum class SeekTo { Start, End, Position };

// One command string, taken apart. Keywords and aliases are case-insensitive and stored
// in lower case; file names keep their case and blanks.
struct MciCommand {
    MciVerb verb = MciVerb::Status;
    // The alias addressed ("all" for "close all"); for open, the alias to create (the
    // element itself when no "alias" is given).
    std::string device;

    // open <element> [type <deviceType>] [alias <device>] [shareable] [wait]
    std::string element;     // "new" or a file name, surrounding double quotes removed
    std::string deviceType;  // empty when not given

    // set: any of these, in any order, plus "time format ms|milliseconds|bytes|samples"
    // and "format tag pcm"
    std::optional<std::uint32_t> alignment, bitsPerSample, samplesPerSec, channels, bytesPerSec;
    std::optional<TimeFormat> timeFormat;

    // set ... spool keep|discard: whether closing the device leaves its recording's spool
    // behind for a later recovery (discard is the default)
    std::optional<bool> keepSpool;

    // set ... trigger DBFS: the level in dBFS (a decimal number from -120 to 0, such as
    // "-30" or "-30.5") that starts an armed recording; preroll MS and silence MS in
    // milliseconds, whatever the time format
    std::optional<double> triggerDbfs;
    std::optional<std::uint32_t> prerollMs, silenceMs;

    // play [from N] [to N]; record [to N] [armed]; seek to start|end|N (N in the device's
    // time format)
    std::optional<std::uint32_t> from, to;
    bool armed = false;
    SeekTo seekTo = SeekTo::Position;

    // status <item>
    StatusItem item = StatusItem::Mode;

    // save <fileName>: the rest of the line, surrounding double quotes removed
    std::string fileName;
};

struct ParsedCommand {
    std::uint32_t error = 0;  // 0 or an MciError code; `command` is valid only when 0
    MciCommand command;
};

// Parses one command string. Grammar errors give MCIERR_UNRECOGNIZED_COMMAND (unknown
// first word), MCIERR_MISSING_PARAMETER, MCIERR_UNRECOGNIZED_KEYWORD, MCIERR_BAD_INTEGER
// (not a plain decimal number) or MCIERR_OUTOFRANGE (number beyond 32 bits).
ParsedCommand parseMciCommand(std::string_view text);

}  // namespace tarvo::platform::mci
