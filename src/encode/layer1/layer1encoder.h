#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tarvo {

// An MPEG audio Layer I stream format: sampleRate in Hz (MPEG-1: 32000, 44100, 48000;
// MPEG-2 low sampling frequencies: 16000, 22050, 24000), channels 1 (single channel) or
// 2 (stereo), bitrateKbps a bitrate of that rate's table (MPEG-1: 32, 64, 96, ..., 448 in
// steps of 32; MPEG-2: 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256).
struct Layer1Format {
    int sampleRate;
    int channels;
    int bitrateKbps;
};

bool operator==(const Layer1Format& a, const Layer1Format& b);

// Samples per channel in one Layer I frame.
inline constexpr int kLayer1FrameSamples = 384;

// True when the format is one chooseLayer1Format can return: a rate and bitrate of the
// tables above, 1 or 2 channels, and a frame that carries the format (see below).
bool isValidLayer1Format(const Layer1Format& format);

// The valid Layer I format nearest to the request. The rule, in order:
//  1. Bitrates are tried in this order: the requested one if either table has it, then
//     every table bitrate by its distance from the request, the higher one first on a
//     tie (so 40 kbit/s, which no table has, becomes 48).
//  2. For each bitrate, channel counts are tried in the order: the source's (more than two
//     count as two, fewer than one as one), then mono; so downmixing happens only when no
//     rate can carry the bitrate in stereo.
//  3. For each channel count, rates are tried in the order: those of the source's family
//     (the source rate times a power of two, such as 11025 -> 22050 -> 44100, or
//     8000 -> 16000 -> 32000) before the others; then nearer on a logarithmic scale
//     first; the higher one first on a tie. So the source rate itself comes first.
//  4. The first rate whose table has the bitrate and whose frames, after the header and the
//     allocation fields, leave at least 20 kbit/s per channel for scale factors and samples
//     carries it. Below that speech loses most of its detail: a channel gets two or three
//     subbands (44.1 kHz stereo at 64 kbit/s, 22.05 kHz stereo at 48, 44.1 kHz mono at 32).
// Every request gives a format: at worst 16 kHz mono, which carries every bitrate of its
// table. Sources of any rate (8000-48000 Hz and beyond; 0 or less counts as 44100) and any
// channel count are accepted; the caller resamples and downmixes the audio to the returned
// rate and channels.
Layer1Format chooseLayer1Format(int sourceRate, int sourceChannels, int requestedKbps);

// Encodes 16-bit PCM into a Layer I elementary stream (".mp1"): no CRC, stereo or single
// channel mode, padding slots at 44.1 and 22.05 kHz so that the average bitrate is exact.
// Bits are allocated by a masking model on a 512-point spectrum of each frame.
//
// Timing: decoded sample n is input sample n. The encoder looks 481 samples (the analysis
// and synthesis filterbanks' delay) ahead of the frame it codes, so the stream has exactly
// ceil(inputSamples / 384) frames, decodes to the input's length rounded up to a whole frame
// and ends complete. As a decoder's synthesis filterbank starts empty, the first 481 decoded
// samples fade in (the first 256 of them, 6 ms at 44.1 kHz, come out nearly silent).
class Layer1Encoder {
public:
    // format must satisfy isValidLayer1Format (a format chooseLayer1Format returned);
    // throws std::invalid_argument otherwise.
    explicit Layer1Encoder(const Layer1Format& format);
    ~Layer1Encoder();
    Layer1Encoder(const Layer1Encoder&) = delete;
    Layer1Encoder& operator=(const Layer1Encoder&) = delete;

    const Layer1Format& format() const;

    // Interleaved 16-bit PCM at the format's rate and channels; whole frames are appended to
    // out. Blocks of any length are accepted, even one that splits a sample of a stereo pair.
    // Throws std::logic_error after finish(): the stream is closed.
    void encode(std::span<const std::int16_t> interleaved, std::vector<std::uint8_t>& out);

    // Pads the last partial frame with silence and appends it (a half stereo pair is completed
    // with silence too). A stream without input gives no frame. Later calls append nothing.
    void finish(std::vector<std::uint8_t>& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tarvo
