#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::platform::pulse {

// One recording line of the PulseAudio server, as the mixer offers it: a source, or one
// input port of a source with several.
struct SourceInfo {
    std::string name;         // the server's name, e.g. "alsa_input.pci-0000_00_1b.0.analog-stereo"
    std::string description;  // the human-readable name, e.g. "Built-in Audio Analog Stereo"
    std::string port;         // the port this line stands for; empty: the source as it is
    bool isMonitor = false;   // the monitor of a sink: what is played into that sink
    bool isDefault = false;   // the line the program records from without a choice: the
                              // server's default source (its active port)
    std::uint32_t componentType = 0;  // its MIXERLINE_COMPONENTTYPE_SRC_* kind
};

// The recording lines of the server named by $PULSE_SERVER (or the user's own), in the
// mixer's order (buildMixerLayout); nothing when the server cannot be reached. Connects,
// asks and disconnects; blocks for at most a few seconds.
std::optional<std::vector<SourceInfo>> listSources(const std::string& clientName = "Tarvo");

}  // namespace tarvo::platform::pulse
