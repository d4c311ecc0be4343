#pragma once

#include <optional>

#include "settings/optionsdialogparts.h"
#include "update/updatecontroller.h"

namespace tarvo {

// The options dialog's parts from outside settings/, as the program puts them in: the
// recording-source panel (mixer/) on the General page, with its load step, and the Update
// page (update/), working with `update` when given (laid out only without).
OptionsDialogParts makeOptionsDialogParts(std::optional<UpdatePageServices> update = std::nullopt);

}  // namespace tarvo
