#pragma once

#include <functional>

class QWidget;

namespace tarvo {

// A part of the options dialog built outside settings/: its widget (the dialog takes
// ownership) and its step of the dialog's load procedure (may be empty).
struct OptionsDialogPart {
    QWidget* widget = nullptr;
    std::function<void()> load;
};

// Makers of the parts the dialog's creator supplies, called once for each dialog that is
// built (the dialog is rebuilt each time it is loaded). An empty maker, or a part without a
// widget, leaves that place empty.
struct OptionsDialogParts {
    // The recording-source and level controls, on the General page.
    std::function<OptionsDialogPart(QWidget* parent)> recordingSource;
    // The content of the Update page.
    std::function<OptionsDialogPart(QWidget* parent)> update;
};

}  // namespace tarvo
