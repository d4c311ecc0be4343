#include "encode/layer1/layer1encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "encode/layer1/bitallocation.h"
#include "encode/layer1/bitwriter.h"
#include "encode/layer1/layer1header.h"
#include "encode/layer1/layer1tables.h"
#include "encode/layer1/maskingmodel.h"
#include "encode/layer1/polyphaseanalysis.h"
#include "encode/targetformat.h"

namespace tarvo {

using namespace layer1;

namespace {

constexpr int kHeaderBits = 32;
constexpr int kAllocationBits = 4;
constexpr std::int64_t kMinSampleBitratePerChannel = 20000;  // bit/s

// Each frame's buffer starts kLeadIn samples before the frame's first analysed sample; the
// analysis of the frame's last block ends kBufferSamples in.
constexpr int kLeadIn = kWindowTaps;
constexpr int kBufferSamples = kLeadIn + kLayer1FrameSamples;
// The analysed stream runs kFilterbankDelay samples ahead of the input, so that the decoder's
// output lines up with the input; the first kFilterbankDelay input samples are the history
// of the first block and the buffer starts with the zeros before them.
constexpr int kInitialZeros = kWindowTaps - kFilterbankDelay;
// Samples per channel the buffers hold: a frame's buffer and room for eight frames more, so
// that input is converted in pieces that stay in the processor's caches.
constexpr std::size_t kCapacity = kBufferSamples + 8 * kLayer1FrameSamples;
// The masking model's spectrum is centred on the middle of the frame's 12 blocks. Block b's
// window covers buffer samples 32 (b + 1) .. 32 (b + 1) + 511 and is centred on its tap 256.
constexpr int kFirstBlockCentre = kSubbands + kWindowTaps / 2 - 1;
constexpr int kFrameCentre = kFirstBlockCentre + kSubbands * (kSamplesPerSubband - 1) / 2;
constexpr int kSpectrumStart = kFrameCentre - MaskingModel::kSpectrumSize / 2;

bool carries(int sampleRate, int channels, int bitrateKbps) {
    const int frameBits = 32 * baseFrameSlots(sampleRate, bitrateKbps);
    const int sampleBits = frameBits - kHeaderBits - kAllocationBits * kSubbands * channels;
    // sampleBits per frame of 384 samples, against the minimum rate for all channels.
    return std::int64_t{sampleBits} * sampleRate >=
           kMinSampleBitratePerChannel * channels * kLayer1FrameSamples;
}

}  // namespace

bool operator==(const Layer1Format& a, const Layer1Format& b) {
    return a.sampleRate == b.sampleRate && a.channels == b.channels &&
           a.bitrateKbps == b.bitrateKbps;
}

bool isValidLayer1Format(const Layer1Format& format) {
    const bool mpeg2 = isMpeg2Rate(format.sampleRate);
    if (!mpeg2 && !isMpeg1Rate(format.sampleRate)) return false;
    if (format.channels != 1 && format.channels != 2) return false;
    if (bitrateIndex(mpeg2, format.bitrateKbps) < 0) return false;
    return carries(format.sampleRate, format.channels, format.bitrateKbps);
}

Layer1Format chooseLayer1Format(int sourceRate, int sourceChannels, int requestedKbps) {
    std::vector<int> bitrates;
    for (const bool mpeg2 : {false, true}) {
        for (const int kbps : bitrateTableKbps(mpeg2)) {
            if (std::find(bitrates.begin(), bitrates.end(), kbps) == bitrates.end()) {
                bitrates.push_back(kbps);
            }
        }
    }
    const TargetFormat chosen = chooseTargetFormat(
        sourceRate > 0 ? sourceRate : 44100, sourceChannels, requestedKbps,
        {16000, 22050, 24000, 32000, 44100, 48000}, bitrates, [](int rate, int channels, int kbps) {
            return isValidLayer1Format({rate, channels, kbps});
        });
    // 16 kHz mono carries every bitrate of its table, so a format is always chosen.
    if (chosen.sampleRateHz == 0) return {16000, 1, 32};
    return {chosen.sampleRateHz, chosen.channels, chosen.bitrateKbps};
}

struct Layer1Encoder::State {
    explicit State(const Layer1Format& f)
        : format(f),
          mpeg2(isMpeg2Rate(f.sampleRate)),
          bitrateIndex(layer1::bitrateIndex(mpeg2, f.bitrateKbps)),
          sampleRateIndex(layer1::sampleRateIndex(f.sampleRate)),
          pacer(f.sampleRate, f.bitrateKbps),
          masking(f.sampleRate) {
        for (int ch = 0; ch < format.channels; ++ch) buffers[ch].assign(kCapacity, 0.0f);
    }

