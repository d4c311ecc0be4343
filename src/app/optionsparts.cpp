#include "app/optionsparts.h"

#include "mixer/recordingsourcepanel.h"
#include "update/updatepage.h"

namespace tarvo {

OptionsDialogParts makeOptionsDialogParts(platform::Mixer& mixer, platform::Dialogs& dialogs,
                                          std::optional<UpdatePageServices> update) {
    return {.recordingSource =
                [&mixer, &dialogs](QWidget* parent) {
                    auto* panel = new RecordingSourcePanel(mixer, dialogs, parent);
                    return OptionsDialogPart{panel, [panel] { panel->load(); }};
                },
            .update =
                [update](QWidget* parent) {
                    return OptionsDialogPart{new UpdatePage(parent, update), {}};
                }};
}

}  // namespace tarvo
