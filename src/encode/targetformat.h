#pragma once

#include <functional>
#include <vector>

namespace tarvo {

// The rate, channel count and bitrate an encoder is given.
struct TargetFormat {
    int sampleRateHz = 0;
    int channels = 0;
    int bitrateKbps = 0;
    friend bool operator==(const TargetFormat&, const TargetFormat&) = default;
};

// The nearest format an encoder can carry, chosen by one rule for every target:
//  1. Bitrates are tried in this order: the requested one, then the others of the encoder's
//     list by their distance from it, the higher one first on a tie.
//  2. For each bitrate, the source's channel count (more than two count as two) is tried
//     before mono, so audio is downmixed only when no rate carries the bitrate otherwise.
//  3. For each channel count, the encoder's rates are tried in this order: those of the
//     source's family (the source rate times a power of two, 11025 -> 22050 -> 44100) first,
//     then the nearer on a logarithmic scale, the higher one first on a tie; so the source's
//     own rate comes first when the encoder has it.
// The caller resamples and downmixes the audio to the returned rate and channels.

// Whether an encoder takes a rate (Hz) with a channel count at a bitrate (kbit/s).
using FormatCarries = std::function<bool(int rateHz, int channels, int kbps)>;

// The rule above over an encoder's rates (Hz) and bitrates (kbit/s): the first format in
// that order which carries; all zeros when none does.
TargetFormat chooseTargetFormat(int sourceRateHz, int sourceChannels, int requestedKbps,
                                const std::vector<int>& rates, const std::vector<int>& bitrates,
                                const FormatCarries& carries);

// MPEG-1 Layer II (32, 44.1, 48 kHz: 32-384 kbit/s; mono up to 192, two channels not at 32,
// 48, 56 or 80) and MPEG-2 Layer II (16, 22.05, 24 kHz: 8-160 kbit/s, any mode), as twolame
// accepts them. A rate and channel count carry a bitrate only from half a bit per sample
// upwards (8 kbit/s: 16 kHz mono; 16 kbit/s: up to 16 kHz stereo or 32 kHz mono), since at
// fewer bits a lower rate keeps more of the signal; lame lowers its rate likewise.
TargetFormat chooseLayer2Format(int sourceRateHz, int sourceChannels, int requestedKbps);

// Ogg Vorbis managed bitrate (oggenc --managed -b) in the dialog's list, 64-320 kbit/s in steps
// of 32: libvorbis sets a highest bitrate per rate and channel count (mono 16 kHz 96, 22.05
// and 24 kHz 64, 32 kHz 160, 44.1 and 48 kHz 224; stereo 8 kHz 64, 11.025 and 12 kHz 96,
// 16 kHz 192, 22.05 and 24 kHz 160, 32 to 48 kHz 320 and more; mono below 16 kHz none).
TargetFormat chooseVorbisFormat(int sourceRateHz, int sourceChannels, int requestedKbps);

}  // namespace tarvo
