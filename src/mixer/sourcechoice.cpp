/*
 * Turns the outcome of a source choice into the message shown to the user. It also reads and
 * writes the chosen source name under one fixed application, section and key of the settings
 * store. Kind choices add that no other source of the kind was ready, as SelectSourceKind tries
 * every destination; line choices speak of the one line. Outcomes that need no message give an
 * empty string.
 */
#include "mixer/sourcechoice.h"

namespace tarvo {
namespace {

std::string unplugged(const std::string& what, const std::string& alternative) {
    // For example, what "ANALOG" with kNoOtherOfKind gives "ANALOG was not chosen: nothing is
    // plugged into its jack, and no other source of that kind is ready. Plug it in and choose it
    // again."
    return what + " was not chosen: nothing is plugged into its jack" + alternative +
           ". Plug it in and choose it again.";
}

std::string inUse(const std::string& what, const std::string& alternative) {
    return what +
           " was not chosen: another program records from the same input, and switching the "
           "input would change what that program hears" +
           alternative + ". Choose it again once that program stopped recording.";
}

constexpr const char* kNoOtherOfKind = ", and no other source of that kind is ready";

}  // namespace

std::string LoadChosenSource(platform::SettingsStore& store) {
    // Empty when nothing was stored.
    return store.getSetting(kMixerApplication, kMixerSection, kRecordingSourceKey, "");
}

void SaveChosenSource(platform::SettingsStore& store, const std::string& name) {
    store.saveSetting(kMixerApplication, kMixerSection, kRecordingSourceKey, name);
}

std::string KindChoiceText(const std::string& what, KindChoice choice) {
    switch (choice) {
        case KindChoice::Unplugged:
            return unplugged(what, kNoOtherOfKind);
        case KindChoice::InUse:
            return inUse(what, kNoOtherOfKind);
        default:
            return {};
    }
}

std::string SourceChoiceText(const std::string& what, platform::SourceChoice choice) {
    switch (choice) {
        case platform::SourceChoice::Unplugged:
            return unplugged(what, "");
        case platform::SourceChoice::InUse:
            return inUse(what, "");
        case platform::SourceChoice::NotThere:
            return what +
                   " was not chosen: the sound server no longer has it. Choose another "
                   "source.";
        case platform::SourceChoice::NoServer:
            return what +
                   " was not chosen: the sound server cannot be reached. Start it, then "
                   "choose again.";
        default:
            return {};
    }
}

std::string RecordingSourceNote(platform::Mixer& mixer) {
    // Describes the first line reported as recorded. For example, a recorded "Mic" with stored
    // choice "usb" gives "Recording source: Mic, the default source (the chosen usb is not
    // there)\r\n". No answer from the server gives an empty string, and no recorded line gives
    // "none".
    const auto sources = mixer.recordingSources();
    if (!sources) return {};
    const std::string chosen = mixer.chosenSource();
    std::string text = "Recording source: ";
    for (const platform::RecordingSource& source : *sources) {
        if (!source.recorded) continue;
        text += source.description;
        if (!chosen.empty() && source.name == chosen) return text + " (chosen in the options)\r\n";
        text += ", the default source";
        if (!chosen.empty()) text += " (the chosen " + chosen + " is not there)";
        return text + "\r\n";
    }
    return text + "none\r\n";
}

}  // namespace tarvo