    void feed(std::span<const std::int16_t> interleaved, std::vector<std::uint8_t>& out);
    void appendFrames(const std::int16_t* interleaved, std::size_t frames);
    void encodeReadyFrames(std::vector<std::uint8_t>& out);
    void compact();  // moves the current frame's buffer start to index 0
    void encodeFrame(std::vector<std::uint8_t>& out);
    std::size_t buffered() const { return filled - readOffset; }

    Layer1Format format;
    bool mpeg2;
    int bitrateIndex;
    int sampleRateIndex;
    FramePacer pacer;
    PolyphaseAnalysis analysis;
    MaskingModel masking;

    // Per channel, kCapacity samples: the analysed stream from the current frame's buffer
    // start at readOffset up to filled; what follows is stale.
    std::array<std::vector<float>, 2> buffers;
    std::size_t readOffset = 0;
    std::size_t filled = kInitialZeros;
    std::int64_t inputSamples = 0;  // per channel
    std::int64_t framesWritten = 0;
    // The left value of a stereo pair whose right value has not arrived yet.
    std::int16_t partialPair = 0;
    bool hasPartialPair = false;
    bool finished = false;

    // Scratch of one frame: subband samples and their codes by [channel][block][subband],
    // the rest by [channel * 32 + subband].
    std::array<std::array<std::array<float, kSubbands>, kSamplesPerSubband>, 2> subbands{};
    std::array<float, 2 * kSubbands> smrDb{};
    std::array<int, 2 * kSubbands> allocation{};
    std::array<int, 2 * kSubbands> scaleIndex{};
    std::array<std::array<std::array<int, kSubbands>, kSamplesPerSubband>, 2> codes{};
};

// Converts whole sample frames (one value per channel) into the buffers at `filled`; the
// caller makes sure that they fit.
void Layer1Encoder::State::appendFrames(const std::int16_t* interleaved, std::size_t frames) {
    constexpr float toUnit = 1.0f / 32768.0f;
    const std::int16_t* __restrict from = interleaved;
    if (format.channels == 1) {
        float* __restrict to = buffers[0].data() + filled;
        for (std::size_t n = 0; n < frames; ++n) to[n] = from[n] * toUnit;
    } else {
        float* __restrict left = buffers[0].data() + filled;
        float* __restrict right = buffers[1].data() + filled;
        for (std::size_t n = 0; n < frames; ++n) {
            left[n] = from[2 * n] * toUnit;
            right[n] = from[2 * n + 1] * toUnit;
        }
    }
    filled += frames;
    inputSamples += static_cast<std::int64_t>(frames);
}

// Takes the input in pieces that fit the buffers and encodes every frame that is ready after
// each. Between calls fewer than kBufferSamples samples wait, so there is always room.
void Layer1Encoder::State::feed(std::span<const std::int16_t> interleaved,
                                std::vector<std::uint8_t>& out) {
    const auto channels = static_cast<std::size_t>(format.channels);
    const std::int16_t* from = interleaved.data();
    std::size_t left = interleaved.size();
    if (hasPartialPair && left > 0) {
        const std::int16_t pair[2] = {partialPair, from[0]};
        appendFrames(pair, 1);
        hasPartialPair = false;
        ++from;
        --left;
    }
    while (left >= channels) {
        const std::size_t frames = std::min(kCapacity - filled, left / channels);
        appendFrames(from, frames);
        from += frames * channels;
        left -= frames * channels;
        encodeReadyFrames(out);
    }
    if (left > 0) {
        partialPair = *from;
        hasPartialPair = true;
    }
    encodeReadyFrames(out);
}

void Layer1Encoder::State::encodeReadyFrames(std::vector<std::uint8_t>& out) {
    while (buffered() >= static_cast<std::size_t>(kBufferSamples)) encodeFrame(out);
    compact();
}

void Layer1Encoder::State::compact() {
    if (readOffset == 0) return;
    for (int ch = 0; ch < format.channels; ++ch) {
        float* buffer = buffers[ch].data();
        std::copy(buffer + readOffset, buffer + filled, buffer);
    }
    filled -= readOffset;
    readOffset = 0;
}

void Layer1Encoder::State::encodeFrame(std::vector<std::uint8_t>& out) {
    const int channels = format.channels;
    const auto scales = scaleFactors();

    for (int ch = 0; ch < channels; ++ch) {
        const float* frameBuffer = buffers[ch].data() + readOffset;
        auto& bands = subbands[ch];
        for (int block = 0; block < kSamplesPerSubband; ++block) {
            // The block's 512-sample window ends at its newest sample, 32 * (block + 1)
            // samples past the lead-in's start.
            analysis.analyseBlock(frameBuffer + kSubbands * (block + 1), bands[block].data());
        }
        float peak[kSubbands] = {};
        for (int block = 0; block < kSamplesPerSubband; ++block) {
            const float* x = bands[block].data();
            for (int sb = 0; sb < kSubbands; ++sb) peak[sb] = std::max(peak[sb], std::abs(x[sb]));
        }
        for (int sb = 0; sb < kSubbands; ++sb) {
            scaleIndex[ch * kSubbands + sb] = scaleFactorIndex(peak[sb]);
        }
        masking.signalToMask(frameBuffer + kSpectrumStart, peak, smrDb.data() + ch * kSubbands);
    }

    const int slots = pacer.nextFrameSlots();
    const int frameBits = 32 * slots;
    const int available = frameBits - kHeaderBits - kAllocationBits * kSubbands * channels;
    const std::size_t fields = static_cast<std::size_t>(channels) * kSubbands;
    allocateBits(std::span<const float>(smrDb.data(), fields), available,
                 std::span<int>(allocation.data(), fields));

    const std::size_t frameStart = out.size();
    FrameHeader header;
    header.mpeg2 = mpeg2;
    header.bitrateIndex = bitrateIndex;
    header.sampleRateIndex = sampleRateIndex;
    header.padding = slots > pacer.baseSlots();
    header.mono = channels == 1;
    const auto headerBytes = packFrameHeader(header);
    out.insert(out.end(), headerBytes.begin(), headerBytes.end());

    // Fields run subband by subband, channels interleaved within each subband; scale factors
    // and samples only for the subbands coded, listed once in that order.
    BitWriter writer(out);
    int coded[2 * kSubbands];
    int codedCount = 0;
    for (int sb = 0; sb < kSubbands; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            const int i = ch * kSubbands + sb;
            writer.write(static_cast<std::uint32_t>(allocation[i]), kAllocationBits);
            if (allocation[i] != 0) coded[codedCount++] = i;
        }
    }
    for (int n = 0; n < codedCount; ++n) {
        writer.write(static_cast<std::uint32_t>(scaleIndex[coded[n]]), kScaleFactorBits);
    }
    // A sample x (|x| <= its scale factor) becomes round(x / scale * L/2 + (L-1)/2) with
    // L levels, halves rounded up: codes 0..L-1, the all-ones code never occurs. Subbands
    // left out get code 0, never written.
    for (int ch = 0; ch < channels; ++ch) {
        float scale[kSubbands];
        float offset[kSubbands];
        int top[kSubbands];
        for (int sb = 0; sb < kSubbands; ++sb) {
            const int i = ch * kSubbands + sb;
            const int levels = allocation[i] == 0 ? 1 : (1 << (allocation[i] + 1)) - 1;
            scale[sb] = allocation[i] == 0
                            ? 0.0f
                            : static_cast<float>(levels) / (2.0f * scales[scaleIndex[i]]);
            offset[sb] = static_cast<float>(levels / 2);
            top[sb] = levels - 1;
        }
        for (int block = 0; block < kSamplesPerSubband; ++block) {
            const float* __restrict x = subbands[ch][block].data();
            int* __restrict code = codes[ch][block].data();
            for (int sb = 0; sb < kSubbands; ++sb) {
                // Non-negative values round half up by truncation and their exact fraction;
                // negative ones truncate to zero or below and are clamped to code 0.
                const float centred = x[sb] * scale[sb] + offset[sb];
                const int whole = static_cast<int>(centred);
                const int rounded = whole + (centred - static_cast<float>(whole) >= 0.5f ? 1 : 0);
                code[sb] = std::clamp(rounded, 0, top[sb]);
            }
        }
    }
    for (int block = 0; block < kSamplesPerSubband; ++block) {
        for (int n = 0; n < codedCount; ++n) {
            const int i = coded[n];
            writer.write(static_cast<std::uint32_t>(codes[i / kSubbands][block][i % kSubbands]),
                         allocation[i] + 1);
        }
    }
    writer.flush();
    out.resize(frameStart + static_cast<std::size_t>(4 * slots), 0);

