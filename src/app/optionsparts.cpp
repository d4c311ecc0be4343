/*
 * Builds the options dialog's two page factories: each lambda, given a parent widget, creates its
 * page under that parent and pairs it with the load step the dialog runs.
 */
#include "app/optionsparts.h"

#include "mixer/recordingsourcepanel.h"
#include "update/updatepage.h"

namespace tarvo {

OptionsDialogParts makeOptionsDialogParts(platform::Mixer& mixer, platform::Dialogs& dialogs,
                                          std::optional<UpdatePageServices> update,
                                          platform::SettingsStore* sourceStore) {
    return {.recordingSource =
                [&mixer, &dialogs, sourceStore](QWidget* parent) {
                    auto* panel = new RecordingSourcePanel(mixer, dialogs, parent, sourceStore);
                    // The load step refills the panel through the same pointer each time the
                    // dialog runs it.
                    return OptionsDialogPart{panel, [panel] { panel->load(); }};
                },
            .update =
                [update](QWidget* parent) {
                    // The Update page gets an empty load step, and its copy of update is taken
                    // when the factories are made.
                    return OptionsDialogPart{new UpdatePage(parent, update), {}};
                }};
}

}  // namespace tarvo
