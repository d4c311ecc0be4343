#include <gtest/gtest.h>

#include "fakes/fake_mixer.h"
#include "mixer/mixerdevice.h"

using namespace tarvo;
using namespace tarvo::platform;
using tarvo::fakes::FakeMixer;

namespace {

constexpr std::uint32_t kMic = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
constexpr std::uint32_t kLine = MIXERLINE_COMPONENTTYPE_SRC_LINE;
constexpr std::uint32_t kCd = MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;

// A playback destination (volume, no multiplexer, one source with a volume) and a
// recording destination with a multiplexer over microphone, line and CD.
FakeMixer twoDestinations() {
    FakeMixer fake;
    FakeMixer::Destination playback;
    playback.line = FakeMixer::volumeLine(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, {0, 0});
    playback.sources.push_back(FakeMixer::volumeLine(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, {0, 0}));
    fake.destinations.push_back(playback);
    fake.destinations.push_back(FakeMixer::recording({kMic, kLine, kCd}));
    return fake;
}

// Without a device every read fails with its result value and no write reaches the mixer.
TEST(MixerDeviceTest, NoDeviceGivesFailureResults) {
    FakeMixer fake = twoDestinations();
    fake.mixerDevices = 0;
    MixerDevice mixer(fake);
    EXPECT_EQ(mixer.DeviceCount(MIXER_OBJECTF_MIXER), 0);
    EXPECT_FALSE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
    EXPECT_EQ(mixer.DestinationCount(), -1);
    EXPECT_EQ(mixer.SourceCount(1), -1);
    EXPECT_EQ(mixer.DestinationType(0), -1);
    EXPECT_EQ(mixer.SourceType(1, 0), -1);
    EXPECT_EQ(mixer.DestinationVolume(0, -1), -1);
    EXPECT_EQ(mixer.SourceVolume(0, 0, -1), -1);
    EXPECT_TRUE(mixer.SourceSelected(1, 0));
    mixer.DestinationVolume(0, -1, 50);
    mixer.SourceVolume(0, 0, -1, 50);
    mixer.SourceSelected(1, 0, true);
    EXPECT_TRUE(fake.sets.empty());
}

// Each device kind reaches its own counter; other codes count nothing. Only mixer devices
// have names, those of the wave output with the same index.
TEST(MixerDeviceTest, CountsAndNamesDevices) {
    FakeMixer fake;
    fake.mixerDevices = 1;
    fake.waveOutDevices = 2;
    fake.waveInDevices = 3;
    fake.midiOutDevices = 4;
    fake.midiInDevices = 5;
    MixerDevice mixer(fake);
    const std::pair<std::uint32_t, std::int32_t> counts[] = {
        {MIXER_OBJECTF_MIXER, 1},  {MIXER_OBJECTF_WAVEOUT, 2},
        {MIXER_OBJECTF_WAVEIN, 3}, {MIXER_OBJECTF_MIDIOUT, 4},
        {MIXER_OBJECTF_MIDIIN, 5}, {0x50000000, 0},
        {MIXER_OBJECTF_HANDLE, 0}, {1, 0}};
    for (auto [type, count] : counts) EXPECT_EQ(mixer.DeviceCount(type), count) << type;
    fake.waveOutNames = {"A name of exactly thirty-one ch."};
    EXPECT_EQ(mixer.DeviceName(0, MIXER_OBJECTF_MIXER), "A name of exactly thirty-one ch");
    EXPECT_EQ(mixer.DeviceName(0, MIXER_OBJECTF_WAVEOUT), "");
    EXPECT_EQ(mixer.DeviceName(3, MIXER_OBJECTF_MIXER), "");
}

// At most one device is open per instance; destroying the instance closes it.
TEST(MixerDeviceTest, OpensOneDeviceAtATime) {
    FakeMixer fake = twoDestinations();
    {
        MixerDevice mixer(fake);
        ASSERT_TRUE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
        ASSERT_TRUE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
        EXPECT_EQ(fake.openHandles, 1);
        EXPECT_EQ(mixer.DestinationCount(), 2);
        EXPECT_EQ(mixer.SourceCount(1), 3);
        EXPECT_EQ(mixer.SourceCount(2), -1);
        EXPECT_EQ(mixer.DestinationType(1),
                  static_cast<std::int32_t>(MIXERLINE_COMPONENTTYPE_DST_WAVEIN));
        EXPECT_EQ(mixer.SourceType(1, 2), static_cast<std::int32_t>(kCd));
        EXPECT_EQ(mixer.SourceType(1, 3), -1);
        fake.failOpen = true;
        EXPECT_FALSE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
        EXPECT_EQ(fake.openHandles, 0);
        EXPECT_EQ(mixer.DestinationCount(), -1);
        fake.failOpen = false;
        ASSERT_TRUE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
    }
    EXPECT_EQ(fake.openHandles, 0);
}

// Percent and raw values convert through the control's bounds, halves going to even; a
// percent beyond 0..100 writes the nearer end.
TEST(MixerDeviceTest, ConvertsPercentWithHalvesToEven) {
    struct Case {
        std::int32_t maximum;
        std::int32_t percent;
        std::uint32_t raw;
    };
    const Case writes[] = {{65535, 50, 32768}, {65535, 100, 65535}, {65535, 0, 0}, {65535, 1, 655},
                           {65535, 33, 21627}, {200, 25, 50},       {1, 50, 0},    {3, 50, 2},
                           {65535, -1, 0},     {65535, 150, 65535}};
    for (const Case& c : writes) {
        FakeMixer fake = twoDestinations();
        fake.destinations[0].line.volume->maximum = c.maximum;
        MixerDevice mixer(fake);
        ASSERT_TRUE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
        mixer.DestinationVolume(0, -1, c.percent);
        EXPECT_EQ(fake.destinations[0].line.volume->values, std::vector<std::uint32_t>(2, c.raw))
            << c.maximum << " " << c.percent;
    }
    const Case reads[] = {{65535, 100, 65535}, {65535, 50, 32767}, {65535, 0, 327},
                          {200, 0, 1},         {200, 2, 3},        {200, 2, 5}};
    for (const Case& c : reads) {
        FakeMixer fake = twoDestinations();
        fake.destinations[0].line.volume = FakeMixer::Volume{0, c.maximum, {c.raw, c.raw}};
        MixerDevice mixer(fake);
        ASSERT_TRUE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
        EXPECT_EQ(mixer.DestinationVolume(0, -1), c.percent) << c.maximum << " " << c.raw;
    }
}

// Channel -1 reads the loudest channel and writes all; a single channel reads and writes
// only itself; channels beyond the line's are refused.
TEST(MixerDeviceTest, AddressesChannels) {
    FakeMixer fake = twoDestinations();
    fake.destinations[0].sources[0].volume->values = {19661, 39321};  // 30 %, 60 %
    MixerDevice mixer(fake);
    ASSERT_TRUE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
    EXPECT_EQ(mixer.SourceVolume(0, 0, -1), 60);
    EXPECT_EQ(mixer.SourceVolume(0, 0, 0), 30);
    EXPECT_EQ(mixer.SourceVolume(0, 0, 1), 60);
    EXPECT_EQ(mixer.SourceVolume(0, 0, 2), -1);
    EXPECT_EQ(mixer.SourceVolume(0, 0, -2), -1);
    mixer.SourceVolume(0, 0, 0, 100);
    EXPECT_EQ(fake.destinations[0].sources[0].volume->values,
              (std::vector<std::uint32_t>{65535, 39321}));
    mixer.SourceVolume(0, 0, 2, 0);
    mixer.SourceVolume(0, 0, -2, 0);
    EXPECT_EQ(fake.sets.size(), 1u);
    mixer.SourceVolume(0, 0, -1, 0);
    EXPECT_EQ(fake.destinations[0].sources[0].volume->values, (std::vector<std::uint32_t>{0, 0}));
}

// A line without a volume control, or whose values cannot be read, reads -1 and is not
// written.
TEST(MixerDeviceTest, LinesWithoutUsableVolume) {
    FakeMixer fake = twoDestinations();
    MixerDevice mixer(fake);
    ASSERT_TRUE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
    EXPECT_EQ(mixer.DestinationVolume(1, -1), -1);
    EXPECT_EQ(mixer.SourceVolume(1, 0, -1), -1);
    mixer.DestinationVolume(1, -1, 40);
    mixer.SourceVolume(1, 0, -1, 40);
    fake.failDetails = true;
    EXPECT_EQ(mixer.DestinationVolume(0, -1), -1);
    mixer.DestinationVolume(0, -1, 40);
    EXPECT_TRUE(fake.sets.empty());
}

// The multiplexer lists sources in reverse: selecting source s sets item N - s - 1 alone,
// whatever value is assigned; the read reports that item.
TEST(MixerDeviceTest, SelectsThroughReversedMultiplexer) {
    struct Case {
        std::uint32_t multiplexerType;
        std::int32_t source;
        bool value;
        std::vector<std::uint32_t> items;
    };
    const Case cases[] = {
        {MIXERCONTROL_CONTROLTYPE_MUX, 0, true, {0, 0, 1}},
        {MIXERCONTROL_CONTROLTYPE_MUX, 2, true, {1, 0, 0}},
        {MIXERCONTROL_CONTROLTYPE_MUX, 1, false, {0, 1, 0}},
        {MIXERCONTROL_CONTROLTYPE_MIXER, 0, true, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        FakeMixer fake = twoDestinations();
        fake.destinations[1].multiplexerType = c.multiplexerType;
        fake.destinations[1].items = {1, 1, 0};
        MixerDevice mixer(fake);
        ASSERT_TRUE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
        mixer.SourceSelected(1, c.source, c.value);
        EXPECT_EQ(fake.destinations[1].items, c.items) << c.source;
        for (std::int32_t s = 0; s < 3; ++s) EXPECT_EQ(mixer.SourceSelected(1, s), s == c.source);
        EXPECT_FALSE(mixer.SourceSelected(1, 3));
    }
}

// A destination without a multiplexer reads False and is not written; a destination that
// does not exist reads True.
TEST(MixerDeviceTest, DestinationWithoutMultiplexer) {
    FakeMixer fake = twoDestinations();
    MixerDevice mixer(fake);
    ASSERT_TRUE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
    EXPECT_FALSE(mixer.SourceSelected(0, 0));
    mixer.SourceSelected(0, 0, true);
    EXPECT_TRUE(fake.sets.empty());
    EXPECT_TRUE(mixer.SourceSelected(5, 0));
    fake.destinations[1].line.volume.reset();
    FakeMixer::Destination bare;  // no controls at all
    bare.sources.push_back(FakeMixer::Line{kMic, 1, std::nullopt});
    fake.destinations.push_back(bare);
    EXPECT_FALSE(mixer.SourceSelected(2, 0));
}

}  // namespace
