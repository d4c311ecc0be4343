#include <gtest/gtest.h>

#include <pulse/def.h>

#include "platform/mixer.h"
#include "platform/pulse/mixerlayout.h"

using namespace tarvo::platform;
using namespace tarvo::platform::pulse;

namespace {

constexpr std::uint32_t kUndefined = MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED;
constexpr std::uint32_t kDigital = MIXERLINE_COMPONENTTYPE_SRC_DIGITAL;
constexpr std::uint32_t kLine = MIXERLINE_COMPONENTTYPE_SRC_LINE;
constexpr std::uint32_t kMic = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
constexpr std::uint32_t kSynth = MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER;
constexpr std::uint32_t kWaveOut = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
constexpr std::uint32_t kAux = MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY;
constexpr std::uint32_t kAnalog = MIXERLINE_COMPONENTTYPE_SRC_ANALOG;

SourceState source(std::string name, std::string monitorOf = "",
                   std::vector<PortState> ports = {}) {
    SourceState s;
    s.name = name;
    s.description = name + " description";
    s.monitorOf = std::move(monitorOf);
    s.ports = std::move(ports);
    if (!s.ports.empty()) s.activePort = s.ports.front().name;
    s.volume = {0x10000, 0x10000};
    return s;
}

// A line's kind: a monitor first, then the port's type, its name, the form factor.
TEST(MixerLayoutTest, ClassifiesLines) {
    struct Case {
        std::string monitorOf;
        std::optional<PortState> port;
        std::string formFactor;
        std::uint32_t type;
    };
    const Case cases[] = {
        {"speakers", PortState{"analog-input-mic", "", PA_DEVICE_PORT_TYPE_MIC}, "", kWaveOut},
        {"", PortState{"x", "", PA_DEVICE_PORT_TYPE_MIC}, "", kMic},
        {"", PortState{"x", "", PA_DEVICE_PORT_TYPE_HEADSET}, "", kMic},
        {"", PortState{"x", "", PA_DEVICE_PORT_TYPE_HANDSFREE}, "", kMic},
        {"", PortState{"analog-input-mic", "", PA_DEVICE_PORT_TYPE_LINE}, "", kLine},
        {"", PortState{"x", "", PA_DEVICE_PORT_TYPE_SPDIF}, "", kDigital},
        {"", PortState{"x", "", PA_DEVICE_PORT_TYPE_HDMI}, "", kDigital},
        {"", PortState{"x", "", PA_DEVICE_PORT_TYPE_ANALOG}, "", kAnalog},
        {"", PortState{"x", "", PA_DEVICE_PORT_TYPE_RADIO}, "", kAux},
        {"", PortState{"x", "", PA_DEVICE_PORT_TYPE_VIDEO}, "", kAux},
        {"", PortState{"analog-input-front-mic", "", 0}, "", kMic},
        {"", PortState{"analog-input-headset-mic", "", 0}, "", kMic},
        {"", PortState{"analog-input-linein", "", 0}, "", kLine},
        {"", PortState{"iec958-stereo-input", "", 0}, "", kDigital},
        {"", PortState{"analog-input-radio", "", 0}, "", kAux},
        {"", PortState{"analog-input", "", 0}, "", kAnalog},
        {"", PortState{"input", "", PA_DEVICE_PORT_TYPE_USB}, "webcam", kMic},
        {"", std::nullopt, "microphone", kMic},
        {"", std::nullopt, "Headset", kMic},
        {"", std::nullopt, "internal", kUndefined},
        {"", std::nullopt, "", kUndefined},
    };
    for (const Case& c : cases) {
        SourceState s = source("s", c.monitorOf);
        s.formFactor = c.formFactor;
        EXPECT_EQ(classifyLine(s, c.port ? &*c.port : nullptr), c.type)
            << (c.port ? c.port->name : "no port") << " " << c.formFactor;
    }
}

// The default sink names the device and gives the playback line; its monitor comes first
// with the synthesiser's line; a source with several ports gives a line per port.
TEST(MixerLayoutTest, LaysOutLines) {
    ServerState server;
    server.defaultSink = "speakers";
    server.defaultSource = "card";
    server.sinks = {{"hdmi", "HDMI output", "hdmi.monitor", {1}},
                    {"speakers",
                     "Built-in Audio Analog Stereo Speakers",
                     "speakers.monitor",
                     {0x8000, 0x10000}}};
    server.sources = {
        source("hdmi.monitor", "hdmi"),
        source("card", "",
               {{"analog-input-front-mic", "Front Microphone", PA_DEVICE_PORT_TYPE_MIC},
                {"analog-input-linein", "Line In", PA_DEVICE_PORT_TYPE_LINE}}),
        source("speakers.monitor", "speakers"),
        source("tone"),
    };
    const MixerLayout layout = buildMixerLayout(server);
    EXPECT_EQ(layout.deviceName, "Built-in Audio Analog Stereo Sp");
    ASSERT_TRUE(layout.playback);
    EXPECT_EQ(layout.playback->name, "speakers");
    struct Expected {
        std::string source, port, description;
        std::uint32_t type;
    };
    const std::vector<Expected> expected = {
        {"speakers.monitor", "", "speakers.monitor description", kWaveOut},
        {"speakers.monitor", "", "speakers.monitor description", kSynth},
        {"hdmi.monitor", "", "hdmi.monitor description", kWaveOut},
        {"card", "analog-input-front-mic", "card description: Front Microphone", kMic},
        {"card", "analog-input-linein", "card description: Line In", kLine},
        {"tone", "", "tone description", kUndefined},
    };
    ASSERT_EQ(layout.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(layout.lines[i].source, expected[i].source) << i;
        EXPECT_EQ(layout.lines[i].port, expected[i].port) << i;
        EXPECT_EQ(layout.lines[i].description, expected[i].description) << i;
        EXPECT_EQ(layout.lines[i].componentType, expected[i].type) << i;
        EXPECT_EQ(layout.lines[i].channels, 2u) << i;
    }

    // The line recorded from: the chosen source's active port, else the default source's.
    server.sources[1].activePort = "analog-input-linein";
    EXPECT_EQ(selectedLine(layout, server, ""), 4u);
    EXPECT_EQ(selectedLine(layout, server, "tone"), 5u);
    EXPECT_EQ(selectedLine(layout, server, "speakers.monitor"), 0u);
    // A chosen source the server does not have: the default source is recorded.
    EXPECT_EQ(selectedLine(layout, server, "gone"), 4u);
    server.defaultSource = "gone too";
    EXPECT_EQ(selectedLine(layout, server, "gone"), std::nullopt);
}

// Without a default sink the first sink stands in; without sinks there is no playback
// line, no synthesiser line and no name.
TEST(MixerLayoutTest, ServersWithoutDefaultSink) {
    ServerState server;
    server.sinks = {{"a", "A", "a.monitor", {1}}};
    server.sources = {source("a.monitor", "a"), source("mic")};
    MixerLayout layout = buildMixerLayout(server);
    EXPECT_EQ(layout.deviceName, "A");
    EXPECT_EQ(layout.lines.size(), 3u);
    server.sinks.clear();
    server.sources = {source("mic")};
    layout = buildMixerLayout(server);
    EXPECT_EQ(layout.deviceName, "");
    EXPECT_FALSE(layout.playback);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].componentType, kUndefined);
}

