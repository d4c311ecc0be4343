#include "encode/encoderdialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <climits>

#include "encode/encoderprograms.h"
#include "encode/progresstext.h"

namespace tarvo {

namespace {

constexpr int kNarrowInputTwips = 2295;  // beside the Open file button
constexpr int kWideInputTwips = 3615;    // in the button's place

// A byte count shown by a progress bar, whose range is an int: large counts are scaled down.
int barUnits(std::int64_t bytes, std::int64_t lengthBytes) {
    int shift = 0;
    while ((lengthBytes >> shift) > INT_MAX) ++shift;
    return static_cast<int>(bytes >> shift);
}

QComboBox* makeList(const char* name, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    return list;
}

QGroupBox* makeGroup(const char* name, const QString& caption, QWidget* parent) {
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(name);
    return group;
}

void showList(QComboBox* combo, const FormList& list) {
    const QSignalBlocker block(combo);
    combo->clear();
    for (const auto& item : list.items) combo->addItem(QString::fromStdString(item));
    combo->setCurrentIndex(list.selected);
    combo->setEnabled(list.enabled);
}

}  // namespace

EncoderDialog::EncoderDialog(platform::AudioLibrary& library, platform::Dialogs& dialogs,
                             platform::FileSystem& files, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), engine_(library, dialogs) {
    setObjectName("frmSave");
    setModal(false);
    setWindowTitle("Encode File...");
    programFolder_ = WithTrailingSeparator(files.programFolder());
    buildControls();
    connect(&engine_, &EncodeEngine::started, this, &EncoderDialog::onStarted);
    connect(&engine_, &EncodeEngine::progress, this, &EncoderDialog::onProgress);
    connect(&engine_, &EncodeEngine::finished, this, &EncoderDialog::onFinished);
}

EncoderDialog::~EncoderDialog() = default;

void EncoderDialog::buildControls() {
    auto* root = new QVBoxLayout(this);

    auto* lblEnc = new QLabel("- Tarvo -", this);
    lblEnc->setObjectName("lblEnc");
    lblEnc->setAlignment(Qt::AlignCenter);
    lblEnc->setStyleSheet(
        "QLabel { background: #1f3f6f; color: white; font-weight: bold; "
        "padding: 8px; }");
    root->addWidget(lblEnc);

    auto* columns = new QHBoxLayout;
    root->addLayout(columns);

    auto* frmConvtype = makeGroup("frmConvtype", "Encode Format", this);
    auto* formats = new QVBoxLayout(frmConvtype);
    const auto& captions = EncoderForm::formatCaptions();
    for (int k = 0; k < EncoderForm::kFormatCount; ++k) {
        auto* option = new QRadioButton(QString::fromStdString(captions[k]), frmConvtype);
        option->setObjectName(QString("optConvtype%1").arg(k));
        option->setEnabled(k != EncoderForm::kMonkeysAudio);
        connect(option, &QRadioButton::clicked, this, [this, k] { chooseFormat(k); });
        formats->addWidget(option);
        optConvtype_[k] = option;
    }
    formats->addStretch();
    columns->addWidget(frmConvtype);

    auto* right = new QVBoxLayout;
    columns->addLayout(right);

    auto* frmEncoding = makeGroup("frmEncoding", QString(), this);
    auto* sourceRow = new QHBoxLayout(frmEncoding);
    txtInput_ = new QLineEdit(frmEncoding);
    txtInput_->setObjectName("txtInput");
    txtInput_->setReadOnly(true);
    cmdOpen_ = new QPushButton("Open file", frmEncoding);
    cmdOpen_->setObjectName("cmdOpen");
    connect(cmdOpen_, &QPushButton::clicked, this, &EncoderDialog::openFile);
    sourceRow->addWidget(txtInput_);
    sourceRow->addWidget(cmdOpen_);
    sourceRow->addStretch();
    right->addWidget(frmEncoding);
    setInputWidthTwips(kNarrowInputTwips);

    auto* frmMp3 = makeGroup("frmMp3", "MP3", this);
    auto* mp3 = new QFormLayout(frmMp3);
    cmbMP3Bitrate_ = makeList("cmbMP3Bitrate", frmMp3);
    cmbMode_ = makeList("cmbMode", frmMp3);
    cmbFreq_ = makeList("cmbFreq", frmMp3);
    mp3->addRow("Bitrate / quality:", cmbMP3Bitrate_);
    mp3->addRow("Channel mode:", cmbMode_);
    mp3->addRow("Frequency (kHz):", cmbFreq_);
    right->addWidget(frmMp3);

    auto* frmOGG = makeGroup("frmOGG", "OGG", this);
    auto* ogg = new QFormLayout(frmOGG);
    cmbOGGBitrate_ = makeList("cmbOGGBitrate", frmOGG);
    ogg->addRow("Bitrate / quality:", cmbOGGBitrate_);
    right->addWidget(frmOGG);

    auto* frmAPE = makeGroup("frmAPE", "APE", this);
    auto* ape = new QFormLayout(frmAPE);
    cmbBitrate_ = makeList("cmbBitrate", frmAPE);
    ape->addRow("Compression:", cmbBitrate_);
    frmAPE->setEnabled(false);
    right->addWidget(frmAPE);

    auto* frmWMA = makeGroup("frmWMA", "WMAudio", this);
    auto* wma = new QFormLayout(frmWMA);
    cmbWMABitrate_ = makeList("cmbWMABitrate", frmWMA);
    cmbRate_ = makeList("cmbRate", frmWMA);
    cmbSample_ = makeList("cmbSample", frmWMA);
    wma->addRow("Bitrate:", cmbWMABitrate_);
    wma->addRow("Sample rate:", cmbRate_);
    wma->addRow("Channels:", cmbSample_);
    right->addWidget(frmWMA);

    connect(cmbMP3Bitrate_, &QComboBox::activated, this,
            [this](int p) { form_.selectMp3Bitrate(p); });
    connect(cmbMode_, &QComboBox::activated, this, [this](int p) { form_.selectMode(p); });
    connect(cmbFreq_, &QComboBox::activated, this, [this](int p) { form_.selectFrequency(p); });
    connect(cmbOGGBitrate_, &QComboBox::activated, this,
            [this](int p) { form_.selectOggBitrate(p); });
    connect(cmbBitrate_, &QComboBox::activated, this, [this](int p) { form_.selectApeLevel(p); });
    connect(cmbWMABitrate_, &QComboBox::activated, this,
            [this](int p) { form_.selectWmaBitrate(p); });
    connect(cmbRate_, &QComboBox::activated, this, [this](int p) { form_.selectRate(p); });
    connect(cmbSample_, &QComboBox::activated, this, [this](int p) { form_.selectSample(p); });

    auto* frmAppearance = makeGroup("frmAppearance", QString(), this);
    auto* progress = new QGridLayout(frmAppearance);
    auto* lblPross = new QLabel("Encoder Progress :", frmAppearance);
    lblPross->setObjectName("lblPross");
    lblPosition_ = new QLabel("0%", frmAppearance);
    lblPosition_->setObjectName("lblPosition");
    progEnc_ = new QProgressBar(frmAppearance);
    progEnc_->setObjectName("ProgEnc");
    progEnc_->setRange(0, 100);
    progEnc_->setValue(0);
    progEnc_->setTextVisible(false);
    lblPL_ = new QLabel("0/0 [Position/Length]", frmAppearance);
    lblPL_->setObjectName("lblPL");
    lblUsed_ = new QLabel(frmAppearance);
    lblUsed_->setObjectName("lblUsed");
    progress->addWidget(lblPross, 0, 0);
    progress->addWidget(lblPosition_, 0, 1, Qt::AlignRight);
    progress->addWidget(progEnc_, 1, 0, 1, 2);
    progress->addWidget(lblPL_, 2, 0, 1, 2);
    progress->addWidget(lblUsed_, 3, 0, 1, 2);
    root->addWidget(frmAppearance);

    auto* buttons = new QHBoxLayout;
    cmdEncode_ = new QPushButton("Encode", this);
    cmdEncode_->setObjectName("cmdEncode");
    cmdExit_ = new QPushButton("Exit", this);
    cmdExit_->setObjectName("cmdExit");
    connect(cmdEncode_, &QPushButton::clicked, this, &EncoderDialog::encode);
    connect(cmdExit_, &QPushButton::clicked, this, &EncoderDialog::exitDialog);
    buttons->addStretch();
    buttons->addWidget(cmdEncode_);
    buttons->addWidget(cmdExit_);
    root->addLayout(buttons);
}

void EncoderDialog::setInputWidthTwips(int twips) {
    txtInput_->setFixedWidth(twips * logicalDpiX() / 1440);
}

void EncoderDialog::refreshLists() {
    showList(cmbMP3Bitrate_, form_.cmbMP3Bitrate);
    showList(cmbMode_, form_.cmbMode);
    showList(cmbFreq_, form_.cmbFreq);
    showList(cmbOGGBitrate_, form_.cmbOGGBitrate);
    showList(cmbBitrate_, form_.cmbBitrate);
    showList(cmbWMABitrate_, form_.cmbWMABitrate);
    showList(cmbRate_, form_.cmbRate);
    showList(cmbSample_, form_.cmbSample);
}

void EncoderDialog::showForSave(const std::string& sourceName) {
    setInputWidthTwips(kWideInputTwips);
    txtInput_->setText(QString::fromStdString(sourceName));
    cmdOpen_->setVisible(false);
    source_ = sourceName;
    show();
    raise();
    activateWindow();
}

void EncoderDialog::showForEncodeFile() {
    setWindowTitle("Encode File...");
    setInputWidthTwips(kNarrowInputTwips);
    cmdOpen_->setEnabled(true);
    cmdOpen_->setVisible(true);
    show();
    raise();
    activateWindow();
}

void EncoderDialog::chooseFormat(int k) {
    if (k < 0 || k >= EncoderForm::kFormatCount || k == EncoderForm::kMonkeysAudio) return;
    form_.chooseFormat(k);
    optConvtype_[k]->setChecked(true);
    refreshLists();
}

void EncoderDialog::openFile() {
    platform::FileDialogRequest request;
    request.filter = "All Files (*.*)|*.*";
    request.filterIndex = 1;
    request.defaultExt = "*.*";
    request.flags = platform::OFN_FILEMUSTEXIST;
    const auto name = dialogs_.openFile(request);
    if (!name || name->empty()) return;
    txtInput_->setText(QString::fromStdString(*name));
    source_ = txtInput_->text().toStdString();
}

void EncoderDialog::encode() {
    if (engine_.isEncoding()) {
        dialogs_.messageBox(EncodeEngine::kAlreadyRunningText, platform::MB_OK, "Tarvo");
        return;
    }
    // Before any choice the first format is meant; its lists get their defaults first.
    if (!form_.formatChosen()) chooseFormat(0);
    progEnc_->setValue(0);
    const int k = form_.formatIndex();
    platform::FileDialogRequest request;
    request.filter = EncoderForm::saveFilter(k);
    request.filterIndex = 1;
    request.defaultExt = EncoderForm::defaultExtension(k);
    request.flags = platform::OFN_OVERWRITEPROMPT;
    const auto output = dialogs_.saveFile(request);
    if (!output) return;
    const EncodeInputs inputs = form_.inputs(programFolder_);
    lblUsed_->clear();
    if (k == 4) {
        engine_.EncodeWMA(source_, *output, inputs);
    } else if (k != EncoderForm::kMonkeysAudio) {
        engine_.EncodeFile(source_, EncoderForm::typeName(k), *output, inputs);
    }
}

void EncoderDialog::exitDialog() {
    engine_.Exit();
    hide();
}

void EncoderDialog::closeEvent(QCloseEvent* event) {
    engine_.Exit();
    QDialog::closeEvent(event);
}

void EncoderDialog::onStarted(qint64 lengthBytes, const QString& formatText) {
    progEnc_->setRange(0, std::max(barUnits(lengthBytes, lengthBytes), 0));
    progEnc_->setValue(0);
    lblUsed_->setText(formatText.isEmpty() ? QString() : "Written as: " + formatText);
}

void EncoderDialog::onProgress(qint64 positionBytes, qint64 lengthBytes) {
    const int maximum = std::max(barUnits(lengthBytes, lengthBytes), 0);
    progEnc_->setRange(0, maximum);
    progEnc_->setValue(std::clamp(barUnits(positionBytes, lengthBytes), 0, maximum));
    lblPL_->setText(QString::fromStdString(PositionLengthText(positionBytes, lengthBytes)));
    lblPosition_->setText(QString::fromStdString(PercentText(positionBytes, lengthBytes)));
}

void EncoderDialog::onFinished(bool wma, int outcome) {
    if (wma && outcome != EncodeEngine::Cancelled) hide();
}

}  // namespace tarvo
