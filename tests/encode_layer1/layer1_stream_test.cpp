/*
 * Encodes synthetic PCM with Layer1Encoder and walks the resulting bytes with a separate bit
 * reader and the format's own tables, checking each frame's fields, the frame count and the total
 * slot count. testSignal builds deterministic input, encodeAll runs one encode() and one finish(),
 * and parseStream checks the output through BitReader. Further tests check that any way of cutting
 * the input into blocks gives identical bytes, and the encoder's behaviour at short inputs and on
 * calls made after finish().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "encode/layer1/layer1encoder.h"

namespace tarvo {
namespace {

// Reads bit fields, most significant bit first.
class BitReader {
public:
    // bits_ is the readable limit; reads beyond it yield zero bits instead of touching memory,
    // while position_ keeps counting, so an overrun shows up as a position past the end.
    BitReader(const std::uint8_t* data, std::size_t bytes) : data_(data), bits_(bytes * 8) {}
    std::uint32_t read(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t at = position_++;
            // Most significant bit first: bit number at is bit 7 - at % 8 of byte at / 8, e.g. at
            // = 9 is byte 1 shifted right by 6.
            const int bit = at < bits_ ? (data_[at / 8] >> (7 - at % 8)) & 1 : 0;
            value = value << 1 | static_cast<std::uint32_t>(bit);
        }
        return value;
    }
    std::size_t position() const { return position_; }

private:
    const std::uint8_t* data_;
    std::size_t bits_;
    std::size_t position_ = 0;
};

// slotCount sums the slots (4 bytes each) of every parsed frame; ok turns false only on a
// truncated header or frame.
struct ParsedStream {
    int frames = 0;
    std::int64_t slotCount = 0;
    bool ok = true;
};

// Walks a Layer I stream frame by frame with the format's own tables and checks every
// field: header, frame length against the padding bit, allocation codes, scale factors,
// sample codes, and that the fields fit in the frame with only zero bits after them.
ParsedStream parseStream(const std::vector<std::uint8_t>& stream, const Layer1Format& format) {
    // Indexed by the 4-bit bitrate field; index 0 maps to 0 kbit/s, which no tested format uses,
    // so it fails the bitrate check.
    static constexpr int kMpeg1Kbps[] = {0,   32,  64,  96,  128, 160, 192, 224,
                                         256, 288, 320, 352, 384, 416, 448};
    static constexpr int kMpeg2Kbps[] = {0,   32,  48,  56,  64,  80,  96, 112,
                                         128, 144, 160, 176, 192, 224, 256};
    // Rates below 32000 are the half rates; they use the second table and a header ID bit of 0.
    const bool mpeg2 = format.sampleRate < 32000;
    // 44100/22050 give 0, 48000/24000 give 1, and every other rate, meant for 32000/16000, gives
    // 2.
    const int rateIndex = format.sampleRate == 44100 || format.sampleRate == 22050   ? 0
                          : format.sampleRate == 48000 || format.sampleRate == 24000 ? 1
                                                                                     : 2;
    ParsedStream parsed;
    std::size_t offset = 0;
    while (offset < stream.size()) {
        SCOPED_TRACE(::testing::Message() << "frame " << parsed.frames);
        if (stream.size() - offset < 4) {
            ADD_FAILURE() << "truncated header";
            parsed.ok = false;
            return parsed;
        }
        BitReader header(stream.data() + offset, 4);
        EXPECT_EQ(header.read(12), 0xFFFu);
        EXPECT_EQ(header.read(1), mpeg2 ? 0u : 1u);
        EXPECT_EQ(header.read(2), 0b11u);  // layer I
        EXPECT_EQ(header.read(1), 1u);     // no CRC
        const auto bitrateIndex = header.read(4);
        EXPECT_EQ((mpeg2 ? kMpeg2Kbps : kMpeg1Kbps)[bitrateIndex], format.bitrateKbps);
        EXPECT_EQ(header.read(2), static_cast<std::uint32_t>(rateIndex));
        const auto padding = header.read(1);
        EXPECT_EQ(header.read(1), 0u);  // private
        const auto mode = header.read(2);
        // Mode 0b11 is single channel; stereo streams are expected in plain stereo mode 0b00 with
        // a zero mode extension.
        EXPECT_EQ(mode, format.channels == 1 ? 0b11u : 0b00u);
        EXPECT_EQ(header.read(2), 0u);  // mode extension
        header.read(2);                 // copyright, original
        EXPECT_EQ(header.read(2), 0u);  // emphasis

        // Base slots are floor(12 * bitrate * 1000 / rate), plus one when the padding bit is set;
        // e.g. 44100 Hz at 192 kbit/s gives 2304000 / 44100 = 52 slots, or 53 when padded.
        const int slotCount =
            12 * format.bitrateKbps * 1000 / format.sampleRate + static_cast<int>(padding);
        const std::size_t frameBytes = 4 * static_cast<std::size_t>(slotCount);
        if (stream.size() - offset < frameBytes) {
            ADD_FAILURE() << "truncated frame";
            parsed.ok = false;
            return parsed;
        }
        // The body reader spans the whole frame, so the header's 32 bits are skipped again before
        // the allocation.
        BitReader body(stream.data() + offset, frameBytes);
        body.read(32);
        // Zero-initialised so that the unused second column in mono stays 0 and is never read.
        int allocation[32][2] = {};
        for (auto& subband : allocation) {
            for (int ch = 0; ch < format.channels; ++ch) {
                subband[ch] = static_cast<int>(body.read(4));
                // Allocation code 15 is not allowed in Layer I.
                EXPECT_NE(subband[ch], 15);
            }
        }
        // Only subbands with bits get a 6-bit scale factor; 63 is outside the scale factor table.
        for (const auto& subband : allocation) {
            for (int ch = 0; ch < format.channels; ++ch) {
                if (subband[ch] != 0) {
                    EXPECT_LE(body.read(6), 62u);
                }
            }
        }
        // Twelve samples per subband, interleaved by sample, then subband, then channel;
        // allocation a uses a + 1 bits, e.g. a = 3 gives 4-bit codes where 0b1111 is forbidden.
        for (int s = 0; s < 12; ++s) {
            for (const auto& subband : allocation) {
                for (int ch = 0; ch < format.channels; ++ch) {
                    if (subband[ch] == 0) continue;
                    const int bits = subband[ch] + 1;
                    EXPECT_NE(body.read(bits), (1u << bits) - 1) << "all-ones sample code";
                }
            }
        }
        // Fields that ran past the frame would have read zeros from beyond bits_; this check
        // catches them.
        EXPECT_LE(body.position(), frameBytes * 8);
        while (body.position() < frameBytes * 8) {
            if (body.read(1) != 0) {
                ADD_FAILURE() << "non-zero bits after the samples";
                break;
            }
        }
        // Frames follow each other with no gaps, so the next header starts right after this
        // frame's bytes.
        offset += frameBytes;
        parsed.slotCount += slotCount;
        ++parsed.frames;
    }
    return parsed;
}

// Tones, a sweep and noise, with full-scale peaks, interleaved.
std::vector<std::int16_t> testSignal(int rate, int channels, int frames) {
    // Fixed seed: equal arguments give equal signals, which the block-boundary test relies on for
    // comparing streams.
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 800.0);
    std::vector<std::int16_t> pcm;
    for (int n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        for (int ch = 0; ch < channels; ++ch) {
            // A 440 Hz tone on the first channel and 660 Hz on the second, a rising sweep, and
            // Gaussian noise with deviation 800.
            double v = 9000.0 * std::sin(2 * std::numbers::pi * (440.0 + 220.0 * ch) * t) +
                       6000.0 * std::sin(2 * std::numbers::pi * (200.0 + 3000.0 * t) * t) +
                       noise(random);
            // The first 40 sample instants of every 5000 alternate between the int16 limits to
            // give full-scale peaks.
            if (n % 5000 < 40) v = (n % 2 ? 32767.0 : -32768.0);  // clipped bursts
            pcm.push_back(static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)));
        }
    }
    return pcm;
}

std::vector<std::uint8_t> encodeAll(const Layer1Format& format,
                                    const std::vector<std::int16_t>& pcm) {
    Layer1Encoder encoder(format);
    std::vector<std::uint8_t> out;
    encoder.encode(pcm, out);
    encoder.finish(out);
    return out;
}

// Every format kind gives well-formed frames, ceil(samples / 384) of them, with padding
// slotCount that keep the average bitrate exact.
TEST(Layer1Stream, FramesAreWellFormedAndPaddedExactly) {
    const Layer1Format formats[] = {{44100, 2, 192}, {44100, 1, 64}, {22050, 1, 32},
                                    {22050, 2, 160}, {48000, 1, 64}, {32000, 2, 448},
                                    {16000, 2, 256}, {24000, 1, 56}};
    for (const auto& format : formats) {
        SCOPED_TRACE(::testing::Message() << format.sampleRate << " Hz " << format.channels
                                          << " ch " << format.bitrateKbps << " kbit/s");
        // 150 whole frames of 384 samples plus 17 more, so the last frame is partial and 151
        // frames are expected.
        const int samples = 384 * 150 + 17;
        const auto stream =
            encodeAll(format, testSignal(format.sampleRate, format.channels, samples));
        const ParsedStream parsed = parseStream(stream, format);
        ASSERT_TRUE(parsed.ok);
        EXPECT_EQ(parsed.frames, 151);
        // With exact padding the total is floor(151 * 12 * bitrate * 1000 / rate), e.g. 7888 slots
        // at 44100 Hz and 192 kbit/s against 151 * 52 = 7852 base slots, so 36 frames are padded.
        EXPECT_EQ(parsed.slotCount,
                  std::int64_t{151} * 12 * format.bitrateKbps * 1000 / format.sampleRate);
    }
}

// The stream does not depend on how the input is cut into blocks, even between the two
// values of a stereo pair.
TEST(Layer1Stream, BlockBoundariesDoNotChangeTheStream) {
    for (const Layer1Format format : {Layer1Format{44100, 2, 128}, Layer1Format{22050, 1, 48}}) {
        const auto pcm = testSignal(format.sampleRate, format.channels, 384 * 40 + 100);
        const auto whole = encodeAll(format, pcm);

        Layer1Encoder encoder(format);
        std::vector<std::uint8_t> pieces;
        // Block sizes in values, not pairs: odd sizes split stereo pairs, 0 is an empty call, and
        // 767/768/769 straddle one stereo frame of 384 * 2 values.
        const std::size_t sizes[] = {1, 3, 767, 0, 768, 769, 2, 5000, 383};
        std::size_t at = 0;
        // The sizes cycle until the input is used up; the last block is cut to what is left.
        for (int i = 0; at < pcm.size(); ++i) {
            const std::size_t n = std::min(sizes[i % std::size(sizes)], pcm.size() - at);
            encoder.encode(std::span<const std::int16_t>(pcm.data() + at, n), pieces);
            at += n;
        }
        encoder.finish(pieces);
        EXPECT_EQ(pieces, whole) << format.sampleRate << " Hz " << format.channels << " ch";
    }
}

struct LengthCase {
    int samples;
    int frames;
};

// Frame counts at the edges: no input gives no frame, one sample a whole frame, a half
// stereo pair at the end counts as a sample; a second finish() adds nothing and encode()
// after finish() is refused.
TEST(Layer1Stream, FrameCountFollowsTheInputLength) {
    const Layer1Format format{44100, 2, 128};
    // Sample counts are per channel: 384 samples fill one frame exactly and 385 need a second.
    const LengthCase cases[] = {{0, 0}, {1, 1}, {383, 1}, {384, 1}, {385, 2}, {384 * 7, 7}};
    for (const auto& c : cases) {
        const auto pcm = testSignal(44100, 2, c.samples);
        const auto stream = encodeAll(format, pcm);
        EXPECT_EQ(parseStream(stream, format).frames, c.frames) << c.samples << " samples";
    }

    Layer1Encoder encoder(format);
    std::vector<std::uint8_t> out;
    // A single value in a stereo format is half a pair.
    const std::int16_t oneValue[] = {1000};
    encoder.encode(oneValue, out);
    // An input this short produces no bytes until finish().
    EXPECT_TRUE(out.empty());
    encoder.finish(out);
    EXPECT_EQ(parseStream(out, format).frames, 1);
    const auto size = out.size();
    encoder.finish(out);
    EXPECT_EQ(out.size(), size);
    // encode() after finish() must throw std::logic_error rather than append to the finished
    // stream.
    EXPECT_THROW(encoder.encode(testSignal(44100, 2, 2000), out), std::logic_error);
}

}  // namespace
}  // namespace tarvo
