#pragma once

#include <QWidget>
#include <string>

#include "settings/optionsdialogservices.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace tarvo {

// Page 2 of the options dialog, "Automatic", inside Frame5 ("Auto Recording"): the recording
// modes optRecordImmediate and optRecordProgrammed; frmTimes with cmdStartTime and
// cmdStopTime; frmManualAuto with the save modes Optauto and OptManual and cmdFileName;
// frmInfo with the programmed-times label lblTimes; Frame6 with the clock label Lbltime. The
// three frames frmTimes, frmManualAuto and frmInfo show only while programmed recording is
// chosen. After cmdFileName, frmManualAuto holds the list cboAutoFormat ("File format:"),
// the format of an automatic save (AutoSaveFormat), one item per SaveFormats() entry.
// Below them, frmSound ("Start on sound") sets SharedValues::Trigger, always shown (it also
// applies to Record): chkStartOnSound "Wait for sound before recording" (Enabled), spnThreshold
// "Threshold:" (-120 to 0 dBFS, one decimal), spnPreRoll "Pre-roll:" (0 to 30 s),
// spnSilence "Stop after silence:" (0 shown as "Off", up to a day) and chkSplit "One file
// per sound" (Split; enabled only with a silence time). Each takes effect when changed; the
// values controls are enabled only while the option is on. Built in the
// layout state (optRecordImmediate and Optauto selected; no handler runs); afterwards selecting an
// option, by a click or from code, runs its handler whenever it was not selected before. Messages
// are OK boxes titled "Tarvo".
class AutomaticPage : public QWidget {
    Q_OBJECT
public:
    AutomaticPage(const OptionsDialogServices& services, OptionsDialogCallbacks callbacks,
                  QWidget* parent = nullptr);
    ~AutomaticPage() override;

    // Its steps of the load procedure: the recording mode (its handler runs), the save mode
    // and the automatic save's format of the shared values.
    void load();

    void selectImmediateRecording();
    void selectProgrammedRecording();
    bool immediateRecordingSelected() const;
    std::string timesLabel() const;  // CR LF line breaks
    void setTimesLabel(const std::string& text);
    void hideTimesLabel();
    void setProgrammedFramesVisible(bool visible);
    // Lbltime shows the current time of day in the system's time format.
    void showClock();

    // Handlers, as the buttons run them.
    void startTimeEntry();
    void stopTimeEntry();
    void fileNameEntry();

private:
    void immediateMode();
    void programmedMode();
    void message(const char* text);
    // The sound controls from values.Trigger, and which of them can be used.
    void showTrigger();
    void enableTriggerControls();

    OptionsDialogServices services_;
    OptionsDialogCallbacks callbacks_;
    QRadioButton* optRecordImmediate_ = nullptr;
    QRadioButton* optRecordProgrammed_ = nullptr;
    QGroupBox* frmTimes_ = nullptr;
    QGroupBox* frmManualAuto_ = nullptr;
    QGroupBox* frmInfo_ = nullptr;
    QRadioButton* optAuto_ = nullptr;
    QRadioButton* optManual_ = nullptr;
    QComboBox* cboAutoFormat_ = nullptr;
    QLabel* lblTimes_ = nullptr;
    QLabel* lbltime_ = nullptr;
    QCheckBox* chkStartOnSound_ = nullptr;
    QDoubleSpinBox* spnThreshold_ = nullptr;
    QDoubleSpinBox* spnPreRoll_ = nullptr;
    QDoubleSpinBox* spnSilence_ = nullptr;
    QCheckBox* chkSplit_ = nullptr;
    std::string timesText_;
};

}  // namespace tarvo
