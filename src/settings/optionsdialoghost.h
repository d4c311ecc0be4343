#pragma once

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "settings/optionsdialog.h"
#include "settings/optionsdialoghooks.h"

namespace tarvo {

// Keeps the options dialog loaded for the main window. Touching it (any member below) loads
// it when it is not loaded: the dialog is created hidden and its load procedure runs.
// Closing the dialog unloads it (it is destroyed), so the next touch loads it afresh and the
// load procedure runs again; each new dialog gets new parts from `parts`. Not copyable;
// outlives every call into the dialog.
class OptionsDialogHost : public OptionsDialogHooks {
public:
    OptionsDialogHost(const OptionsDialogServices& services, OptionsDialogCallbacks callbacks = {},
                      OptionsDialogParts parts = {});
    ~OptionsDialogHost() override;
    OptionsDialogHost(const OptionsDialogHost&) = delete;
    OptionsDialogHost& operator=(const OptionsDialogHost&) = delete;

    // Wiring done before the first touch.
    void setCallbacks(OptionsDialogCallbacks callbacks) { callbacks_ = std::move(callbacks); }

    // The loaded dialog (loading it when needed).
    OptionsDialog& dialog() const;
    bool loaded() const { return dialog_ != nullptr; }
    // How many times the load procedure has run.
    int loadCount() const { return loadCount_; }

    // OptionsDialogHooks
    void selectImmediateRecording() override;
    void hideTimesLabel() override;
    void reload() override;
    std::string timesLabel() const override;
    void setTimesLabel(const std::string& text) override;
    void showModal() override;

private:
    void unload() const;

    OptionsDialogServices services_;
    OptionsDialogCallbacks callbacks_;
    OptionsDialogParts parts_;
    mutable OptionsDialog* dialog_ = nullptr;
    mutable int loadCount_ = 0;
    // Unloaded dialogs whose deletion is still pending.
    mutable std::vector<QPointer<OptionsDialog>> unloaded_;
};

}  // namespace tarvo
