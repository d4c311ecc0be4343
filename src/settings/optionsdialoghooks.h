#pragma once

#include <string>

namespace tarvo {

// What the main window uses of the options dialog: its two recording-mode choices, its
// programmed-times label and showing it.
class OptionsDialogHooks {
public:
    virtual ~OptionsDialogHooks() = default;
    // Selects immediate recording; when it was not selected, its click step runs
    // (RecordImmediately = true, the main window's Record button enabled).
    virtual void selectImmediateRecording() = 0;
    virtual void hideTimesLabel() = 0;
    // When the dialog is loaded: unloads it and loads it afresh, hidden, so that its pages
    // show the shared values as they are now (its load procedure runs again).
    virtual void reload() = 0;
    // The programmed-times label, CR LF line breaks.
    virtual std::string timesLabel() const = 0;
    virtual void setTimesLabel(const std::string& text) = 0;
    // Shows the dialog modally; returns when it is closed.
    virtual void showModal() = 0;
};

}  // namespace tarvo
