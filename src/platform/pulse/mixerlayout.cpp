/*
 * Turns a snapshot of the sound server's sinks, sources, ports and record streams into the numeric
 * mixer's layout and decisions. buildMixerLayout picks the playback sink and lists recording
 * lines: one per source, or one per port where a source has several, with the sink's monitor first
 * plus a synthesizer line for that same source. classifyLine gives each line its
 * MIXERLINE_COMPONENTTYPE_SRC_* kind from the port type, then the port name, then the source's
 * form factor. selectedLine maps the chosen source name to a line index, and decideLine says
 * whether a wanted line is taken, needs a port switch, is replaced by a like line or is refused.
 */
#include "platform/pulse/mixerlayout.h"

#include <pulse/def.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/mixer.h"

namespace tarvo::platform::pulse {
namespace {

std::string lower(std::string text) {
    // The cast to unsigned char keeps bytes above 0x7F valid arguments for std::tolower.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool containsAny(const std::string& text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&text](std::string_view word) {
        return text.find(word) != std::string::npos;
    });
}

std::optional<std::uint32_t> typeOfPortType(std::uint32_t type) {
    // An unknown port type gives nullopt, so classifyLine falls back to the port's name.
    switch (type) {
        case PA_DEVICE_PORT_TYPE_MIC:
        case PA_DEVICE_PORT_TYPE_HEADSET:
        case PA_DEVICE_PORT_TYPE_HANDSET:
        case PA_DEVICE_PORT_TYPE_HANDSFREE:
            return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
        case PA_DEVICE_PORT_TYPE_LINE:
            return MIXERLINE_COMPONENTTYPE_SRC_LINE;
        case PA_DEVICE_PORT_TYPE_SPDIF:
        case PA_DEVICE_PORT_TYPE_HDMI:
            return MIXERLINE_COMPONENTTYPE_SRC_DIGITAL;
        case PA_DEVICE_PORT_TYPE_ANALOG:
            return MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
        case PA_DEVICE_PORT_TYPE_AUX:
        case PA_DEVICE_PORT_TYPE_RADIO:
        case PA_DEVICE_PORT_TYPE_TV:
        case PA_DEVICE_PORT_TYPE_VIDEO:
            return MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY;
        default:
            return std::nullopt;
    }
}

// Port names as ALSA gives them: "analog-input-front-mic", "analog-input-linein",
// "iec958-stereo-input", "analog-input-radio", "analog-input".
std::optional<std::uint32_t> typeOfPortName(const std::string& portName) {
    const std::string name = lower(portName);
    // Checks run in this order and the first match wins: "analog-input-front-mic" is a microphone
    // and "analog-input-radio" is auxiliary, while "analog" alone only catches what nothing
    // earlier matched.
    if (containsAny(name, {"mic", "headset", "handset", "handsfree"}))
        return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    if (containsAny(name, {"line"})) return MIXERLINE_COMPONENTTYPE_SRC_LINE;
    if (containsAny(name, {"iec958", "spdif", "hdmi"})) return MIXERLINE_COMPONENTTYPE_SRC_DIGITAL;
    if (containsAny(name, {"aux", "radio", "tv", "video"}))
        return MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY;
    if (containsAny(name, {"analog"})) return MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
    return std::nullopt;
}

std::uint32_t channelCount(const SourceState& source) {
    // The channel count is the number of entries in the source's volume.
    return static_cast<std::uint32_t>(source.volume.size());
}

void addLines(const SourceState& source, std::vector<RecordingLine>& lines) {
    // With no port or one port the source is a single line with an empty port; classifyLine still
    // gets the one port when there is one.
    if (source.ports.size() <= 1) {
        const PortState* port = source.ports.empty() ? nullptr : &source.ports.front();
        lines.push_back({source.name, "", source.description, classifyLine(source, port),
                         channelCount(source)});
        return;
    }
    // Each port becomes its own line, described as the source's description, ": ", then the
    // port's.
    for (const PortState& port : source.ports) {
        lines.push_back({source.name, port.name, source.description + ": " + port.description,
                         classifyLine(source, &port), channelCount(source)});
    }
}

}  // namespace

const SinkState* ServerState::sink(const std::string& name) const {
    // A linear search that returns the first sink of that name; the pointer points into `sinks`
    // and is only good while that vector stays unchanged.
    for (const SinkState& s : sinks)
        if (s.name == name) return &s;
    return nullptr;
}

