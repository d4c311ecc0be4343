#include "settings/optionsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "settings/fonts.h"

namespace tarvo {
namespace {

constexpr const char* kTitle = "Tarvo";
constexpr qint64 kStopAfterStartSecs = 5 * 60;
constexpr int kClockIntervalMs = 1000;
constexpr int kDialogFontPoints = 9;
const QColor kBackground(239, 235, 222);

constexpr std::int32_t kRates[] = {48000, 44100, 32000, 24000, 22050,
                                   16000, 12000, 11025, 8000,  6000};

const char* const kSourceItems[] = {"ANALOG",     "UNDEFINED",  "COMPACTDISC", "LINE",
                                    "MICROPHONE", "WAVEOUT",    "AUXILIARY",   "PCSPEAKER",
                                    "DIGITAL",    "SYNTHESIZER"};

template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

QGroupBox* group(const char* name, const char* caption, QWidget* parent) {
    return named(new QGroupBox(caption, parent), name);
}

QRadioButton* option(const char* name, const QString& caption, QWidget* parent) {
    return named(new QRadioButton(caption, parent), name);
}

// Enter never presses one of the dialog's buttons by itself.
QPushButton* button(const char* name, const char* caption, QWidget* parent) {
    auto* b = named(new QPushButton(caption, parent), name);
    b->setAutoDefault(false);
    return b;
}

QLabel* label(const char* name, const char* caption, QWidget* parent) {
    return named(new QLabel(caption, parent), name);
}

void keepPlaceWhenHidden(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

}  // namespace

OptionsDialog::OptionsDialog(const OptionsDialogServices& services,
                             OptionsDialogCallbacks callbacks, QWidget* parent)
    : QDialog(parent), services_(services), callbacks_(std::move(callbacks)) {
    setObjectName("frmOptions");
    setWindowTitle("Options");
    setFont(QFont(kLayoutFontName, kDialogFontPoints));
    buildLayout();
    connectHandlers();
    timClock_.setObjectName("timClock");
    timClock_.setInterval(kClockIntervalMs);
    connect(&timClock_, &QTimer::timeout, this, &OptionsDialog::tickClock);
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::buildLayout() {
    auto* root = new QVBoxLayout(this);

    xpWTab_ = named(new QTabBar(this), "xpWTab");
    for (const char* text : {"General", "Recording", "Automatic", "Update"}) xpWTab_->addTab(text);
    xpWTab_->setUsesScrollButtons(false);
    xpWTab_->setExpanding(false);
    xpWTab_->setDrawBase(true);
    root->addWidget(xpWTab_);

    pages_ = named(new QStackedWidget(this), "pages");
    pic_[0] = buildGeneralPage();
    pic_[1] = buildRecordingPage();
    pic_[2] = buildAutomaticPage();
    pic_[3] = buildUpdatePage();
    for (int i = 0; i < 4; ++i) {
        pic_[i]->setObjectName(QString("Pic%1").arg(i));
        pages_->addWidget(pic_[i]);
    }
    keepPlaceWhenHidden(pages_);
    root->addWidget(pages_, 1);

    auto* bottom = new QHBoxLayout;
    lblVer_ = label("lblVer", "", this);
    cmdMidi_ = button("cmdMidi", "Open MIDI", this);
    cmdClose_ = button("cmdClose", "Close", this);
    bottom->addWidget(lblVer_);
    bottom->addStretch(1);
    bottom->addWidget(cmdMidi_);
    bottom->addWidget(cmdClose_);
    root->addLayout(bottom);
}

QWidget* OptionsDialog::buildGeneralPage() {
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* freOption = group("freOption", "Options", page);
    pageLayout->addWidget(freOption);
    auto* grid = new QGridLayout(freOption);

    auto* interfaceColumn = new QVBoxLayout;
    chkVerdana_ = named(new QCheckBox("  Default Font", freOption), "chkVerdana");
    cmbFonts_ = named(new QComboBox(freOption), "cmbFonts");
    cmbFonts_->setEditable(true);
    cmbFonts_->setInsertPolicy(QComboBox::NoInsert);
    cmbFonts_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbFonts_->setMinimumContentsLength(16);
    fileLanguage_ = named(new QListWidget(freOption), "fileLanguage");
    fileLanguage_->setMinimumHeight(96);
    interfaceColumn->addWidget(chkVerdana_);
    interfaceColumn->addWidget(cmbFonts_);
    interfaceColumn->addWidget(fileLanguage_, 1);
    grid->addLayout(interfaceColumn, 0, 0);

    auto* systemColumn = new QVBoxLayout;
    auto* fraStart = group("fraStart", "", freOption);
    auto* startLayout = new QVBoxLayout(fraStart);
    optStart_ = option("Optstart", "Start the Windows to circulate automatically", fraStart);
    startLayout->addWidget(optStart_);
    systemColumn->addWidget(fraStart);
    cmdReg_ = button("cmdReg", "Register all connection documents ", freOption);
    systemColumn->addWidget(cmdReg_);

    auto* fraRec = group("fraRec", "", freOption);
    auto* recLayout = new QGridLayout(fraRec);
    auto* cmdImgRec = named(new QToolButton(fraRec), "cmdImgRec");
    cmdImgRec->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
    cmdImgRec->setAutoRaise(true);
    auto* cmdRec = button("cmdRec", "Please Select RecVolume", fraRec);
    auto* hsRecVolume = named(new QScrollBar(Qt::Horizontal, fraRec), "HSRecVolume");
    hsRecVolume->setRange(0, 100);
    hsRecVolume->setValue(0);
    hsRecVolume->setSingleStep(1);
    hsRecVolume->setPageStep(1);
    recLayout->addWidget(cmdImgRec, 0, 0, 2, 1);
    recLayout->addWidget(cmdRec, 0, 1);
    recLayout->addWidget(hsRecVolume, 1, 1);
    systemColumn->addWidget(fraRec);
    systemColumn->addStretch(1);
    grid->addLayout(systemColumn, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    cboDevMode_ = named(new QComboBox(page), "cboDevMode");
    cboDevMode_->addItems({"WaveIn", "WaveOut", "MidiIn", "MidiOut", "Mixer"});
    cboDevMode_->hide();
    cboDev_ = named(new QComboBox(page), "cboDev");
    cboDev_->hide();
    munRec_ = named(new QMenu("Menu", this), "munRec");
    for (const char* item : kSourceItems) munRec_->addAction(item)->setObjectName(item);
    return page;
}

QWidget* OptionsDialog::buildRecordingPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);

    auto* frame1 = group("Frame1", "Recording Constitution", page);
    auto* presets = new QVBoxLayout(frame1);
    optWave_ = option("optWave", "Wave file", frame1);
    optEnc_ = option("optEnc", "MP3 WMA OGG APE file", frame1);
    presets->addWidget(optWave_);
    presets->addWidget(optEnc_);
    grid->addWidget(frame1, 0, 0);

    frame2_ = group("Frame2", "Sample rate", page);
    auto* rates = new QGridLayout(frame2_);
    int index = 0;
    for (std::int32_t rate : kRates) {
        const QString name = QString("optRate%1").arg(rate);
        auto* rateOption = new QRadioButton(QString("%1KHz").arg(rate), frame2_);
        rateOption->setObjectName(name);
        rates->addWidget(rateOption, index % 5, index / 5);
        rateOptions_.emplace_back(rate, rateOption);
        ++index;
    }
    grid->addWidget(frame2_, 1, 0, 2, 1);

    frame3_ = group("Frame3", "Channels", page);
    auto* channels = new QVBoxLayout(frame3_);
    optMono_ = option("optMono", "Mono", frame3_);
    optStereo_ = option("optStereo", "Stereo", frame3_);
    channels->addWidget(optMono_);
    channels->addWidget(optStereo_);
    grid->addWidget(frame3_, 0, 1);

    frame4_ = group("Frame4", "Resolution", page);
    auto* bits = new QVBoxLayout(frame4_);
    opt8bits_ = option("opt8bits", "8bits", frame4_);
    opt16bits_ = option("opt16bits", "16bits", frame4_);
    bits->addWidget(opt8bits_);
    bits->addWidget(opt16bits_);
    grid->addWidget(frame4_, 1, 1);
    grid->setRowStretch(2, 1);

    optWave_->setChecked(true);
    for (const auto& [rate, rateOption] : rateOptions_)
        if (rate == 22050) rateOption->setChecked(true);
    optStereo_->setChecked(true);
    opt8bits_->setChecked(true);
    return page;
}

QWidget* OptionsDialog::buildAutomaticPage() {
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* frame5 = group("Frame5", "Auto Recording", page);
    pageLayout->addWidget(frame5);
    auto* grid = new QGridLayout(frame5);

    optRecordImmediate_ = option("optRecordImmediate", "Manual recording", frame5);
    optRecordProgrammed_ = option("optRecordProgrammed", "Automatic Recording", frame5);
    grid->addWidget(optRecordImmediate_, 0, 0);
    grid->addWidget(optRecordProgrammed_, 0, 1);

    frmTimes_ = group("frmTimes", "Enter times", frame5);
    auto* times = new QVBoxLayout(frmTimes_);
    auto* cmdStartTime = button("cmdStartTime", "Start time", frmTimes_);
    auto* cmdStopTime = button("cmdStopTime", "Stop time", frmTimes_);
    times->addWidget(cmdStartTime);
    times->addWidget(cmdStopTime);
    times->addStretch(1);
    grid->addWidget(frmTimes_, 1, 0);

    frmManualAuto_ = group("frmManualAuto", "Saving file", frame5);
    auto* saving = new QVBoxLayout(frmManualAuto_);
    optAuto_ = option("Optauto", "Automatic", frmManualAuto_);
    optManual_ = option("OptManual", "Manual", frmManualAuto_);
    auto* cmdFileName = button("cmdFileName", "Enter Filename", frmManualAuto_);
    saving->addWidget(optAuto_);
    saving->addWidget(optManual_);
    saving->addWidget(cmdFileName);
    grid->addWidget(frmManualAuto_, 1, 1);

    frmInfo_ = group("frmInfo", "Infomation", frame5);
    auto* info = new QVBoxLayout(frmInfo_);
    lblTimes_ = label("lblTimes", "", frmInfo_);
    lblTimes_->setTextFormat(Qt::PlainText);
    lblTimes_->setMinimumHeight(2 * lblTimes_->fontMetrics().lineSpacing());
    info->addWidget(lblTimes_);
    grid->addWidget(frmInfo_, 2, 0);

    auto* frame6 = group("Frame6", "Now Times", frame5);
    auto* now = new QVBoxLayout(frame6);
    lbltime_ = label("Lbltime", "", frame6);
    lbltime_->setTextFormat(Qt::PlainText);
    now->addWidget(lbltime_);
    grid->addWidget(frame6, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    pageLayout->addStretch(1);

    for (QWidget* frame : {static_cast<QWidget*>(frmTimes_), static_cast<QWidget*>(frmManualAuto_),
                           static_cast<QWidget*>(frmInfo_)})
        keepPlaceWhenHidden(frame);
    optRecordImmediate_->setChecked(true);
    optAuto_->setChecked(true);
    connect(cmdStartTime, &QPushButton::clicked, this, &OptionsDialog::startTimeEntry);
    connect(cmdStopTime, &QPushButton::clicked, this, &OptionsDialog::stopTimeEntry);
    connect(cmdFileName, &QPushButton::clicked, this, &OptionsDialog::fileNameEntry);
    return page;
}

QWidget* OptionsDialog::buildUpdatePage() {
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    auto* xpFrame3 = group("xpFrame3", "Update Tarvo", page);
    pageLayout->addWidget(xpFrame3);
    auto* grid = new QGridLayout(xpFrame3);

    auto* cmdCheck = button("cmdCheck", "Check The Edition", xpFrame3);
    auto* label4 = label("Label4", "View Version:", xpFrame3);
    auto* txtCheck = named(new QPlainTextEdit(xpFrame3), "txtCheck");
    txtCheck->setReadOnly(true);
    txtCheck->setMaximumHeight(5 * txtCheck->fontMetrics().lineSpacing());
    auto* cmdUpdate = button("cmdUpdate", "Update Tarvo", xpFrame3);
    auto* label2 = label("Label2", "Appearance:", xpFrame3);
    auto* lblProgressInfo = label("lblProgressInfo", "", xpFrame3);
    lblProgressInfo->setAutoFillBackground(true);
    QPalette white = lblProgressInfo->palette();
    white.setColor(QPalette::Window, Qt::white);
    lblProgressInfo->setPalette(white);
    lblProgressInfo->setFrameShape(QFrame::StyledPanel);
    lblProgressInfo->setMinimumHeight(lblProgressInfo->fontMetrics().lineSpacing() + 6);
    auto* label5 = label("Label5", "Update the degree of progress:", xpFrame3);
    auto* xpPb = named(new QProgressBar(xpFrame3), "XpPb");
    xpPb->setRange(0, 100);
    xpPb->setValue(0);

    grid->addWidget(cmdCheck, 0, 0);
    grid->addWidget(label4, 1, 0);
    grid->addWidget(txtCheck, 2, 0, 1, 2);
    grid->addWidget(cmdUpdate, 3, 0);
    grid->addWidget(label2, 4, 0);
    grid->addWidget(lblProgressInfo, 5, 0, 1, 2);
    grid->addWidget(label5, 6, 0);
    grid->addWidget(xpPb, 7, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    pageLayout->addStretch(1);
    return page;
}

void OptionsDialog::connectHandlers() {
    connect(xpWTab_, &QTabBar::currentChanged, this, &OptionsDialog::selectTab);
    connect(cmdClose_, &QPushButton::clicked, this, &QDialog::close);
    connect(cmdMidi_, &QPushButton::clicked, this, &OptionsDialog::chooseMidiFile);

    connect(cmbFonts_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (callbacks_.fontBoxChanged) callbacks_.fontBoxChanged(text.toStdString());
    });
    connect(chkVerdana_, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked) cmbFonts_->setEditText(kLayoutFontName);
    });
    connect(fileLanguage_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (item && callbacks_.languageChosen)
            callbacks_.languageChosen(item->text().toStdString());
    });
    connect(cmdReg_, &QPushButton::clicked, this,
            [this] { services_.registrations.registerFileAssociation(); });
    connect(optStart_, &QRadioButton::clicked, this,
            [this] { services_.registrations.registerStartWithSession(); });

