#pragma once

#include <cstdint>
#include <string_view>

namespace tarvo::platform {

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

    // Sends one command string. When `reply` is not null and `replyLength` > 0 the
    // device's reply is written there as NUL-terminated text, cut to replyLength - 1
    // characters; commands without a reply leave an empty string.
    // Returns 0 on success, otherwise one of the non-zero codes below.
    virtual std::uint32_t mciSendString(std::string_view command, char* reply,
                                        std::uint32_t replyLength) = 0;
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
