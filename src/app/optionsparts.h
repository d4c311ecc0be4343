#pragma once

#include <optional>

#include "settings/optionsdialogparts.h"
#include "update/updatecontroller.h"

namespace tarvo {

namespace platform {
class Dialogs;
class Mixer;
class SettingsStore;
}  // namespace platform

// The options dialog's parts from outside settings/, as the program puts them in: the
// recording-source panel (mixer/) on the General page over `mixer`, with its load step,
// keeping the chosen source in `sourceStore` when given, and the Update page (update/),
// working with `update` when given (laid out only without). The services must outlive every
// dialog built.
OptionsDialogParts makeOptionsDialogParts(platform::Mixer& mixer, platform::Dialogs& dialogs,
                                          std::optional<UpdatePageServices> update = std::nullopt,
                                          platform::SettingsStore* sourceStore = nullptr);

}  // namespace tarvo
