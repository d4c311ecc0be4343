#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "settings/optionsdialogparts.h"
#include "settings/optionsdialogservices.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace tarvo {

class AutomaticPage;
class GeneralPage;
class RecordingPage;

// The options dialog frmOptions: a tab strip xpWTab over four pages Pic0..Pic3 ("General",
// settings/generalpage.h; "Recording", settings/recordingpage.h; "Automatic",
// settings/automaticpage.h; "Update", the update part), and below them the version label
// lblVer and the buttons cmdMidi and cmdClose. Controls carry their names as object names.
// The handlers change the shared values in memory only.
//
// Selecting an option from code runs its handler exactly as a click does, whenever the
// option was not selected before; changing the font box text from code runs its handler.
// Construction gives the layout state (optWave, optRate22050, optStereo, opt8bits,
// optRecordImmediate, Optauto selected; no handler runs); load() is the load procedure.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    OptionsDialog(const OptionsDialogServices& services, OptionsDialogCallbacks callbacks,
                  const OptionsDialogParts& parts = {}, QWidget* parent = nullptr);
    ~OptionsDialog() override;

    // The load procedure: the parts' load steps (device kind "Mixer"); Optstart ticked when
    // the start entry exists; the rate, channel and
    // resolution options of the shared values; the recording mode; the save mode; pages
    // hidden; the font box filled with every second installed font; its text set to the
    // interface font (the main window's font name, or the dialog's own font when none is set
    // yet), which runs its handler; lblVer; page 0 shown and the three programmed-mode frames
    // hidden; the background colour. Starts the clock.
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

    // The page containers Pic0..Pic3.
    QWidget* page(int index) const;
    QTimer& clockTimer() { return timClock_; }

private:
    void buildLayout(const OptionsDialogParts& parts);
    void hidePages();
    void showPage(int index);

    OptionsDialogServices services_;
    OptionsDialogCallbacks callbacks_;
    std::vector<std::function<void()>> partLoads_;

    QTabBar* xpWTab_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* pic_[4] = {};
    GeneralPage* general_ = nullptr;
    RecordingPage* recording_ = nullptr;
    AutomaticPage* automatic_ = nullptr;
    QLabel* lblVer_ = nullptr;
    QPushButton* cmdMidi_ = nullptr;
    QPushButton* cmdClose_ = nullptr;

    QTimer timClock_;
};

}  // namespace tarvo
