#pragma once

#include <cstdint>
#include <string>

#include "encode/encodeplan.h"
#include "platform/audiolibrary.h"

namespace tarvo {

// How an encoding went. The engine returns it and never turns it into a text; the views
// (the encoder dialog, tarvo-cli) do that with EncodeMessageText. Whatever the status, an
// output file that existed before is either replaced by a complete, checked file or left
// byte for byte as it was.
enum class EncodeStatus {
    Started,            // the block loop runs; finished() brings the final outcome
    Completed,          // the output exists and decodes as the target codec
    Cancelled,          // Exit during the encoding; nothing was written
    Busy,               // an encoding is already running
    NoSource,           // no source name
    OutputIsSource,     // the output would replace its own source
    SourceUnopenable,   // errorCode, detail: the library's reason
    NothingToEncode,    // the source decodes to no audio; nothing was written
    UnusableSetting,    // setting, value: a dialog value the target cannot use
    CannotConvert,      // errorCode: the audio cannot be converted to plan.format
    EncoderMissing,     // program: found neither in the program folder nor on PATH
    EncoderNotStarted,  // commandLine
    OutputNotCreated,   // errorCode: our own writer could not create the output
    WriterNotOpened,    // errorCode: the WMA writer could not be opened
    EncoderFailed,      // commandLine, exit: the encoder ended with an error
    OutputInvalid,      // commandLine: exit 0, but the output is missing, empty or not the codec
    WriteFailed,        // writing the output, or putting it in place, failed
    ReadFailed,         // detail: reading the source failed part way; when what was read
                        // decodes (written.codec not empty) the output holds it, otherwise
                        // nothing was written
    TooShort,           // sourceSeconds: the source is too short for the encoder to make a
                        // file of the type that can be read back; nothing was written
};

// What the written file holds, read back from it after the encoding.
struct WrittenFormat {
    std::string codec;  // FFmpeg's codec name: "mp3", "mp2", "mp1", "vorbis", "wmav2"; empty:
                        // nothing was written
    int sampleRateHz = 0;
    int channels = 0;
    int bitrateKbps = 0;  // the stated (or average) bitrate; 0 when the file states none
};

struct EncodeOutcome {
    EncodeStatus status = EncodeStatus::Completed;
    bool wma = false;  // the WMA path (the dialog closes at its end)
    std::string type;  // the type name asked for ("MP3C")
    std::string source;
    std::string output;
    std::int32_t errorCode = platform::kAudioOk;
    std::string detail;          // the library's own words, when it gave any
    std::string setting, value;  // UnusableSetting: which dialog value, and its text
    EncodePlan plan;             // CannotConvert: what the audio was to become
    std::string program;         // EncoderMissing: "lame"
    std::string programFolder;   // EncoderMissing
    std::string commandLine;     // the encoder's command line as text
    platform::EncoderExit exit;  // EncoderFailed
    WrittenFormat written;       // Completed
    // What the source turned out to hold, told beside a completed encoding (and ReadFailed):
    double statedSeconds = 0;         // > 0: the source ends early; its header states this length
    double presentSeconds = 0;        //   and this much audio was there and was encoded
    int sourceBits = 16;              // FLAC: SourceSamples::bits of the source
    bool sourceFloating = false;      // FLAC: the source's samples are floating point
    int keptBits = 16;                // FLAC: bits of each sample the file holds (16 or 24)
    std::int64_t roundedSamples = 0;  // FLAC: samples stored rounded to 24 bits
    double sourceSeconds = 0;         // TooShort: the source's length
    bool succeeded() const { return status == EncodeStatus::Completed; }
};

}  // namespace tarvo
