#include "cli/sourcescommand.h"

#include <algorithm>

#include "mixer/mixeractions.h"
#include "mixer/mixerdevice.h"
#include "platform/pulse/pulsemixer.h"

namespace tarvo::cli {
namespace {

constexpr const char* kUnreachable =
    "The sound server cannot be reached, so no recording sources can be listed.\nStart "
    "PulseAudio (or the PulseAudio service of PipeWire) and try again.";

}  // namespace

std::vector<std::string> SourceLines(const std::vector<platform::pulse::SourceInfo>& sources) {
    std::size_t width = 0;
    for (const auto& source : sources) width = std::max(width, source.name.size());
    std::vector<std::string> lines;
    for (const auto& source : sources) {
        std::string line = (source.isDefault ? "* " : "  ") + source.name;
        line.resize(width + 2, ' ');
        std::string kind(SourceKindName(source.componentType));
        kind.resize(std::string_view("SYNTHESIZER").size(), ' ');
        line += "  " + kind + "  " + source.description;
        lines.push_back(line);
    }
    return lines;
}

int RunSources(Console& console) {
    const auto sources = platform::pulse::listSources("Tarvo");
    if (!sources) {
        console.message("Tarvo", kUnreachable);
        return 1;
    }
    if (sources->empty()) console.result("The sound server offers no recording sources.");
    for (const std::string& line : SourceLines(*sources)) console.result(line);
    return 0;
}

int ChooseSource(const std::string& wanted, platform::pulse::SelectedSource& selected,
                 Console& console) {
    const auto sources = platform::pulse::listSources("Tarvo");
    if (!sources) {
        console.message("Tarvo", kUnreachable);
        return 1;
    }
    if (const auto kind = SourceKindOf(wanted)) {
        // As the window's source menu does it, which also switches a port.
        platform::pulse::PulseMixer backend(selected, "Tarvo");
        MixerDevice mixer(backend);
        if (mixer.DeviceOpen(0, platform::MIXER_OBJECTF_MIXER)) SelectSourceKind(mixer, *kind);
        if (!selected.name().empty()) return 0;
    } else {
        for (const auto& source : *sources) {
            if (source.name != wanted) continue;
            selected.setName(wanted);
            return 0;
        }
    }
    std::string available;
    for (const auto& source : *sources) {
        const std::string entry =
            source.name + " (" + std::string(SourceKindName(source.componentType)) + ")";
        if (available.find(entry) == std::string::npos)
            available += (available.empty() ? "" : ", ") + entry;
    }
    console.note("there is no recording source '" + wanted +
                 "'; available: " + (available.empty() ? "none" : available) + ".");
    return 2;
}

}  // namespace tarvo::cli
