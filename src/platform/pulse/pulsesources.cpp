/*
 * Connects to the server for this call alone, reads its state through MixerServer, and turns the
 * recording lines of buildMixerLayout into SourceInfo entries in the layout's order.
 */
#include "platform/pulse/pulsesources.h"

#include "platform/pulse/mixerlayout.h"
#include "platform/pulse/mixerserver.h"
#include "platform/pulse/pulsecontext.h"

namespace tarvo::platform::pulse {

std::optional<std::vector<SourceInfo>> listSources(const std::string& clientName) {
    PulseContext connection(clientName);
    MixerServer server(connection);
    const auto state = server.state();
    if (!state) return std::nullopt;
    const MixerLayout layout = buildMixerLayout(*state);
    // The index of the line selectedLine picks; only the line with that index is marked as the
    // default.
    const auto recorded = selectedLine(layout, *state, "");
    std::vector<SourceInfo> sources;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const RecordingLine& line = layout.lines[i];
        const SourceState* source = state->source(line.source);
        // A line counts as a monitor only when its source is found in the state and names a sink;
        // if the source is missing, the flag is false.
        sources.push_back({line.source, line.description, line.port,
                           source && !source->monitorOf.empty(), recorded == i,
                           line.componentType});
    }
    return sources;
}

}  // namespace tarvo::platform::pulse
