#include <gtest/gtest.h>

#include "fakes/fake_mixer.h"
#include "mixer/mixeractions.h"

using namespace tarvo;
using namespace tarvo::platform;
using tarvo::fakes::FakeMixer;

namespace {

constexpr std::uint32_t kMic = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
constexpr std::uint32_t kLine = MIXERLINE_COMPONENTTYPE_SRC_LINE;
constexpr std::uint32_t kCd = MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;

std::optional<std::uint32_t> typeOfItem(std::string_view name) {
    for (const SourceMenuItem& item : SourceMenuItems())
        if (item.name == name) return item.componentType;
    ADD_FAILURE() << name;
    return std::nullopt;
}

// Playback (volume, one source with a volume, no multiplexer) and recording (multiplexer
// over microphone, line, CD, CD).
FakeMixer device() {
    FakeMixer fake;
    FakeMixer::Destination playback;
    playback.line = FakeMixer::volumeLine(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, {1, 2});
    playback.sources.push_back(FakeMixer::volumeLine(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, {3, 4}));
    fake.destinations.push_back(playback);
    fake.destinations.push_back(FakeMixer::recording({kMic, kLine, kCd, kCd}));
    fake.destinations[1].sources[0].volume = FakeMixer::Volume{0, 65535, {5}};
    fake.destinations[1].sources[0].channels = 1;
    return fake;
}

// The menu's items in order, LINE and MICROPHONE crossed, PCSPEAKER without an action.
TEST(MixerActionsTest, MenuItems) {
    std::vector<std::string_view> names;
    for (const SourceMenuItem& item : SourceMenuItems()) names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"ANALOG", "UNDEFINED", "COMPACTDISC", "LINE",
                                                    "MICROPHONE", "WAVEOUT", "AUXILIARY",
                                                    "PCSPEAKER", "DIGITAL", "SYNTHESIZER"}));
    EXPECT_EQ(typeOfItem("LINE"), kMic);
    EXPECT_EQ(typeOfItem("MICROPHONE"), kLine);
    EXPECT_EQ(typeOfItem("PCSPEAKER"), std::nullopt);
}

// Kind words mean their own kind, both ways; PCSPEAKER and unknown words name none.
TEST(MixerActionsTest, KindWords) {
    for (const SourceMenuItem& item : SourceMenuItems()) {
        if (!item.componentType) continue;
        const std::string_view word = SourceKindName(*item.componentType);
        EXPECT_EQ(SourceKindOf(word), item.componentType) << word;
    }
    EXPECT_EQ(SourceKindName(kMic), "MICROPHONE");
    EXPECT_EQ(SourceKindName(kLine), "LINE");
    EXPECT_EQ(SourceKindName(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT), "WAVEOUT");
    EXPECT_EQ(SourceKindName(MIXERLINE_COMPONENTTYPE_DST_WAVEIN), "");
    for (std::string_view word : {"PCSPEAKER", "waveout", "", "SPEAKERS"})
        EXPECT_EQ(SourceKindOf(word), std::nullopt) << word;
}

// A kind selects the first source of its type on the recording destination only (items
// listed in reverse source order); a kind nobody offers changes nothing.
TEST(MixerActionsTest, SelectsFirstSourceOfKind) {
    struct Case {
        std::string_view item;
        std::vector<std::uint32_t> items;  // multiplexer after the choice
        std::size_t sets;
    };
    const Case cases[] = {
        {"COMPACTDISC", {0, 1, 0, 0}, 1},
        {"LINE", {0, 0, 0, 1}, 1},
        {"MICROPHONE", {0, 0, 1, 0}, 1},
        {"DIGITAL", {1, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        FakeMixer fake = device();
        fake.destinations[1].items = {1, 0, 0, 0};
        MixerDevice mixer(fake);
        ASSERT_TRUE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
        SelectSourceKind(mixer, *typeOfItem(c.item));
        EXPECT_EQ(fake.destinations[1].items, c.items) << c.item;
        EXPECT_EQ(fake.sets.size(), c.sets) << c.item;
    }
}

// The level goes to every line with a volume, playback included, on all channels; lines
// without a volume are skipped.
TEST(MixerActionsTest, LevelSetsEveryVolume) {
    for (auto [percent, raw] : {std::pair{100, 65535u}, {50, 32768u}, {0, 0u}}) {
        FakeMixer fake = device();
        MixerDevice mixer(fake);
        ASSERT_TRUE(mixer.DeviceOpen(0, MIXER_OBJECTF_MIXER));
        SetRecordingLevel(mixer, percent);
        EXPECT_EQ(fake.destinations[0].line.volume->values, std::vector<std::uint32_t>(2, raw));
        EXPECT_EQ(fake.destinations[0].sources[0].volume->values,
                  std::vector<std::uint32_t>(2, raw));
        EXPECT_EQ(fake.destinations[1].sources[0].volume->values, std::vector<std::uint32_t>{raw});
        EXPECT_EQ(fake.sets.size(), 3u);
    }
}

// Without an open device neither action reaches the mixer.
TEST(MixerActionsTest, NothingWithoutDevice) {
    FakeMixer fake = device();
    MixerDevice mixer(fake);
    SelectSourceKind(mixer, kCd);
    SetRecordingLevel(mixer, 70);
    EXPECT_TRUE(fake.sets.empty());
}

}  // namespace