const SourceState* ServerState::source(const std::string& name) const {
    for (const SourceState& s : sources)
        if (s.name == name) return &s;
    return nullptr;
}

std::uint32_t classifyLine(const SourceState& source, const PortState* port) {
    // A monitor source is a playback line whatever its ports say.
    if (!source.monitorOf.empty()) return MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    if (port) {
        if (auto type = typeOfPortType(port->type)) return *type;
        if (auto type = typeOfPortName(port->name)) return *type;
    }
    const std::string formFactor = lower(source.formFactor);
    if (formFactor == "microphone" || formFactor == "webcam" || formFactor == "headset")
        return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    return MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED;
}

MixerLayout buildMixerLayout(const ServerState& server) {
    MixerLayout layout;
    const SinkState* sink = server.sink(server.defaultSink);
    // With no default sink, the first sink stands in; with no sinks at all, deviceName stays empty
    // and playback keeps its default.
    if (!sink && !server.sinks.empty()) sink = &server.sinks.front();
    if (sink) {
        // 31 bytes leave room for the NUL in a 32-byte szPname.
        layout.deviceName = cutUtf8(sink->description, 31);
        layout.playback = *sink;
    }
    // The sink's monitor comes first: its own lines, then a synthesizer line for the same source
    // with no port.
    const SourceState* played = sink ? server.source(sink->monitorSource) : nullptr;
    if (played) {
        addLines(*played, layout.lines);
        layout.lines.push_back({played->name, "", played->description,
                                MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, channelCount(*played)});
    }
    for (const SourceState& source : server.sources)
        if (&source != played) addLines(source, layout.lines);
    return layout;
}

std::optional<std::size_t> selectedLine(const MixerLayout& layout, const ServerState& server,
                                        const std::string& selected) {
    // No choice, or a chosen source the server lacks, selects the default source.
    const std::string name =
        selected.empty() || !server.source(selected) ? server.defaultSource : selected;
    const SourceState* source = server.source(name);
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const RecordingLine& line = layout.lines[i];
        if (line.source != name) continue;
        if (!first) first = i;
        // Prefers the line of the source's active port; otherwise the source's first line; nullopt
        // when no line belongs to the source.
        if (source && !line.port.empty() && line.port == source->activePort) return i;
    }
    return first;
}

namespace {

// Whether the line records its source as the source is now, with no port to switch.
bool takenAsItIs(const RecordingLine& line, const SourceState* source) {
    return line.port.empty() || (source && source->activePort == line.port);
}

}  // namespace

LineDecision decideLine(const MixerLayout& layout, const ServerState& server, std::size_t wanted,
                        const std::set<std::uint32_t>& ownStreams, bool allowOther) {
    const RecordingLine& line = layout.lines.at(wanted);
    const SourceState* source = server.source(line.source);
    // A source the server no longer has, or a line needing no port switch, is taken as is.
    if (!source || takenAsItIs(line, source)) return {LineAction::Take, wanted};
    const auto port = std::find_if(source->ports.begin(), source->ports.end(),
                                   [&line](const PortState& p) { return p.name == line.port; });
    const bool unplugged = port != source->ports.end() && port->unplugged;
    const bool inUse =
        std::any_of(server.recordStreams.begin(), server.recordStreams.end(),
                    [&](const RecordStreamState& stream) {
                        // A record stream on this source that is not one of the program's own
                        // makes switching its port refused.
                        return stream.source == source->index && !ownStreams.contains(stream.index);
                    });
    if (!unplugged && !inUse) return {LineAction::SwitchPort, wanted};
    if (allowOther) {
        // Takes the first other line of the same kind that needs no port switch, e.g. another
        // microphone already at its active port.
        for (std::size_t i = 0; i < layout.lines.size(); ++i) {
            const RecordingLine& other = layout.lines[i];
            if (i != wanted && other.componentType == line.componentType &&
                takenAsItIs(other, server.source(other.source)))
                return {LineAction::TakeOther, i};
        }
    }
    // When the port is both unplugged and in use, unplugged is reported.
    return {unplugged ? LineAction::RefuseUnplugged : LineAction::RefuseInUse, wanted};
}

std::string cutUtf8(const std::string& text, std::size_t bytes) {
    // Example: "aÄ" is 3 bytes ('a', 0xC3, 0x84); cut to 2, text[2] is a continuation byte, end
    // backs to 1 and "a" is kept, never half a character.
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    // Back over continuation bytes (10xxxxxx) to the start of the character that is cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace tarvo::platform::pulse
