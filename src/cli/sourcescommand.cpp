/*
 * Lists recording sources and chooses one for record. Both commands wait up to six seconds for the
 * server's first answer and give status 1 when none comes. SourceLines lays the listing out in
 * aligned columns. ChooseSource tries a kind word through a mixer device, as the window's menu
 * does, or else an exact name; when neither works, it names the refusal or lists the available
 * sources.
 */
#include "cli/sourcescommand.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "mixer/mixeractions.h"
#include "mixer/mixerdevice.h"
#include "mixer/sourcechoice.h"

namespace tarvo::cli {
namespace {

constexpr const char* kUnreachable =
    "the sound server cannot be reached, so no recording sources can be listed. Start "
    "PulseAudio or PipeWire (or correct PULSE_SERVER), then try again.";
// How long a command waits for the server's first answer.
constexpr auto kServerWait = std::chrono::seconds(6);

}  // namespace

std::vector<std::string> SourceLines(const std::vector<platform::RecordingSource>& sources) {
    std::size_t width = 0;
    // The name column is as wide as the longest name. With the names 'mic' and 'monitor', every
    // line's name field is padded to 9 characters: 2 for the marker and 7 for the name.
    for (const auto& source : sources) width = std::max(width, source.name.size());
    std::vector<std::string> lines;
    for (const auto& source : sources) {
        std::string line = (source.recorded ? "* " : "  ") + source.name;
        line.resize(width + 2, ' ');
        std::string kind(SourceKindName(source.componentType));
        // The kind is padded, or cut, to 11 characters, the length of SYNTHESIZER, so the
        // descriptions line up.
        kind.resize(std::string_view("SYNTHESIZER").size(), ' ');
        line += "  " + kind + "  " + source.description;
        lines.push_back(line);
    }
    return lines;
}

int RunSources(Services& services, Console& console) {
    // Set before the sources are read, so their recorded mark can follow the stored choice.
    services.setRecordingSource(LoadChosenSource(services.settingsStore()));
    platform::Mixer& mixer = services.mixer();
    // A server that does not answer within the wait gives no list, the same as a list that cannot
    // be read.
    const auto sources = mixer.waitForServer(kServerWait) ? mixer.recordingSources() : std::nullopt;
    if (!sources) {
        console.note(kUnreachable);
        return 1;
    }
    // An empty list is still status 0, with one line saying so.
    if (sources->empty()) console.result("The sound server offers no recording sources.");
    for (const std::string& line : SourceLines(*sources)) console.result(line);
    return 0;
}

int ChooseSource(const std::string& wanted, platform::Mixer& backend, Console& console) {
    const auto sources =
        backend.waitForServer(kServerWait) ? backend.recordingSources() : std::nullopt;
    if (!sources) {
        console.note(kUnreachable);
        return 1;
    }
    std::optional<std::string> refusal;
    // A kind word is tried first, and the name match is skipped then. A source named like a kind
    // word is therefore reached only through the kind.
    if (const auto kind = SourceKindOf(wanted)) {
        // As the window's source menu does it.
        MixerDevice mixer(backend);
        // When the device does not open, no refusal is set, and the run falls through to the list
        // of available sources.
        if (mixer.DeviceOpen(0, platform::MIXER_OBJECTF_MIXER)) {
            const KindChoice choice = SelectSourceKind(mixer, *kind);
            if (choice == KindChoice::Selected) {
                // The port switch, if any, reaches the server before the recording starts.
                backend.flush(kServerWait);
                return 0;
            }
            // NotOffered sets no refusal, so the caller gets the available sources instead of a
            // reason.
            if (choice != KindChoice::NotOffered) refusal = KindChoiceText(wanted, choice);
        }
    } else if (std::any_of(sources->begin(), sources->end(),
                           [&wanted](const auto& source) { return source.name == wanted; })) {
        // Only an exact name match reaches the backend, and the second argument is passed empty.
        const platform::SourceChoice choice = backend.chooseRecordingSource(wanted, "");
        if (choice == platform::SourceChoice::Chosen) return 0;
        refusal = SourceChoiceText(wanted, choice);
    }
    if (refusal) {
        console.note(*refusal);
        return 2;
    }
    std::string available;
    for (const auto& source : *sources) {
        const std::string entry =
            source.name + " (" + std::string(SourceKindName(source.componentType)) + ")";
        // Repeated entries are skipped. A source listed once per input port, with the same name
        // and kind each time, appears only once.
        if (available.find(entry) == std::string::npos)
            available += (available.empty() ? "" : ", ") + entry;
    }
    console.note("there is no recording source '" + wanted +
                 "'; available: " + (available.empty() ? "none" : available) + ".");
    return 2;
}

}  // namespace tarvo::cli
