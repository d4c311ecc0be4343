#include "app/optionsparts.h"

#include "mixer/recordingsourcepanel.h"
#include "update/updatepage.h"

namespace tarvo {

OptionsDialogParts makeOptionsDialogParts() {
    return {.recordingSource =
                [](QWidget* parent) {
                    auto* panel = new RecordingSourcePanel(parent);
                    return OptionsDialogPart{panel, [panel] { panel->load(); }};
                },
            .update =
                [](QWidget* parent) {
                    return OptionsDialogPart{new UpdatePage(parent), {}};
                }};
}

}  // namespace tarvo