// What choosing a line does: the active port as it is; another port switched to only when
// plugged and no other program records from that source (the program's own streams do not
// count); else, when allowed, the first line of that kind needing no switch; else refused.
TEST(MixerLayoutTest, DecidesPortSwitches) {
    ServerState server;
    server.defaultSource = "card";
    server.sources = {
        source("card", "",
               {{"analog-input-front-mic", "Front Microphone", PA_DEVICE_PORT_TYPE_MIC},
                {"analog-input-linein", "Line In", PA_DEVICE_PORT_TYPE_LINE},
                {"analog-input-rear-mic", "Rear Microphone", PA_DEVICE_PORT_TYPE_MIC}}),
        source("usb", "", {{"analog-input-mic", "Microphone", PA_DEVICE_PORT_TYPE_MIC}}),
    };
    server.sources[0].index = 1;
    server.sources[1].index = 2;
    const MixerLayout layout = buildMixerLayout(server);
    // Lines: front mic (active), line in, rear mic, usb mic.
    ASSERT_EQ(layout.lines.size(), 4u);
    struct Case {
        const char* name;
        std::size_t wanted;
        bool lineUnplugged;
        std::vector<RecordStreamState> streams;  // index 7 is the program's own
        bool allowOther;
        LineAction action;
        std::size_t line;
    };
    const Case cases[] = {
        {"active port", 0, false, {{9, 1}}, true, LineAction::Take, 0},
        {"source without ports", 3, false, {}, true, LineAction::Take, 3},
        {"plugged, free", 1, false, {}, true, LineAction::SwitchPort, 1},
        {"only own streams", 1, false, {{7, 1}}, true, LineAction::SwitchPort, 1},
        {"other program's stream elsewhere", 1, false, {{9, 2}}, true, LineAction::SwitchPort, 1},
        {"unplugged", 1, true, {}, false, LineAction::RefuseUnplugged, 1},
        {"in use", 1, false, {{9, 1}}, false, LineAction::RefuseInUse, 1},
        {"in use, another microphone ready", 2, false, {{9, 1}}, true, LineAction::TakeOther, 0},
        {"unplugged, no other line in", 1, true, {}, true, LineAction::RefuseUnplugged, 1},
    };
    for (const Case& c : cases) {
        ServerState state = server;
        state.sources[0].ports[1].unplugged = c.lineUnplugged;
        state.recordStreams = c.streams;
        const LineDecision decision = decideLine(layout, state, c.wanted, {7}, c.allowOther);
        EXPECT_EQ(decision.action, c.action) << c.name;
        EXPECT_EQ(decision.line, c.line) << c.name;
    }
}

// Names cut to a field's length end between two UTF-8 characters.
TEST(MixerLayoutTest, CutsBetweenCharacters) {
    EXPECT_EQ(cutUtf8("Lautsprecher", 31), "Lautsprecher");
    EXPECT_EQ(cutUtf8("abc\xC3\xA4", 4), "abc");          // ä cut in its middle
    EXPECT_EQ(cutUtf8("abc\xC3\xA4", 5), "abc\xC3\xA4");  // fits exactly
    EXPECT_EQ(cutUtf8("ab\xE2\x82\xAC", 4), "ab");        // € of three bytes
    EXPECT_EQ(cutUtf8("\xF0\x9F\x8E\xA4x", 3), "");       // a four-byte character
    ServerState server;
    server.defaultSink = "s";
    server.sinks = {{"s", "Eingebaute Audio-Lautsprecher über HDMI", "s.monitor", {1}}};
    EXPECT_EQ(buildMixerLayout(server).deviceName, "Eingebaute Audio-Lautsprecher ");
}

}  // namespace
