#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tarvo::platform::mci {

// A MIDI file opened on a synthesiser that plays into the default output.
class Sequence {
public:
    virtual ~Sequence() = default;
    // Starts or continues playing; from the beginning again once it has ended.
    // Returns 0 or an MciError code.
    virtual std::uint32_t play() = 0;
    // Stops playing and silences every sounding note; play() continues from here.
    virtual void stop() = 0;
    // True while the file is being played.
    virtual bool isPlaying() const = 0;
};

// Opens MIDI files on the synthesiser.
class SequencerBackend {
public:
    virtual ~SequencerBackend() = default;
    struct Opened {
        std::uint32_t error = 0;  // 0 or an MciError code; `sequence` is null when non-zero
        std::unique_ptr<Sequence> sequence;
    };
    // MCIERR_FILE_NOT_FOUND when the file is missing or unreadable,
    // MCIERR_UNSUPPORTED_FUNCTION when it is no standard MIDI file,
    // MCIERR_CANNOT_LOAD_DRIVER when no sound font or no output can be had.
    virtual Opened open(const std::string& fileName) = 0;
};

}  // namespace tarvo::platform::mci
