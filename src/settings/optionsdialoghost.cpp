/*
 * Creates the options dialog on first use and destroys it when it closes, so the next use builds
 * and loads a fresh one. Every hook goes through dialog(), which connects the dialog's finished
 * signal to unload() and runs its load procedure; unload() detaches the dialog and schedules its
 * deletion.
 */
#include "settings/optionsdialoghost.h"

namespace tarvo {

OptionsDialogHost::OptionsDialogHost(const OptionsDialogServices& services,
                                     OptionsDialogCallbacks callbacks, OptionsDialogParts parts)
    : services_(services), callbacks_(std::move(callbacks)), parts_(std::move(parts)) {}

OptionsDialogHost::~OptionsDialogHost() {
    delete dialog_;
    // Dialogs unloaded but not yet deleted by the event loop are deleted here; guarded pointers
    // already cleared give null, which delete ignores.
    for (const QPointer<OptionsDialog>& closing : unloaded_) delete closing.data();
}

OptionsDialog& OptionsDialogHost::dialog() const {
    if (!dialog_) {
        dialog_ = new OptionsDialog(services_, callbacks_, parts_);
        QObject::connect(dialog_, &QDialog::finished, dialog_, [this] { unload(); });
        ++loadCount_;
        dialog_->load();
    }
    return *dialog_;
}

void OptionsDialogHost::unload() const {
    if (!dialog_) return;
    OptionsDialog* closing = dialog_;
    dialog_ = nullptr;
    closing->clockTimer().stop();
    closing->hide();
    // Deletion is deferred because unload() can run inside the dialog's own finished signal.
    closing->deleteLater();
    // Entries already deleted are dropped, so the list does not grow with every close.
    std::erase_if(unloaded_, [](const QPointer<OptionsDialog>& p) { return p.isNull(); });
    unloaded_.emplace_back(closing);
}

void OptionsDialogHost::selectImmediateRecording() {
    dialog().selectImmediateRecording();
}

void OptionsDialogHost::reload() {
    if (!dialog_) return;
    unload();
    dialog();
}

void OptionsDialogHost::hideTimesLabel() {
    dialog().hideTimesLabel();
}

std::string OptionsDialogHost::timesLabel() const {
    return dialog().timesLabel();
}

void OptionsDialogHost::setTimesLabel(const std::string& text) {
    dialog().setTimesLabel(text);
}

void OptionsDialogHost::showModal() {
    dialog().exec();
}

}  // namespace tarvo