    auto onSelected = [this](QRadioButton* choice, std::function<void()> handler) {
        connect(choice, &QRadioButton::toggled, this, [handler = std::move(handler)](bool on) {
            if (on) handler();
        });
    };
    for (const auto& [rate, rateOption] : rateOptions_)
        onSelected(rateOption, [this, rate = rate] { services_.values.SampleRate = rate; });
    onSelected(optMono_, [this] { services_.values.ChannelCount = 1; });
    onSelected(optStereo_, [this] { services_.values.ChannelCount = 2; });
    onSelected(opt8bits_, [this] { services_.values.BitsPerSample = 8; });
    onSelected(opt16bits_, [this] { services_.values.BitsPerSample = 16; });
    onSelected(optWave_, [this] { wavePreset(); });
    onSelected(optEnc_, [this] { compressedPreset(); });
    onSelected(optRecordImmediate_, [this] { immediateMode(); });
    onSelected(optRecordProgrammed_, [this] { programmedMode(); });
    onSelected(optAuto_, [this] { services_.values.AutoSave = true; });
    onSelected(optManual_, [this] { services_.values.AutoSave = false; });
}

void OptionsDialog::load() {
    cboDevMode_->setCurrentIndex(4);
    selectRate(services_.values.SampleRate);
    if (services_.values.ChannelCount == 1) optMono_->setChecked(true);
    if (services_.values.ChannelCount == 2) optStereo_->setChecked(true);
    if (services_.values.BitsPerSample == 8) opt8bits_->setChecked(true);
    if (services_.values.BitsPerSample == 16) opt16bits_->setChecked(true);
    if (services_.values.RecordImmediately)
        optRecordImmediate_->setChecked(true);
    else
        optRecordProgrammed_->setChecked(true);
    if (services_.values.AutoSave)
        optAuto_->setChecked(true);
    else
        optManual_->setChecked(true);
    hidePages();
    {
        const QSignalBlocker block(cmbFonts_);
        cmbFonts_->clear();
        for (const std::string& name : everySecondFont(services_.dialogs.installedFonts()))
            cmbFonts_->addItem(QString::fromStdString(name));
        cmbFonts_->setCurrentIndex(-1);
        cmbFonts_->setEditText(QString());
    }
    const std::string& chosen = services_.values.FontName;
    cmbFonts_->setEditText(chosen.empty() ? font().family() : QString::fromStdString(chosen));
    lblVer_->setText(QStringLiteral("Version: " TARVO_VERSION));
    showPage(0);
    setProgrammedFramesVisible(false);
    QPalette background = palette();
    background.setColor(QPalette::Window, kBackground);
    setPalette(background);
    setAutoFillBackground(true);
    tickClock();
    timClock_.start();
}

