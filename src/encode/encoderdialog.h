#pragma once

#include <QDialog>
#include <string>

#include "encode/encodeengine.h"
#include "encode/encoderform.h"
#include "encode/encoderwindow.h"
#include "platform/audiolibrary.h"
#include "platform/dialogs.h"
#include "platform/filesystem.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace tarvo {

// The encoder dialog: target format and its settings, the source, the output chosen at
// Encode, and the progress of the encoding engine. Modeless, without an owner. Every close
// (Exit, the close box, the end of a WMA encoding) returns it to the state of a new one, so
// each opening starts with empty lists and value fields and no format chosen. Encode says
// that no source was chosen or that a setting cannot be used before it asks for the output's
// name; choosing another format or source clears the last encoding's progress and "Written
// as:" line. Controls
// carry their names as object names (cmdOpen, cmdEncode, cmdExit, frmConvtype, lblPL,
// lblPross, frmAPE, optConvtype0..10, cmbMP3Bitrate, ...) so that language texts can reach them.
class EncoderDialog : public QDialog, public EncoderWindow {
    Q_OBJECT
public:
    EncoderDialog(platform::AudioLibrary& library, platform::Dialogs& dialogs,
                  platform::FileSystem& files, QWidget* parent = nullptr);
    ~EncoderDialog() override;

    void showForSave(const std::string& sourceName) override;
    void showForEncodeFile() override;

    // The dialog's handlers, as the controls run them.
    void chooseFormat(int k);
    void openFile();
    void encode();
    void exitDialog();

    const EncoderForm& form() const { return form_; }
    const std::string& source() const { return source_; }
    const std::string& programFolder() const { return programFolder_; }
    EncodeEngine& engine() { return engine_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // A language chosen since (QEvent::LanguageChange): the lists show their entries in it.
    void changeEvent(QEvent* event) override;
    void reject() override;  // Escape: as Exit

private:
    void buildControls();
    void refreshLists();
    void resetToNew();
    void closeToNew();
    void showNoProgress();
    void clearLastRun();
    void setInputWidthTwips(int twips);
    void onStarted(qint64 lengthBytes);
    void onProgress(qint64 positionBytes, qint64 lengthBytes);
    void onFinished(bool wma, int status);

    platform::Dialogs& dialogs_;
    EncodeEngine engine_;
    EncoderForm form_;
    std::string source_;
    std::string programFolder_;
    bool staleRun_ = false;  // an encoding cancelled by a close: its late signals are dropped

    QRadioButton* optConvtype_[EncoderForm::kFormatCount] = {};
    QLineEdit* txtInput_ = nullptr;
    QPushButton* cmdOpen_ = nullptr;
    QPushButton* cmdEncode_ = nullptr;
    QPushButton* cmdExit_ = nullptr;
    QComboBox* cmbMP3Bitrate_ = nullptr;
    QComboBox* cmbMode_ = nullptr;
    QComboBox* cmbFreq_ = nullptr;
    QComboBox* cmbOGGBitrate_ = nullptr;
    QComboBox* cmbBitrate_ = nullptr;
    QComboBox* cmbWMABitrate_ = nullptr;
    QComboBox* cmbRate_ = nullptr;
    QComboBox* cmbSample_ = nullptr;
    QComboBox* cmbFLACLevel_ = nullptr;
    QComboBox* cmbOpusBitrate_ = nullptr;
    QLabel* lblPosition_ = nullptr;
    QLabel* lblPL_ = nullptr;
    QLabel* lblUsed_ = nullptr;
    QProgressBar* progEnc_ = nullptr;
};

}  // namespace tarvo
