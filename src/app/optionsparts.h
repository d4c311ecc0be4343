#pragma once

#include "settings/optionsdialogparts.h"

namespace tarvo {

namespace platform {
class Dialogs;
class Mixer;
}  // namespace platform

// The options dialog's parts from outside settings/, as the program puts them in: the
// recording-source panel (mixer/) on the General page over `mixer`, with its load step, and
// the Update page (update/). The services must outlive every dialog built.
OptionsDialogParts makeOptionsDialogParts(platform::Mixer& mixer, platform::Dialogs& dialogs);

}  // namespace tarvo
