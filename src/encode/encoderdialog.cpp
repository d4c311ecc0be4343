/*
 * Qt front end for the encoding engine: it builds the format radio buttons, the per-format lists,
 * the source row and the progress area, and mirrors an EncoderForm that holds all list contents,
 * selections and value fields. A radio click or a list activation goes to the form, and
 * refreshLists then copies the form's lists back into the combo boxes. Encode checks the request
 * with the engine, asks for an output name and then starts the engine, whose started, progress and
 * finished signals drive the progress bar and labels. Every close runs resetToNew, and staleRun_
 * makes the dialog ignore signals from an encoding still running at that moment.
 */
#include "encode/encoderdialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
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

#include "common/uitext.h"
#include "encode/encodemessages.h"
#include "encode/encoderprograms.h"
#include "encode/progresstext.h"
#include "widgets/formbuilder.h"

namespace tarvo {

namespace {

// Widths are in twips (1440 per inch) and are turned into pixels by setInputWidthTwips; at 96 dpi,
// 2295 gives 153 px and 3615 gives 241 px.
constexpr int kNarrowInputTwips = 2295;  // beside the Open file button
constexpr int kWideInputTwips = 3615;    // in the button's place

// A byte count shown by a progress bar, whose range is an int: large counts are scaled down.
int barUnits(std::int64_t bytes, std::int64_t lengthBytes) {
    // The shift is found from the length alone, so position and length scale alike; e.g. a
    // 5,000,000,000-byte length needs shift 2 (1,250,000,000 fits INT_MAX), so position
    // 4,000,000,000 shows as 1,000,000,000.
    int shift = 0;
    while ((lengthBytes >> shift) > INT_MAX) ++shift;
    return static_cast<int>(bytes >> shift);
}

// Copies one form list into its combo box; with signals blocked, clearing and reselecting emit no
// index change. A selected of -1 leaves no current item, and the enabled flag follows the form's
// rules.
void showList(QComboBox* combo, const FormList& list) {
    const QSignalBlocker block(combo);
    combo->clear();
    for (const auto& item : list.items) combo->addItem(uiText(item));
    combo->setCurrentIndex(list.selected);
    combo->setEnabled(list.enabled);
}

}  // namespace

// programFolder_ is stored with a trailing separator and handed to every form_.inputs call; the
// engine's signals are connected only after buildControls, because their handlers use the progress
// widgets.
EncoderDialog::EncoderDialog(platform::AudioLibrary& library, platform::Dialogs& dialogs,
                             platform::FileSystem& files, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), engine_(library) {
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

    auto* lblEnc = form::label("lblEnc", "- Tarvo -", this);
    lblEnc->setAlignment(Qt::AlignCenter);
    lblEnc->setStyleSheet(
        "QLabel { background: #1f3f6f; color: white; font-weight: bold; "
        "padding: 8px; }");
    root->addWidget(lblEnc);

    auto* columns = new QHBoxLayout;
    root->addLayout(columns);

    auto* frmConvtype = form::group("frmConvtype", "Encode Format", this);
    auto* formats = new QVBoxLayout(frmConvtype);
    const auto& captions = EncoderForm::formatCaptions();
    // One radio per format index, named optConvtype0 to optConvtype10; Monkey's Audio (index 5) is
    // shown but disabled, and each button's click passes its own captured k to chooseFormat.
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

    auto* frmEncoding = form::group("frmEncoding", QString(), this);
    auto* sourceRow = new QHBoxLayout(frmEncoding);
    txtInput_ = form::named(new QLineEdit(frmEncoding), "txtInput");
    // Read-only: the source is set only through Open file or showForSave.
    txtInput_->setReadOnly(true);
    cmdOpen_ = form::named(new QPushButton("Open file", frmEncoding), "cmdOpen");
    connect(cmdOpen_, &QPushButton::clicked, this, &EncoderDialog::openFile);
    sourceRow->addWidget(txtInput_);
    sourceRow->addWidget(cmdOpen_);
    sourceRow->addStretch();
    right->addWidget(frmEncoding);
    // Starts narrow because a new dialog shows the Open file button beside the field.
    setInputWidthTwips(kNarrowInputTwips);

    auto* frmMp3 = form::group("frmMp3", "MP3", this);
    auto* mp3 = new QFormLayout(frmMp3);
    cmbMP3Bitrate_ = form::list("cmbMP3Bitrate", frmMp3);
    cmbMode_ = form::list("cmbMode", frmMp3);
    cmbFreq_ = form::list("cmbFreq", frmMp3);
    mp3->addRow("Bitrate / quality:", cmbMP3Bitrate_);
    mp3->addRow("Channel mode:", cmbMode_);
    mp3->addRow("Frequency (kHz):", cmbFreq_);
    right->addWidget(frmMp3);

    auto* frmOGG = form::group("frmOGG", "OGG", this);
    auto* ogg = new QFormLayout(frmOGG);
    cmbOGGBitrate_ = form::list("cmbOGGBitrate", frmOGG);
    ogg->addRow("Bitrate / quality:", cmbOGGBitrate_);
    right->addWidget(frmOGG);

    auto* frmAPE = form::group("frmAPE", "APE", this);
    auto* ape = new QFormLayout(frmAPE);
    cmbBitrate_ = form::list("cmbBitrate", frmAPE);
    ape->addRow("Compression:", cmbBitrate_);
    // The APE group stays disabled, in step with the disabled Monkey's Audio option.
    frmAPE->setEnabled(false);
    right->addWidget(frmAPE);

    auto* frmWMA = form::group("frmWMA", "WMAudio", this);
    auto* wma = new QFormLayout(frmWMA);
    cmbWMABitrate_ = form::list("cmbWMABitrate", frmWMA);
    cmbRate_ = form::list("cmbRate", frmWMA);
    cmbSample_ = form::list("cmbSample", frmWMA);
    wma->addRow("Bitrate:", cmbWMABitrate_);
    wma->addRow("Sample rate:", cmbRate_);
    wma->addRow("Channels:", cmbSample_);
    right->addWidget(frmWMA);

    // FLAC and Opus side by side, each list under its label, so the dialog grows little.
    auto* newFormats = new QHBoxLayout;
    auto* frmFLAC = form::group("frmFLAC", "FLAC", this);
    auto* flac = new QFormLayout(frmFLAC);
    flac->setRowWrapPolicy(QFormLayout::WrapAllRows);
    cmbFLACLevel_ = form::list("cmbFLACLevel", frmFLAC);
    flac->addRow("Compression level:", cmbFLACLevel_);
    newFormats->addWidget(frmFLAC);
    auto* frmOpus = form::group("frmOpus", "Opus", this);
    auto* opus = new QFormLayout(frmOpus);
    opus->setRowWrapPolicy(QFormLayout::WrapAllRows);
    cmbOpusBitrate_ = form::list("cmbOpusBitrate", frmOpus);
    opus->addRow("Bitrate:", cmbOpusBitrate_);
    newFormats->addWidget(frmOpus);
    right->addLayout(newFormats);

    // activated fires only on a user's pick, so the refills in refreshLists never reach these
    // handlers; each handler updates the form's selection and value fields, and the combo box
    // already shows the choice, so no refresh follows.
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
    connect(cmbFLACLevel_, &QComboBox::activated, this,
            [this](int p) { form_.selectFlacLevel(p); });
    connect(cmbOpusBitrate_, &QComboBox::activated, this,
            [this](int p) { form_.selectOpusBitrate(p); });

    auto* frmAppearance = form::group("frmAppearance", QString(), this);
    auto* progress = new QGridLayout(frmAppearance);
    auto* lblPross = form::label("lblPross", "Encoder Progress :", frmAppearance);
    lblPosition_ = form::label("lblPosition", "0%", frmAppearance);
    progEnc_ = form::named(new QProgressBar(frmAppearance), "ProgEnc");
    // A fresh dialog shows an empty bar on 0..100; onStarted replaces the range with the
    // encoding's length.
    progEnc_->setRange(0, 100);
    progEnc_->setValue(0);
    progEnc_->setTextVisible(false);
    lblPL_ = form::label("lblPL", "0/0 [Position/Length]", frmAppearance);
    lblUsed_ = form::label("lblUsed", "", frmAppearance);
    progress->addWidget(lblPross, 0, 0);
    progress->addWidget(lblPosition_, 0, 1, Qt::AlignRight);
    progress->addWidget(progEnc_, 1, 0, 1, 2);
    progress->addWidget(lblPL_, 2, 0, 1, 2);
    progress->addWidget(lblUsed_, 3, 0, 1, 2);
    root->addWidget(frmAppearance);

    auto* buttons = new QHBoxLayout;
    cmdEncode_ = form::named(new QPushButton("Encode", this), "cmdEncode");
    cmdExit_ = form::named(new QPushButton("Exit", this), "cmdExit");
    connect(cmdEncode_, &QPushButton::clicked, this, &EncoderDialog::encode);
    connect(cmdExit_, &QPushButton::clicked, this, &EncoderDialog::exitDialog);
    buttons->addStretch();
    buttons->addWidget(cmdEncode_);
    buttons->addWidget(cmdExit_);
    root->addLayout(buttons);
}

void EncoderDialog::setInputWidthTwips(int twips) {
    // Twips to pixels with the horizontal logical DPI, e.g. 2295 × 96 / 1440 = 153 at 96 dpi;
    // integer division truncates.
    txtInput_->setFixedWidth(twips * logicalDpiX() / 1440);
}

// Pushes all ten form lists into their combo boxes; it runs after a format choice, a reset and a
// language change, because item texts pass through uiText only as they are added.
void EncoderDialog::refreshLists() {
    showList(cmbMP3Bitrate_, form_.cmbMP3Bitrate);
    showList(cmbMode_, form_.cmbMode);
    showList(cmbFreq_, form_.cmbFreq);
    showList(cmbOGGBitrate_, form_.cmbOGGBitrate);
    showList(cmbBitrate_, form_.cmbBitrate);
    showList(cmbWMABitrate_, form_.cmbWMABitrate);
    showList(cmbRate_, form_.cmbRate);
    showList(cmbSample_, form_.cmbSample);
    showList(cmbFLACLevel_, form_.cmbFLACLevel);
    showList(cmbOpusBitrate_, form_.cmbOpusBitrate);
}

// The source name fills the wide field in place of the hidden Open button. Progress is cleared
// only when the name differs from the last source, so reopening for the same source keeps the last
// run's display.
void EncoderDialog::showForSave(const std::string& sourceName) {
    if (sourceName != source_) clearLastRun();
    setInputWidthTwips(kWideInputTwips);
    txtInput_->setText(QString::fromStdString(sourceName));
    cmdOpen_->setVisible(false);
    source_ = sourceName;
    show();
    raise();
    activateWindow();
}

// Restores the narrow field and the Open button; unlike showForSave it leaves the source and the
// progress display as they are.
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
    // Out-of-range indexes and Monkey's Audio are ignored. change is computed before
    // form_.chooseFormat, which sets formatChosen and formatIndex; clicking the format already
    // chosen still resets its lists to defaults but keeps the progress display.
    if (k < 0 || k >= EncoderForm::kFormatCount || k == EncoderForm::kMonkeysAudio) return;
    const bool change = !form_.formatChosen() || form_.formatIndex() != k;
    form_.chooseFormat(k);
    optConvtype_[k]->setChecked(true);
    refreshLists();
    if (change) clearLastRun();
}