std::string OptionsDialog::fontBoxText() const {
    return cmbFonts_->currentText().toStdString();
}

void OptionsDialog::setFontBoxText(const std::string& text) {
    cmbFonts_->setEditText(QString::fromStdString(text));
}

void OptionsDialog::setLanguageFiles(const std::vector<std::string>& names) {
    fileLanguage_->clear();
    for (const std::string& name : names) fileLanguage_->addItem(QString::fromStdString(name));
}

void OptionsDialog::selectImmediateRecording() {
    optRecordImmediate_->setChecked(true);
}

void OptionsDialog::selectProgrammedRecording() {
    optRecordProgrammed_->setChecked(true);
}

bool OptionsDialog::immediateRecordingSelected() const {
    return optRecordImmediate_->isChecked();
}

std::string OptionsDialog::timesLabel() const {
    return timesText_;
}

void OptionsDialog::setTimesLabel(const std::string& text) {
    timesText_ = text;
    lblTimes_->setText(QString::fromStdString(text).replace("\r\n", "\n"));
}

void OptionsDialog::hideTimesLabel() {
    lblTimes_->hide();
}

QWidget* OptionsDialog::page(int index) const {
    return index >= 0 && index < 4 ? pic_[index] : nullptr;
}

void OptionsDialog::selectTab(int tabIndex) {
    hidePages();
    showPage(tabIndex);
}

