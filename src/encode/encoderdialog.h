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
// Encode, and the progress of the encoding engine. Modeless, without an owner. Controls
// carry their names as object names (cmdOpen, cmdEncode, cmdExit, frmConvtype, lblPL,
// lblPross, frmAPE, optConvtype0..8, cmbMP3Bitrate, ...) so that language texts can reach them.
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

private:
    void buildControls();
    void refreshLists();
    void setInputWidthTwips(int twips);
    void onStarted(qint64 lengthBytes, const QString& formatText);
    void onProgress(qint64 positionBytes, qint64 lengthBytes);
    void onFinished(bool wma, int outcome);

    platform::Dialogs& dialogs_;
    EncodeEngine engine_;
    EncoderForm form_;
    std::string source_;
    std::string programFolder_;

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
    QLabel* lblPosition_ = nullptr;
    QLabel* lblPL_ = nullptr;
    QLabel* lblUsed_ = nullptr;
    QProgressBar* progEnc_ = nullptr;
};

}  // namespace tarvo