void EncoderDialog::openFile() {
    const auto name = dialogs_.openFile(
        platform::fileRequest("All Files (*.*)|*.*", "*.*", platform::OFN_FILEMUSTEXIST));
    // A cancelled dialog (no value) or an empty name leaves the source and display unchanged.
    if (!name || name->empty()) return;
    txtInput_->setText(QString::fromStdString(*name));
    // The comparison with source_ has to come before source_ is overwritten on the next line.
    if (txtInput_->text().toStdString() != source_) clearLastRun();
    source_ = txtInput_->text().toStdString();
}

void EncoderDialog::encode() {
    // A second Encode while the engine runs only reports Busy and changes no state.
    if (engine_.isEncoding()) {
        EncodeOutcome busy;
        busy.status = EncodeStatus::Busy;
        ShowEncodeOutcome(dialogs_, busy);
        return;
    }
    // Before any choice the first format is meant; its lists get their defaults first.
    if (!form_.formatChosen()) chooseFormat(0);
    progEnc_->setValue(0);
    const int k = form_.formatIndex();
    if (k == EncoderForm::kMonkeysAudio) return;
    // Taken after the possible default choice above, so the inputs hold that format's default
    // values.
    const EncodeInputs inputs = form_.inputs(programFolder_);
    // A missing source and an unusable setting are said before the output is asked for.
    const EncodeOutcome check = engine_.CheckRequest(source_, EncoderForm::typeName(k), inputs);
    if (check.status != EncodeStatus::Started) {
        ShowEncodeOutcome(dialogs_, check);
        return;
    }
    // Filter and extension follow the format, e.g. index 9 gives "FLAC Audio (*.FLAC)|*.flac" and
    // "FLAC"; a cancelled save returns with only the bar reset above done.
    const auto output = dialogs_.saveFile(platform::fileRequest(EncoderForm::saveFilter(k),
                                                                EncoderForm::defaultExtension(k),
                                                                platform::OFN_OVERWRITEPROMPT));
    if (!output) return;
    lblUsed_->clear();
    // Index 4 (WMAudio CBR) goes through EncodeWMA and every other format through EncodeFile with
    // its type name; progress and completion reach the dialog through the engine's signals.
    const EncodeOutcome outcome =
        k == 4 ? engine_.EncodeWMA(source_, *output, inputs)
               : engine_.EncodeFile(source_, EncoderForm::typeName(k), *output, inputs);
    ShowEncodeOutcome(dialogs_, outcome);
}

