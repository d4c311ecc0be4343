#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvo::platform::pulse {

// One recording source of the PulseAudio server.
struct SourceInfo {
    std::string name;         // the server's name, e.g. "alsa_input.pci-0000_00_1b.0.analog-stereo"
    std::string description;  // the human-readable name, e.g. "Built-in Audio Analog Stereo"
    bool isMonitor = false;   // the monitor of a sink: what is played into that sink
    bool isDefault = false;   // the server's default source (what the program records)
};

// The recording sources of the server named by $PULSE_SERVER (or the user's own), in the
// server's order; nothing when the server cannot be reached. Connects, asks and disconnects;
// blocks for at most a few seconds.
std::optional<std::vector<SourceInfo>> listSources(const std::string& clientName = "Tarvo");

}  // namespace tarvo::platform::pulse
