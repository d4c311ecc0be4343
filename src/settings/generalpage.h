#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "settings/optionsdialogservices.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QRadioButton;
class QPushButton;

namespace tarvo {

// Page 0 of the options dialog, "General", inside the frame freOption ("Options"): the
// interface column (chkVerdana "  Default Font", the editable font box cmbFonts, the
// language list fileLanguage) and the system column (Optstart alone in the frame fraStart,
// cmdReg, then the recording-source controls the dialog's creator supplies).
class GeneralPage : public QWidget {
    Q_OBJECT
public:
    // `recordingSource` may be nullptr (no such controls); the page takes ownership.
    // `registrations` outlives the page.
    GeneralPage(Registrations& registrations, OptionsDialogCallbacks callbacks,
                QWidget* recordingSource, QWidget* parent = nullptr);
    ~GeneralPage() override;

    // Fills the font box with `names` and leaves its text empty, running no handler.
    void setFontList(const std::vector<std::string>& names);
    std::string fontBoxText() const;
    // Runs the font box handler.
    void setFontBoxText(const std::string& text);
    // The language list shows `names` (language file names), in that order.
    void setLanguageFiles(const std::vector<std::string>& names);

private:
    OptionsDialogCallbacks callbacks_;
    QCheckBox* chkVerdana_ = nullptr;
    QComboBox* cmbFonts_ = nullptr;
    QListWidget* fileLanguage_ = nullptr;
    QRadioButton* optStart_ = nullptr;
    QPushButton* cmdReg_ = nullptr;
};

}  // namespace tarvo
