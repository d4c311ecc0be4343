#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvo::platform::pulse {

// What the sound server holds, as far as the mixer shows it. Volumes are the server's
// per-channel values (0x10000 = 100 %).
struct PortState {
    std::string name;
    std::string description;
    std::uint32_t type = 0;  // the server's port type (0: unknown, or a server before 14.0)
    bool unplugged = false;  // the server knows its jack holds nothing
};

struct SourceState {
    std::uint32_t index = 0;  // the server's index
    std::string name;
    std::string description;
    std::string monitorOf;   // the sink whose monitor this is; empty for inputs
    std::string formFactor;  // the device's "device.form_factor" property
    std::vector<PortState> ports;
    std::string activePort;
    std::vector<std::uint32_t> volume;
};

struct SinkState {
    std::string name;
    std::string description;
    std::string monitorSource;
    std::vector<std::uint32_t> volume;
};

// A record stream of any program, and the index of the source it records from.
struct RecordStreamState {
    std::uint32_t index = 0;
    std::uint32_t source = 0;
};

struct ServerState {
    std::string defaultSink;
    std::string defaultSource;
    std::vector<SinkState> sinks;
    std::vector<SourceState> sources;
    std::vector<RecordStreamState> recordStreams;

    const SinkState* sink(const std::string& name) const;
    const SourceState* source(const std::string& name) const;
};

// One source line of the recording destination: a source, or one input port of a source
// with several.
struct RecordingLine {
    std::string source;
    std::string port;                 // the port this line stands for; empty: the source as it is
    std::string description;          // the source's description, then the port's when there is one
    std::uint32_t componentType = 0;  // a MIXERLINE_COMPONENTTYPE_SRC_* code
    std::uint32_t channels = 0;
};

// The mixer device over the server: its name (the default sink's description, at most 31
// bytes, cut between two UTF-8 characters), the sink of the playback destination and the
// recording destination's lines in source order. Each source gives a line, or one per port
// when it has several; the monitor of the default sink comes first and also gives the
// synthesiser's line (the MIDI player plays into the default sink); the other sources
// follow in the server's order.
struct MixerLayout {
    std::string deviceName;
    std::optional<SinkState> playback;
    std::vector<RecordingLine> lines;
};

MixerLayout buildMixerLayout(const ServerState& server);

// The component type of a line: the monitor of an output is WAVEOUT; then the port's type,
// else its name; then the device's form factor (microphone, webcam, headset: MICROPHONE);
// UNDEFINED otherwise.
std::uint32_t classifyLine(const SourceState& source, const PortState* port);

// The index of the line that the program records from: the line of `selected` (the
// server's default source when empty or not on the server) for its active port, or its
// first line; none when that source has no line.
std::optional<std::size_t> selectedLine(const MixerLayout& layout, const ServerState& server,
                                        const std::string& selected);

// What choosing a line does to the server. A line of a source's active port (or of a
// source without ports) is taken as it is. Another port of the source is switched to only
// when its jack is not known to be unplugged and no other program (a record stream not in
// `ownStreams`) records from that source, since the switch changes what everybody records
// there. Otherwise, when `allowOther`, the first line of the same kind that needs no switch
// is taken instead; else nothing changes and the reason is told.
enum class LineAction { Take, SwitchPort, TakeOther, RefuseUnplugged, RefuseInUse };
struct LineDecision {
    LineAction action = LineAction::Take;
    std::size_t line = 0;  // the line taken (Take, SwitchPort, TakeOther)
};
LineDecision decideLine(const MixerLayout& layout, const ServerState& server, std::size_t wanted,
                        const std::set<std::uint32_t>& ownStreams, bool allowOther);

// `text` cut to at most `bytes` bytes, never inside a UTF-8 character.
std::string cutUtf8(const std::string& text, std::size_t bytes);

}  // namespace tarvo::platform::pulse
