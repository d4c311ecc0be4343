#pragma once

#include "settings/optionsdialogparts.h"

namespace tarvo {

// The options dialog's parts from outside settings/, as the program puts them in: the
// recording-source panel (mixer/) on the General page, with its load step, and the Update
// page (update/).
OptionsDialogParts makeOptionsDialogParts();

}  // namespace tarvo
