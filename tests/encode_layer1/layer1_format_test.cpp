#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

#include "encode/layer1/layer1encoder.h"

namespace tarvo {

std::ostream& operator<<(std::ostream& out, const Layer1Format& f) {
    return out << f.sampleRate << " Hz, " << f.channels << " ch, " << f.bitrateKbps << " kbit/s";
}

namespace {

constexpr int kDialogBitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

struct ChoiceCase {
    int sourceRate;
    int sourceChannels;
    int requestedKbps;
    Layer1Format expected;
};

// The format rule on cases that exercise each of its steps.
TEST(Layer1Format, ChoosesByTheDocumentedRule) {
    const ChoiceCase cases[] = {
        // The source's own format carries the bitrate.
        {44100, 2, 128, {44100, 2, 128}},
        {44100, 2, 320, {44100, 2, 320}},
        {44100, 2, 96, {44100, 2, 96}},
        {22050, 1, 32, {22050, 1, 32}},
        {24000, 2, 112, {24000, 2, 112}},
        // Exactly 20 kbit/s per channel is enough.
        {32000, 2, 64, {32000, 2, 64}},
        // Too few bits per channel at the source rate: half the rate keeps stereo.
        {44100, 2, 64, {22050, 2, 64}},
        // Only an MPEG-2 rate has the bitrate: the source's family first.
        {48000, 2, 80, {24000, 2, 80}},
        {44100, 1, 48, {22050, 1, 48}},
        // Only an MPEG-1 rate has the bitrate.
        {22050, 1, 320, {44100, 1, 320}},
        {8000, 2, 320, {32000, 2, 320}},
        // Low source rates move up within their family, the nearest first.
        {8000, 1, 64, {16000, 1, 64}},
        {11025, 2, 96, {22050, 2, 96}},
        // No rate carries the bitrate in stereo: downmix.
        {44100, 2, 32, {22050, 1, 32}},
        {16000, 2, 32, {16000, 1, 32}},
        {48000, 1, 32, {24000, 1, 32}},
        // 40 kbit/s is in no table: the higher neighbour, 48.
        {44100, 2, 40, {22050, 1, 48}},
        {22050, 1, 40, {22050, 1, 48}},
        // Odd sources and requests.
        {37800, 2, 128, {44100, 2, 128}},
        {44100, 6, 128, {44100, 2, 128}},
        {44100, 0, 128, {44100, 1, 128}},
        {0, 1, 128, {44100, 1, 128}},
        {44100, 2, 1000, {44100, 2, 448}},
        {44100, 2, 0, {22050, 1, 32}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseLayer1Format(c.sourceRate, c.sourceChannels, c.requestedKbps), c.expected)
            << "source " << c.sourceRate << " Hz, " << c.sourceChannels << " ch, "
            << c.requestedKbps << " kbit/s";
    }
}

// Every dialog bitrate from every source gives a valid format that keeps the bitrate (40
// becomes 48), never adds channels, keeps the source's format whenever that is valid, and
// is its own choice.
TEST(Layer1Format, EveryDialogBitrateFromEverySourceIsValid) {
    const int rates[] = {8000,  11025, 12000, 16000, 22050, 24000,
                         32000, 37800, 44100, 48000, 96000};
    for (const int rate : rates) {
        for (const int channels : {1, 2}) {
            for (const int kbps : kDialogBitrates) {
                const Layer1Format f = chooseLayer1Format(rate, channels, kbps);
                SCOPED_TRACE(::testing::Message()
                             << rate << " Hz " << channels << " ch " << kbps << " kbit/s -> " << f);
                EXPECT_TRUE(isValidLayer1Format(f));
                EXPECT_EQ(f.bitrateKbps, kbps == 40 ? 48 : kbps);
                EXPECT_LE(f.channels, channels);
                const Layer1Format own{rate, channels, kbps};
                if (isValidLayer1Format(own)) {
                    EXPECT_EQ(f, own);
                }
                EXPECT_EQ(chooseLayer1Format(f.sampleRate, f.channels, f.bitrateKbps), f);
            }
        }
    }
}

// Formats outside the tables, or too thin to carry a channel, are refused, and the
// encoder will not start on them.
TEST(Layer1Format, RefusesInvalidFormats) {
    const Layer1Format invalid[] = {
        {44100, 2, 40},                   // no table has 40
        {44100, 2, 48},                   // 48 is an MPEG-2 bitrate
        {22050, 1, 320},                  // 320 is an MPEG-1 bitrate
        {11025, 1, 64},                   // not a Layer I rate
        {44100, 3, 128},                  // three channels
        {44100, 0, 128}, {44100, 2, 32},  // frame smaller than header and allocation
        {44100, 2, 64},                   // under 20 kbit/s per channel
    };
    for (const auto& f : invalid) {
        EXPECT_FALSE(isValidLayer1Format(f)) << f;
        EXPECT_THROW(Layer1Encoder{f}, std::invalid_argument) << f;
    }
    EXPECT_NO_THROW(Layer1Encoder(Layer1Format{22050, 1, 32}));
}

}  // namespace
}  // namespace tarvo
