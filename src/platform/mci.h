#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarvo::platform {

class MciRecording;

// Media Control Interface: devices driven by command strings such as
// "open new type waveaudio alias capture", "record capture", "status capture length".
//
// Devices are addressed by alias. Numbers in commands and replies are plain decimal.
// The program uses the aliases `capture` (waveaudio device: record, pause, stop, play,
// save as RIFF WAVE, status queries in ms or bytes) and `midi` (sequencer playing a
// MIDI file into the default output).
class Mci {
public:
    virtual ~Mci() = default;

    // The recording the waveaudio device `alias` holds now, to be saved on another thread
    // while the device goes on; null when `alias` is no open waveaudio device (and in
    // services that save only through "save").
    virtual std::shared_ptr<MciRecording> heldRecording(std::string_view /*alias*/) {
        return nullptr;
    }

    // Sends one command string. When `reply` is not null and `replyLength` > 0 the
    // device's reply is written there as NUL-terminated text, cut to replyLength - 1
    // characters; commands without a reply leave an empty string.
    // Returns 0 on success, otherwise one of the non-zero codes below.
    virtual std::uint32_t mciSendString(std::string_view command, char* reply,
                                        std::uint32_t replyLength) = 0;
};

// A waveaudio device's recording as it was when Mci::heldRecording was asked: its samples
// stay readable, and can be saved from any thread, while the device records on, plays or
// answers commands, and after it was closed.
class MciRecording {
public:
    // Called as a save goes on with the bytes copied and the bytes in all; false stops it.
    using Progress = std::function<bool(std::uint64_t doneBytes, std::uint64_t totalBytes)>;

    virtual ~MciRecording() = default;

    // Any thread, one save at a time: writes the recording as "save ALIAS PATH" does (a new
    // file renamed over `path`, so that `path` is either as it was or complete; RF64 when
    // too long for WAVE, `rf64` then true). 0 or an MciError code; stopped by `progress`,
    // MCIERR_FILE_NOT_SAVED and `path` as it was.
    virtual std::uint32_t saveWave(const std::string& path, const Progress& progress,
                                   bool& rf64) = 0;
    // After a successful save: the device counts the recording as saved, as after "save"
    // ("status filetype", and "record armed" taking a new recording).
    virtual void markSaved(bool rf64) = 0;

    // The samples' format and length; bytes are little-endian interleaved PCM.
    virtual std::uint32_t samplesPerSec() const = 0;
    virtual std::uint16_t channels() const = 0;
    virtual std::uint16_t bitsPerSample() const = 0;
    virtual std::uint64_t lengthBytes() const = 0;
    // Any thread: reads up to `lengthBytes` bytes at `offsetBytes`; the count read, fewer
    // only at the end.
    virtual std::size_t readAt(std::uint64_t offsetBytes, std::uint8_t* data,
                               std::size_t lengthBytes) const = 0;
};

// Result codes of mciSendString. Callers test only for zero; the values tell a human
// (and the tests) which kind of failure happened.
enum MciError : std::uint32_t {
    MCIERR_NONE = 0,
    MCIERR_UNRECOGNIZED_COMMAND = 257,  // first word is no known command
    MCIERR_INVALID_DEVICE_NAME = 263,   // alias not open
    MCIERR_DEVICE_OPEN = 265,           // alias already in use
    MCIERR_CANNOT_LOAD_DRIVER = 266,    // sound server or synthesiser unavailable
    MCIERR_MISSING_PARAMETER = 273,
    MCIERR_UNSUPPORTED_FUNCTION = 274,
    MCIERR_FILE_NOT_FOUND = 275,
    MCIERR_OUTOFRANGE = 282,            // number out of range or not a number
    MCIERR_BAD_INTEGER = 287,
    MCIERR_FILE_NOT_SAVED = 286,
    MCIERR_UNRECOGNIZED_KEYWORD = 259,
    MCIERR_HARDWARE = 262,              // device failed while running
    MCIERR_DISK_FULL = 289,             // spool or target cannot grow
    MCIERR_FILE_WRITE = 302,
    MCIERR_INTERNAL = 256,
};

}  // namespace tarvo::platform
