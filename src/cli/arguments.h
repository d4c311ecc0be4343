#pragma once

#include <QDateTime>
#include <optional>
#include <string>
#include <vector>

#include "platform/filesystem.h"
#include "settings/datetext.h"
#include "settings/soundtrigger.h"

namespace tarvo::cli {

// `record`: what to record and where to put it. Unset format values keep the recording
// format last stored by the window.
struct RecordRequest {
    std::optional<int> rateHz;
    std::optional<int> channels;
    std::optional<int> bits;
    std::optional<std::int64_t> lengthMs;  // --seconds, in milliseconds
    std::optional<QDateTime> start;        // --start and --stop come together
    std::optional<QDateTime> stop;
    bool autoSave = false;  // save under the generated "From_" name
    std::string output;     // otherwise: the WAVE file to write
    std::string source;     // --source: a source's name or a kind word; empty: the default
    // --start-on-sound DB, --pre-roll, --stop-after-silence, --split: Enabled when the
    // recording waits for sound; the others are the trigger's defaults unless given.
    SoundTrigger trigger;
};

// `encode`: the encoder dialog's format index and the list positions chosen on the command
// line; an unset position keeps the list's default for that format.
struct EncodeRequest {
    int formatIndex = 0;
    std::optional<int> bitratePosition;  // in the format's bitrate, quality or level list
    std::optional<int> opusKbps;         // an Opus bitrate between the list's items
    std::optional<int> modePosition;     // cmbMode, or cmbSample for WMA
    std::optional<int> freqPosition;     // cmbFreq, or cmbRate for WMA
    std::string input;
    std::string output;
};

// `recover`: recordings that runs ended without saving (crash, kill, power cut). Without a
// number they are listed; with one, recording `number` (1 = the oldest) is saved to
// `output` or, with `discard`, deleted.
struct RecoverRequest {
    int number = 0;  // 0: list
    std::string output;
    bool discard = false;
};

// `update`: with `check`, the server's version text; otherwise the verified download of the
// window program. Unset values come from the settings store.
struct UpdateRequest {
    bool check = false;
    std::optional<std::string> server;
    std::optional<std::string> publicKey;
};

enum class Command { None, Record, Encode, Sources, Recover, Update, Level };

struct Arguments {
    enum Outcome { Run, Help, Version, Error } outcome = Error;
    Command command = Command::None;
    std::string text;  // Help: the help text; Error: the one-line error (without newline)
    RecordRequest record;
    EncodeRequest encode;
    RecoverRequest recover;
    UpdateRequest update;
    int levelPercent = 0;  // `level`: 0 to 100
};

// The rates the window records at (samples per second).
const std::vector<int>& RecordingRates();

// Reads the command line (without the program's name). Every number, rate, date and list
// choice is checked here, before anything is opened; files only for existence of the input
// and of the output's folder. `now` is the time programmed times are compared with.
Arguments ParseArguments(const std::vector<std::string>& args, const DateText& dates,
                         const QDateTime& now, platform::FileSystem& files);

}  // namespace tarvo::cli