void OptionsDialog::hidePages() {
    pages_->hide();
}

void OptionsDialog::showPage(int index) {
    if (index < 0 || index >= 4) return;
    pages_->setCurrentIndex(index);
    pages_->show();
    const QSignalBlocker block(xpWTab_);
    xpWTab_->setCurrentIndex(index);
}

void OptionsDialog::wavePreset() {
    for (QGroupBox* frame : {frame2_, frame3_, frame4_}) frame->setEnabled(true);
    selectRate(22050);
    optStereo_->setChecked(true);
    opt8bits_->setChecked(true);
}

void OptionsDialog::compressedPreset() {
    for (QGroupBox* frame : {frame2_, frame3_, frame4_}) frame->setEnabled(false);
    selectRate(44100);
    optStereo_->setChecked(true);
    opt16bits_->setChecked(true);
}

void OptionsDialog::immediateMode() {
    services_.values.RecordImmediately = true;
    setProgrammedFramesVisible(false);
    if (callbacks_.setRecordEnabled) callbacks_.setRecordEnabled(true);
}

void OptionsDialog::programmedMode() {
    services_.values.RecordImmediately = false;
    setProgrammedFramesVisible(true);
    lblTimes_->show();
    if (callbacks_.setRecordEnabled) callbacks_.setRecordEnabled(false);
    const QDateTime now = services_.clock.now();
    if (services_.values.StartTime < now) {
        setProgrammedTimesFrom(now, services_.values);
    }
}

