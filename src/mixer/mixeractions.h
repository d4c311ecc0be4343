#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "mixer/mixerdevice.h"

namespace tarvo {

// One item of the recording-source menu: its name (also its caption) and the component
// type it selects; none for an item without an action.
struct SourceMenuItem {
    std::string_view name;
    std::optional<std::uint32_t> componentType;
};

// The menu's ten items in menu order. LINE selects the microphone type and MICROPHONE the
// line-input type.
const std::array<SourceMenuItem, 10>& SourceMenuItems();

// The word for a source kind, as the menu's items are named but each word meaning its own
// kind (MICROPHONE the microphone, LINE the line input); "" for other codes. And back:
// none for a word that names no kind (PCSPEAKER included).
std::string_view SourceKindName(std::uint32_t componentType);
std::optional<std::uint32_t> SourceKindOf(std::string_view name);

// What choosing a kind did: a source of that kind selected on some destination; none
// offered; or the mixer refused the one offered (its jack unplugged, or its source in use
// by another program at another port) and nothing changed.
enum class KindChoice { Selected, NotOffered, Unplugged, InUse };

// On every destination of the open device, makes the first source of `componentType` (by
// source index) the selected one; destinations without such a source or without a
// multiplexer are left alone.
KindChoice SelectSourceKind(MixerDevice& mixer, std::uint32_t componentType);

// Sets every destination line and every source line of the open device to `percent` on all
// channels; lines without a volume keep theirs. The number of lines the mixer took.
int SetRecordingLevel(MixerDevice& mixer, std::int32_t percent);

}  // namespace tarvo
