#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "settings/optionsdialogservices.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QRadioButton;
class QPushButton;

namespace tarvo {

// Page 0 of the options dialog, "General", inside the frame freOption ("Options"): the
// interface column (chkVerdana "  Default Font", the editable font box cmbFonts, the
// language list fileLanguage) and the system column (Optstart alone in the frame fraStart,
// cmdReg, then the recording-source controls the dialog's creator supplies). Optstart shows
// ticked exactly when the start-with-the-session entry exists: a click on it unticked writes
// the entry, a click on it ticked removes it. A language of the list is chosen by a
// double-click or by Enter on the current entry, never by a single click.
class GeneralPage : public QWidget {
    Q_OBJECT
public:
    // `recordingSource` may be nullptr (no such controls); the page takes ownership.
    // `registrations` outlives the page.
    GeneralPage(Registrations& registrations, OptionsDialogCallbacks callbacks,
                QWidget* recordingSource, QWidget* parent = nullptr);
    ~GeneralPage() override;

    // Its step of the load procedure: Optstart shows whether the start entry exists.
    void load();

    // Fills the font box with `names` and leaves its text empty, running no handler.
    void setFontList(const std::vector<std::string>& names);
    std::string fontBoxText() const;
    // Runs the font box handler.
    void setFontBoxText(const std::string& text);
    // The language list shows `names` (language file names), in that order.
    void setLanguageFiles(const std::vector<std::string>& names);

private:
    void chooseLanguage(const QListWidgetItem* item);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void startOptionClicked(bool ticked);

    Registrations& registrations_;
    OptionsDialogCallbacks callbacks_;
    QCheckBox* chkVerdana_ = nullptr;
    QComboBox* cmbFonts_ = nullptr;
    QListWidget* fileLanguage_ = nullptr;
    QRadioButton* optStart_ = nullptr;
    QPushButton* cmdReg_ = nullptr;
};

}  // namespace tarvo
