#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "capture/captureengine.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "settings/datetext.h"
#include "settings/registrations.h"
#include "settings/sharedvalues.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;

namespace tarvo {

// What the options dialog works with; all outlive it.
struct OptionsDialogServices {
    SharedValues& values;
    platform::Dialogs& dialogs;
    platform::Clock& clock;
    const DateText& dates;
    CaptureEngine& wave;  // ShortPathOf for the MIDI file
    Registrations& registrations;
};

// What the dialog's handlers call outside it; an empty one does nothing.
struct OptionsDialogCallbacks {
    // The main window's Record button on or off.
    std::function<void(bool enabled)> setRecordEnabled;
    // The font box's text changed (by the user or from code): the interface font handler.
    std::function<void(const std::string& text)> fontBoxChanged;
    // A language file of the list was double-clicked (its name, without folder).
    std::function<void(const std::string& fileName)> languageChosen;
};

// The options dialog frmOptions: a tab strip xpWTab over four pages Pic(0..3) ("General":
// font, language, registrations, recording source and level; "Recording": format presets,
// rate, channels, resolution; "Automatic": immediate or programmed recording, the start and
// stop times, the save mode, the programmed-times label and the clock; "Update"), and below
// them the version label lblVer and the buttons cmdMidi and cmdClose. Controls carry their
// names as object names. The handlers change the shared values in memory only.
//
// Selecting an option from code runs its handler exactly as a click does, whenever the
// option was not selected before; changing the font box text from code runs its handler.
// Construction gives the layout state (optWave, optRate22050, optStereo, opt8bits,
// optRecordImmediate, Optauto selected; no handler runs); load() is the load procedure.
// The recording-source controls and the update page are laid out without actions.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    OptionsDialog(const OptionsDialogServices& services, OptionsDialogCallbacks callbacks,
                  QWidget* parent = nullptr);
    ~OptionsDialog() override;

    // The load procedure: device kind "Mixer"; the rate, channel and resolution options of
    // the shared values; the recording mode; the save mode; pages hidden; the font box
    // filled with every second installed font; its text set to the interface font (the
    // main window's font name, or the dialog's own font when none is set yet), which runs its
    // handler; lblVer; page 0 shown and the three programmed-mode frames hidden; the
    // background colour. Starts the clock.
    void load();

    // Members the main window uses.
    std::string fontBoxText() const;
    void setFontBoxText(const std::string& text);
    // The language list shows `names` (language file names), in that order.
    void setLanguageFiles(const std::vector<std::string>& names);
    void selectImmediateRecording();
    void selectProgrammedRecording();
    bool immediateRecordingSelected() const;
    std::string timesLabel() const;  // CR LF line breaks
    void setTimesLabel(const std::string& text);
    void hideTimesLabel();

    // Handlers, as the controls run them.
    void selectTab(int tabIndex);  // 0-based
    void startTimeEntry();
    void stopTimeEntry();
    void fileNameEntry();
    void chooseMidiFile();
    void tickClock();

    // The page containers Pic(0..3).
    QWidget* page(int index) const;
    QTimer& clockTimer() { return timClock_; }

private:
    void buildLayout();
    QWidget* buildGeneralPage();
    QWidget* buildRecordingPage();
    QWidget* buildAutomaticPage();
    QWidget* buildUpdatePage();
    void connectHandlers();
    void hidePages();
    void showPage(int index);
    void wavePreset();
    void compressedPreset();
    void immediateMode();
    void programmedMode();
    void setProgrammedFramesVisible(bool visible);
    void selectRate(std::int32_t rate);
    void message(const char* text);

    OptionsDialogServices services_;
    OptionsDialogCallbacks callbacks_;

    QTabBar* xpWTab_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* pic_[4] = {};
    QLabel* lblVer_ = nullptr;
    QPushButton* cmdMidi_ = nullptr;
    QPushButton* cmdClose_ = nullptr;

    QCheckBox* chkVerdana_ = nullptr;
    QComboBox* cmbFonts_ = nullptr;
    QListWidget* fileLanguage_ = nullptr;
    QRadioButton* optStart_ = nullptr;
    QPushButton* cmdReg_ = nullptr;
    QComboBox* cboDevMode_ = nullptr;
    QComboBox* cboDev_ = nullptr;
    QMenu* munRec_ = nullptr;

    QGroupBox* frame2_ = nullptr;
    QGroupBox* frame3_ = nullptr;
    QGroupBox* frame4_ = nullptr;
    QRadioButton* optWave_ = nullptr;
    QRadioButton* optEnc_ = nullptr;
    std::vector<std::pair<std::int32_t, QRadioButton*>> rateOptions_;
    QRadioButton* optMono_ = nullptr;
    QRadioButton* optStereo_ = nullptr;
    QRadioButton* opt8bits_ = nullptr;
    QRadioButton* opt16bits_ = nullptr;

    QRadioButton* optRecordImmediate_ = nullptr;
    QRadioButton* optRecordProgrammed_ = nullptr;
    QGroupBox* frmTimes_ = nullptr;
    QGroupBox* frmManualAuto_ = nullptr;
    QGroupBox* frmInfo_ = nullptr;
    QRadioButton* optAuto_ = nullptr;
    QRadioButton* optManual_ = nullptr;
    QLabel* lblTimes_ = nullptr;
    QLabel* lbltime_ = nullptr;

    QTimer timClock_;
    std::string timesText_;
};

}  // namespace tarvo