void EncoderDialog::exitDialog() {
    // The engine's Exit comes first, so that resetToNew, reading isEncoding, marks as stale only
    // an encoding that is still running.
    engine_.Exit();
    closeToNew();
}

void EncoderDialog::closeEvent(QCloseEvent* event) {
    // The close box: the engine stops, the base handler processes the close, then the dialog
    // returns to its new state.
    engine_.Exit();
    QDialog::closeEvent(event);
    resetToNew();
}

void EncoderDialog::changeEvent(QEvent* event) {
    // The lists are refreshed before the event goes on to QDialog.
    if (event->type() == QEvent::LanguageChange) refreshLists();
    QDialog::changeEvent(event);
}

void EncoderDialog::reject() {
    // Without this override QDialog::reject would only hide the dialog, skipping the engine's Exit
    // and the reset.
    exitDialog();
}

void EncoderDialog::closeToNew() {
    hide();
    resetToNew();
}

void EncoderDialog::resetToNew() {
    // Read after the engine's Exit: if an encoding still runs, its later progress and finished
    // signals are dropped.
    staleRun_ = engine_.isEncoding();
    // A fresh EncoderForm has no format chosen and every list empty with selected -1, so
    // refreshLists below empties every combo box.
    form_ = EncoderForm{};
    source_.clear();
    txtInput_->clear();
    setInputWidthTwips(kNarrowInputTwips);
    cmdOpen_->setEnabled(true);
    cmdOpen_->setVisible(true);
    refreshLists();
    // An auto-exclusive radio cannot be unchecked while it is the checked one, so exclusivity is
    // switched off around setChecked(false).
    for (QRadioButton* option : optConvtype_) {
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
    showNoProgress();
}

// The progress display as a new dialog shows it.
void EncoderDialog::showNoProgress() {
    progEnc_->setRange(0, 100);
    progEnc_->setValue(0);
    lblPosition_->setText("0%");
    lblPL_->setText(uiText("0/0 [Position/Length]"));
    lblUsed_->clear();
}

// A new format or source: the last encoding's progress and "Written as:" no longer apply.
// While an encoding runs, its own progress stays.
void EncoderDialog::clearLastRun() {
    if (!engine_.isEncoding()) showNoProgress();
}

void EncoderDialog::onStarted(qint64 lengthBytes) {
    // A negative length gives a maximum of 0, and a 0..0 range makes QProgressBar show its busy
    // indicator.
    progEnc_->setRange(0, std::max(barUnits(lengthBytes, lengthBytes), 0));
    progEnc_->setValue(0);
}

void EncoderDialog::onProgress(qint64 positionBytes, qint64 lengthBytes) {
    if (staleRun_) return;
    // The range is recomputed on each report, so a changing length is followed; the value is
    // clamped into it, so a position past the length shows a full bar.
    const int maximum = std::max(barUnits(lengthBytes, lengthBytes), 0);
    progEnc_->setRange(0, maximum);
    progEnc_->setValue(std::clamp(barUnits(positionBytes, lengthBytes), 0, maximum));
    lblPL_->setText(uiText(PositionLengthText(positionBytes, lengthBytes)));
    lblPosition_->setText(QString::fromStdString(PercentText(positionBytes, lengthBytes)));
}

void EncoderDialog::onFinished(bool wma, int status) {
    // The stale run's finished signal clears the flag and is consumed without a message, so the
    // next encoding's signals show again.
    if (staleRun_) {
        staleRun_ = false;
        return;
    }
    const EncodeOutcome& outcome = engine_.lastOutcome();
    if (progEnc_->maximum() == 0) {
        // A length that was unknown (the busy bar) and no block read: nothing is running.
        progEnc_->setRange(0, 100);
        progEnc_->setValue(0);
    }
    // Only success writes "Written as:"; a failure leaves the line empty, as encode cleared it.
    if (outcome.succeeded()) {
        lblUsed_->setText(uiText("Written as: " + WrittenFormatText(outcome.written)));
    }
    ShowEncodeOutcome(dialogs_, outcome);
    // A finished WMA encoding closes and resets the dialog unless it was cancelled; other formats
    // leave it open with their progress shown.
    if (wma && status != static_cast<int>(EncodeStatus::Cancelled)) closeToNew();
}

}  // namespace tarvo