    readOffset += kLayer1FrameSamples;
    ++framesWritten;
}

Layer1Encoder::Layer1Encoder(const Layer1Format& format) {
    if (!isValidLayer1Format(format)) {
        throw std::invalid_argument("Layer1Encoder: not a valid Layer I format (" +
                                    std::to_string(format.sampleRate) + " Hz, " +
                                    std::to_string(format.channels) + " channels, " +
                                    std::to_string(format.bitrateKbps) + " kbit/s)");
    }
    state_ = std::make_unique<State>(format);
}

Layer1Encoder::~Layer1Encoder() = default;

const Layer1Format& Layer1Encoder::format() const {
    return state_->format;
}

void Layer1Encoder::encode(std::span<const std::int16_t> interleaved,
                           std::vector<std::uint8_t>& out) {
    if (state_->finished) {
        throw std::logic_error("Layer1Encoder: encode() after finish()");
    }
    state_->feed(interleaved, out);
}

void Layer1Encoder::finish(std::vector<std::uint8_t>& out) {
    State& s = *state_;
    if (s.finished) return;
    s.finished = true;
    if (s.hasPartialPair) {
        const std::int16_t silence = 0;
        s.feed(std::span<const std::int16_t>(&silence, 1), out);
    }
    // The last frames read silence past the input.
    const std::int64_t frames = (s.inputSamples + kLayer1FrameSamples - 1) / kLayer1FrameSamples;
    while (s.framesWritten < frames) {
        if (s.readOffset + kBufferSamples > kCapacity) s.compact();
        const std::size_t needed = s.readOffset + kBufferSamples;
        if (s.filled < needed) {
            for (int ch = 0; ch < s.format.channels; ++ch) {
                std::fill(s.buffers[ch].begin() + static_cast<std::ptrdiff_t>(s.filled),
                          s.buffers[ch].begin() + static_cast<std::ptrdiff_t>(needed), 0.0f);
            }
            s.filled = needed;
        }
        s.encodeFrame(out);
    }
}

}  // namespace tarvo
