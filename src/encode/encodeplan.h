#pragma once

#include <string>
#include <vector>

#include "encode/commandline.h"
#include "encode/encodeinputs.h"
#include "platform/audiolibrary.h"

namespace tarvo {

enum class EncoderKind {
    None,     // a type name without an encoder ("MAC"): the source is decoded, nothing written
    Process,  // a command-line encoder fed through the audio library
    Layer1,   // our own MPEG Layer I encoder
    Writer,   // one of the audio library's file writers (WMA, FLAC, Opus)
};

// What an encoding will do, decided from the type name, the dialog's inputs and the source's
// format before anything is written.
struct EncodePlan {
    EncoderKind kind = EncoderKind::None;
    platform::PcmFormat format;   // the decoded audio is converted to this
    int bitrateKbps = 0;          // the bitrate used; 0 for the quality targets and FLAC
    platform::FileCodec codec = platform::FileCodec::Wma;  // Writer: what it writes
    int compressionLevel = -1;    // FLAC: 0-8; -1 otherwise
    std::string program;          // Process: the program's name ("lame")
    CommandValues values;         // Process: what its command line is made of
    bool rawInput = false;        // Process: samples without a WAVE header
    std::string unusableSetting;  // not empty: this input ("bitrate") cannot be used ...
    std::string unusableValue;    // ... with this text
};

// "MP3C": the input is resampled to the frequency list's rate, which "-s" states and
// "--resample" makes lame write. "MP3V", "MP3A": the source's rate (the nearest MPEG rate
// when it is none), forced likewise; at most two channels. "OGGV": the source's rate, at most
// two channels. A bitrate that the format's own list does not offer is unusable. "OGGC":
// chooseVorbisFormat. "MP2": chooseLayer2Format. "MP1": chooseLayer1Format. "WMA": cmbRate's rate,
// mono when lblSample says so, lblBitrate bit/s. "FLAC": the source's rate and channels (at
// most eight), compression level flacLevel (0-8). "OPUS": 48000 Hz, the source's channels (at
// most eight), opusKbps (6-256) as the average of a variable bitrate. Whether a value is
// unusable never depends on the source's format.
EncodePlan PlanEncoding(const std::string& type, const EncodeInputs& inputs,
                        platform::PcmFormat source);

// A one-line description of what is written, e.g. «22050 Hz, stereo, 80 kbit/s»,
// «44100 Hz, mono, quality 5» or «44100 Hz, stereo, compression level 5».
std::string DescribePlan(const std::string& type, const EncodePlan& plan);

}  // namespace tarvo
