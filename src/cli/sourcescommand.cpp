#include "cli/sourcescommand.h"

#include <algorithm>

namespace tarvo::cli {

std::vector<std::string> SourceLines(const std::vector<platform::pulse::SourceInfo>& sources) {
    std::size_t width = 0;
    for (const auto& source : sources) width = std::max(width, source.name.size());
    std::vector<std::string> lines;
    for (const auto& source : sources) {
        std::string line = (source.isDefault ? "* " : "  ") + source.name;
        line.resize(width + 2, ' ');
        line += "  " + source.description;
        if (source.isMonitor) line += " (monitor)";
        lines.push_back(line);
    }
    return lines;
}

int RunSources(Console& console) {
    const auto sources = platform::pulse::listSources("Tarvo");
    if (!sources) {
        console.message("Tarvo",
                        "The sound server cannot be reached, so no recording sources can be "
                        "listed.\nStart PulseAudio (or the PulseAudio service of PipeWire) and "
                        "try again.");
        return 1;
    }
    if (sources->empty()) console.result("The sound server offers no recording sources.");
    for (const std::string& line : SourceLines(*sources)) console.result(line);
    return 0;
}

}  // namespace tarvo::cli
