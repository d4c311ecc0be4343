#include "app/optionsparts.h"

#include "mixer/recordingsourcepanel.h"
#include "update/updatepage.h"

namespace tarvo {

OptionsDialogParts makeOptionsDialogParts(std::optional<UpdatePageServices> update) {
    return {.recordingSource =
                [](QWidget* parent) {
                    auto* panel = new RecordingSourcePanel(parent);
                    return OptionsDialogPart{panel, [panel] { panel->load(); }};
                },
            .update =
                [update](QWidget* parent) {
                    return OptionsDialogPart{new UpdatePage(parent, update), {}};
                }};
}

}  // namespace tarvo