void OptionsDialog::setProgrammedFramesVisible(bool visible) {
    frmManualAuto_->setVisible(visible);
    frmTimes_->setVisible(visible);
    frmInfo_->setVisible(visible);
}

void OptionsDialog::selectRate(std::int32_t rate) {
    for (const auto& [optionRate, rateOption] : rateOptions_)
        if (optionRate == rate) rateOption->setChecked(true);
}

void OptionsDialog::message(const char* text) {
    services_.dialogs.messageBox(text, platform::MB_OK, kTitle);
}

void OptionsDialog::startTimeEntry() {
    SharedValues& values = services_.values;
    const std::string answer =
        services_.dialogs.inputBox("Enter start time recording,For example:<2005-05-08  22:39:12>",
                                   "Start time", services_.dates.format(values.StartTime));
    if (answer.empty()) return;
    const std::optional<QDateTime> when = services_.dates.parse(answer);
    if (!when) {
        message("The date/time you entered was not valid!");
        return;
    }
    const QDateTime now = services_.clock.now();
    if (*when < now) {
        message("Recording events in the past is not possible...");
        values.StartTime = now.addSecs(kProgrammedOffsetSecs);
    } else {
        values.StartTime = *when;
    }
    if (values.StopTime < values.StartTime)
        values.StopTime = values.StartTime.addSecs(kProgrammedOffsetSecs);
}

