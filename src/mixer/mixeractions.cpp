/*
 * Maps the recording-source menu to mixer component types and back, and drives a MixerDevice
 * across all its destinations. It can select one source kind through each destination's
 * multiplexer, or write one level to every line. Both walks use DestinationCount and SourceCount,
 * which give -1 without an open device, so the loops then do nothing. Each write's outcome is read
 * from WriteResult right after the call.
 */
#include "mixer/mixeractions.h"

namespace tarvo {

const std::array<SourceMenuItem, 10>& SourceMenuItems() {
    using namespace platform;
    static const std::array<SourceMenuItem, 10> items{{
        {"ANALOG", MIXERLINE_COMPONENTTYPE_SRC_ANALOG},
        {"UNDEFINED", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED},
        {"COMPACTDISC", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC},
        {"LINE", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
        {"MICROPHONE", MIXERLINE_COMPONENTTYPE_SRC_LINE},
        {"WAVEOUT", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},
        {"AUXILIARY", MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY},
        {"PCSPEAKER", std::nullopt},
        {"DIGITAL", MIXERLINE_COMPONENTTYPE_SRC_DIGITAL},
        {"SYNTHESIZER", MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER},
    }};
    return items;
}

std::string_view SourceKindName(std::uint32_t componentType) {
    // The two swapped menu items are answered first, so the name matches the kind's own code and
    // not the menu item that selects it: the microphone code gives "MICROPHONE" though that code
    // sits under LINE in the menu.
    switch (componentType) {
        case platform::MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE:
            return "MICROPHONE";
        case platform::MIXERLINE_COMPONENTTYPE_SRC_LINE:
            return "LINE";
        default:
            break;
    }
    for (const SourceMenuItem& item : SourceMenuItems())
        if (item.componentType == componentType) return item.name;
    return "";
}

std::optional<std::uint32_t> SourceKindOf(std::string_view name) {
    // Names each menu type through SourceKindName and compares, so "LINE" yields the line-input
    // code (found under the MICROPHONE item); PCSPEAKER has no type and is never matched.
    for (const SourceMenuItem& item : SourceMenuItems())
        if (item.componentType && SourceKindName(*item.componentType) == name)
            return item.componentType;
    return std::nullopt;
}

KindChoice SelectSourceKind(MixerDevice& mixer, std::uint32_t componentType) {
    KindChoice choice = KindChoice::NotOffered;
    const std::int32_t destinations = mixer.DestinationCount();
    for (std::int32_t d = 0; d < destinations; ++d) {
        const std::int32_t sources = mixer.SourceCount(d);
        for (std::int32_t s = 0; s < sources; ++s) {
            // Compared in signed form, as SourceType returns -1 when the line cannot be fetched.
            if (mixer.SourceType(d, s) != static_cast<std::int32_t>(componentType)) continue;
            mixer.SourceSelected(d, s, true);
            switch (mixer.WriteResult()) {
                case platform::MIXERR_LINEUNPLUGGED:
                    // A refusal is recorded only while nothing else is known: Selected on any
                    // destination wins over refusals, and the first refusal wins over later ones.
                    if (choice == KindChoice::NotOffered) choice = KindChoice::Unplugged;
                    break;
                case platform::MIXERR_LINEINUSE:
                    if (choice == KindChoice::NotOffered) choice = KindChoice::InUse;
                    break;
                case platform::MMSYSERR_NOERROR:
                    choice = KindChoice::Selected;
                    break;
                default:
                    break;
            }
            // Only the first source of the kind on each destination is tried; the break leaves the
            // source loop and the next destination follows.
            break;
        }
    }
    return choice;
}

int SetRecordingLevel(MixerDevice& mixer, std::int32_t percent) {
    int written = 0;
    const std::int32_t destinations = mixer.DestinationCount();
    for (std::int32_t d = 0; d < destinations; ++d) {
        // Channel -1 writes every channel. A line counts only when the mixer answered
        // MMSYSERR_NOERROR, so lines without volume add nothing. For example, 2 destinations with
        // 3 sources each, all taking the write, give 8.
        mixer.DestinationVolume(d, -1, percent);
        if (mixer.WriteResult() == platform::MMSYSERR_NOERROR) ++written;
        const std::int32_t sources = mixer.SourceCount(d);
        for (std::int32_t s = 0; s < sources; ++s) {
            mixer.SourceVolume(d, s, -1, percent);
            if (mixer.WriteResult() == platform::MMSYSERR_NOERROR) ++written;
        }
    }
    return written;
}

}  // namespace tarvo