void OptionsDialog::stopTimeEntry() {
    SharedValues& values = services_.values;
    const std::string answer = services_.dialogs.inputBox(
        "Please enter stop time recording,For example:<2005-05-08  22:39:12>", "Stop time",
        services_.dates.format(values.StopTime));
    if (answer.empty()) return;
    const std::optional<QDateTime> when = services_.dates.parse(answer);
    if (!when) {
        message("The time you entered was not valid!");
        return;
    }
    if (*when < values.StartTime) {
        message("The stop time has to be later then the start time!");
        values.StopTime = values.StartTime.addSecs(kStopAfterStartSecs);
    } else {
        values.StopTime = *when;
    }
}

void OptionsDialog::fileNameEntry() {
    services_.values.AutoSaveFileName = services_.dialogs.inputBox(
        "Filename: ", "Filename for automatic saving", services_.values.AutoSaveFileName);
}

void OptionsDialog::chooseMidiFile() {
    platform::FileDialogRequest request;
    request.filter = "Midi file (*.mid)|*.mid";
    request.filterIndex = 1;
    request.defaultExt = "Midi";
    request.flags = platform::OFN_FILEMUSTEXIST;
    const std::optional<std::string> chosen = services_.dialogs.openFile(request);
    if (!chosen) return;
    services_.values.MidiFile = services_.wave.ShortPathOf(*chosen);
}

void OptionsDialog::tickClock() {
    const QTime now = services_.clock.now().time();
    lbltime_->setText(services_.dates.formatTime(now));
}

}  // namespace tarvo
