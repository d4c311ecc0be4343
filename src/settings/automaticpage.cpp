/*
 * Builds the options page for programmed and sound-activated recording and ties its controls
 * straight to the shared values. Each radio button, spin box, check box and the format list writes
 * its field as soon as the user changes it. The start, stop and file-name buttons ask for text
 * through the dialog service and check it. load and showTrigger copy the shared values back into
 * the controls. The session drives the page through the select, times-label and hide methods, and
 * the Record button is enabled or disabled through a callback as the recording mode changes.
 */
#include "settings/automaticpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/uitext.h"
#include "settings/saveformat.h"
#include "widgets/formbuilder.h"

namespace tarvo {
namespace {

constexpr const char* kTitle = "Tarvo";
// Five minutes: the stop time set when an entered stop precedes the start.
constexpr qint64 kStopAfterStartSecs = 5 * 60;

// With keyboard tracking off a spin box emits valueChanged only once an edit is finished, not for
// each keystroke, so half-typed numbers never reach the shared values.
QDoubleSpinBox* secondsBox(const char* name, double low, double high, int decimals,
                           QWidget* parent) {
    auto* box = form::named(new QDoubleSpinBox(parent), name);
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setKeyboardTracking(false);
    return box;
}

}  // namespace

AutomaticPage::AutomaticPage(const OptionsDialogServices& services,
                             OptionsDialogCallbacks callbacks, QWidget* parent)
    : QWidget(parent), services_(services), callbacks_(std::move(callbacks)) {
    auto* pageLayout = new QVBoxLayout(this);
    auto* frame5 = form::group("Frame5", "Auto Recording", this);
    pageLayout->addWidget(frame5);
    auto* grid = new QGridLayout(frame5);

    optRecordImmediate_ = form::option("optRecordImmediate", "Manual recording", frame5);
    optRecordProgrammed_ = form::option("optRecordProgrammed", "Automatic Recording", frame5);
    grid->addWidget(optRecordImmediate_, 0, 0);
    grid->addWidget(optRecordProgrammed_, 0, 1);

    frmTimes_ = form::group("frmTimes", "Enter times", frame5);
    auto* times = new QVBoxLayout(frmTimes_);
    auto* cmdStartTime = form::button("cmdStartTime", "Start time", frmTimes_);
    auto* cmdStopTime = form::button("cmdStopTime", "Stop time", frmTimes_);
    times->addWidget(cmdStartTime);
    times->addWidget(cmdStopTime);
    times->addStretch(1);
    grid->addWidget(frmTimes_, 1, 0);

    frmManualAuto_ = form::group("frmManualAuto", "Saving file", frame5);
    auto* saving = new QVBoxLayout(frmManualAuto_);
    optAuto_ = form::option("Optauto", "Automatic", frmManualAuto_);
    optManual_ = form::option("OptManual", "Manual", frmManualAuto_);
    auto* cmdFileName = form::button("cmdFileName", "Enter Filename", frmManualAuto_);
    saving->addWidget(optAuto_);
    saving->addWidget(optManual_);
    saving->addWidget(cmdFileName);
    auto* formatLabel = form::label("lblAutoFormat", "F&ile format:", frmManualAuto_);
    cboAutoFormat_ = form::list("cboAutoFormat", frmManualAuto_);
    for (const SaveFormat format : SaveFormats()) {
        cboAutoFormat_->addItem(
            QString::fromStdString(SaveFormatName(format) + " (." + SaveExtension(format) + ")"));
    }
    formatLabel->setBuddy(cboAutoFormat_);
    saving->addWidget(formatLabel);
    saving->addWidget(cboAutoFormat_);
    grid->addWidget(frmManualAuto_, 1, 1);

    frmInfo_ = form::group("frmInfo", "Infomation", frame5);
    auto* info = new QVBoxLayout(frmInfo_);
    lblTimes_ = form::label("lblTimes", "", frmInfo_);
    lblTimes_->setTextFormat(Qt::PlainText);
    // Two lines are reserved so the label keeps its room while it is empty.
    lblTimes_->setMinimumHeight(2 * lblTimes_->fontMetrics().lineSpacing());
    info->addWidget(lblTimes_);
    grid->addWidget(frmInfo_, 2, 0);

    auto* frame6 = form::group("Frame6", "Now Times", frame5);
    auto* now = new QVBoxLayout(frame6);
    lbltime_ = form::label("Lbltime", "", frame6);
    lbltime_->setTextFormat(Qt::PlainText);
    now->addWidget(lbltime_);
    grid->addWidget(frame6, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto* frmSound = form::group("frmSound", "Start on sound", this);
    auto* sound = new QFormLayout(frmSound);
    sound->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    chkStartOnSound_ = form::named(
        new QCheckBox("&Wait for sound before recording", frmSound), "chkStartOnSound");
    sound->addRow(chkStartOnSound_);
    spnThreshold_ = secondsBox("spnThreshold", kLowestThresholdDbfs, 0, 1, frmSound);
    spnThreshold_->setSuffix(" dBFS");
    sound->addRow(form::label("lblThreshold", "T&hreshold:", frmSound), spnThreshold_);
    spnPreRoll_ = secondsBox("spnPreRoll", 0, kMaxPreRollSeconds, 1, frmSound);
    spnPreRoll_->setSuffix(" s");
    sound->addRow(form::label("lblPreRoll", "&Pre-roll:", frmSound), spnPreRoll_);
    spnSilence_ = secondsBox("spnSilence", 0, kMaxSilenceSeconds, 1, frmSound);
    spnSilence_->setSuffix(" s");
    // At the minimum, 0, the box shows «Off»: no silence time, so takes do not end on their own.
    spnSilence_->setSpecialValueText("Off");
    sound->addRow(form::label("lblSilence", "Stop after si&lence:", frmSound), spnSilence_);
    chkSplit_ = form::named(new QCheckBox("&One file per sound", frmSound), "chkSplit");
    sound->addRow(chkSplit_);
    // setBuddy makes each label's & mnemonic move focus to its field.
    for (QWidget* field : {static_cast<QWidget*>(spnThreshold_), static_cast<QWidget*>(spnPreRoll_),
                           static_cast<QWidget*>(spnSilence_)})
        static_cast<QLabel*>(sound->labelForField(field))->setBuddy(field);
    pageLayout->addWidget(frmSound);
    pageLayout->addStretch(1);

    for (QWidget* frame : {static_cast<QWidget*>(frmTimes_), static_cast<QWidget*>(frmManualAuto_),
                           static_cast<QWidget*>(frmInfo_)})
        form::keepPlaceWhenHidden(frame);
    // These defaults are set before any handler is connected, so they write nothing to the shared
    // values and call no callback.
    optRecordImmediate_->setChecked(true);
    optAuto_->setChecked(true);

    connect(cmdStartTime, &QPushButton::clicked, this, &AutomaticPage::startTimeEntry);
    connect(cmdStopTime, &QPushButton::clicked, this, &AutomaticPage::stopTimeEntry);
    connect(cmdFileName, &QPushButton::clicked, this, &AutomaticPage::fileNameEntry);
    form::onSelected(optRecordImmediate_, this, [this] { immediateMode(); });
    form::onSelected(optRecordProgrammed_, this, [this] { programmedMode(); });
    form::onSelected(optAuto_, this, [this] { services_.values.AutoSave = true; });
    form::onSelected(optManual_, this, [this] { services_.values.AutoSave = false; });
    // The lambdas hold a reference to the shared trigger, so every change goes straight into
    // SharedValues with no apply step.
    SoundTrigger& trigger = services_.values.Trigger;
    connect(chkStartOnSound_, &QCheckBox::toggled, this, [this, &trigger](bool on) {
        trigger.Enabled = on;
        enableTriggerControls();
    });
    connect(spnThreshold_, &QDoubleSpinBox::valueChanged, this,
            [&trigger](double value) { trigger.ThresholdDbfs = value; });
    connect(spnPreRoll_, &QDoubleSpinBox::valueChanged, this,
            [&trigger](double value) { trigger.PreRollSeconds = value; });
    connect(spnSilence_, &QDoubleSpinBox::valueChanged, this, [this, &trigger](double value) {
        trigger.StopAfterSilenceSeconds = value;
        enableTriggerControls();
    });
    connect(chkSplit_, &QCheckBox::toggled, this, [&trigger](bool on) { trigger.Split = on; });
    // Runs once the handlers are connected; showTrigger restores the trigger they rewrite.
    showTrigger();
    // activated fires only on the user's choice, not on load's setCurrentIndex, so loading writes
    // no format back.
    connect(cboAutoFormat_, &QComboBox::activated, this, [this](int index) {
        // An index outside SaveFormats() leaves the format unchanged.
        if (index >= 0 && index < static_cast<int>(SaveFormats().size()))
            services_.values.AutoSaveFormat = SaveFormats()[static_cast<std::size_t>(index)];
    });
}

AutomaticPage::~AutomaticPage() = default;

void AutomaticPage::load() {
    if (services_.values.RecordImmediately)
        optRecordImmediate_->setChecked(true);
    else
        optRecordProgrammed_->setChecked(true);
    if (services_.values.AutoSave)
        optAuto_->setChecked(true);
    else
        optManual_->setChecked(true);
    const auto& formats = SaveFormats();
    const auto chosen = std::find(formats.begin(), formats.end(), services_.values.AutoSaveFormat);
    // A stored format not in the list selects the first entry without changing AutoSaveFormat.
    cboAutoFormat_->setCurrentIndex(
        chosen == formats.end() ? 0 : static_cast<int>(chosen - formats.begin()));
    showTrigger();
}

void AutomaticPage::showTrigger() {
    // Setting the controls writes the same values back.
    const SoundTrigger trigger = services_.values.Trigger;
    chkStartOnSound_->setChecked(trigger.Enabled);
    spnThreshold_->setValue(trigger.ThresholdDbfs);
    spnPreRoll_->setValue(trigger.PreRollSeconds);
    spnSilence_->setValue(trigger.StopAfterSilenceSeconds);
    chkSplit_->setChecked(trigger.Split);
    services_.values.Trigger = trigger;
    enableTriggerControls();
}

void AutomaticPage::enableTriggerControls() {
    const SoundTrigger& trigger = services_.values.Trigger;
    for (QWidget* control : {static_cast<QWidget*>(spnThreshold_),
                             static_cast<QWidget*>(spnPreRoll_), static_cast<QWidget*>(spnSilence_)})
        control->setEnabled(trigger.Enabled);
    // Split needs takes that end on silence: with the trigger on and silence «Off» (0), the box is
    // disabled.
    chkSplit_->setEnabled(trigger.Enabled && trigger.StopAfterSilenceSeconds > 0);
}

void AutomaticPage::selectImmediateRecording() {
    optRecordImmediate_->setChecked(true);
}

void AutomaticPage::selectProgrammedRecording() {
    optRecordProgrammed_->setChecked(true);
}

bool AutomaticPage::immediateRecordingSelected() const {
    return optRecordImmediate_->isChecked();
}

std::string AutomaticPage::timesLabel() const {
    return timesText_;
}

void AutomaticPage::setTimesLabel(const std::string& text) {
    timesText_ = text;
    // The CR LF text is kept unchanged for timesLabel; the label itself gets LF breaks.
    lblTimes_->setText(uiText(text).replace("\r\n", "\n"));
}

void AutomaticPage::hideTimesLabel() {
    // Only programmedMode shows the label again.
    lblTimes_->hide();
}

void AutomaticPage::setProgrammedFramesVisible(bool visible) {
    frmManualAuto_->setVisible(visible);
    frmTimes_->setVisible(visible);
    frmInfo_->setVisible(visible);
}

void AutomaticPage::showClock() {
    // Only the time of day is shown; the date part of the clock is dropped.
    const QTime now = services_.clock.now().time();
    lbltime_->setText(services_.dates.formatTime(now));
}

void AutomaticPage::immediateMode() {
    services_.values.RecordImmediately = true;
    setProgrammedFramesVisible(false);
    // The callback may be unset; Record is then left as it is.
    if (callbacks_.setRecordEnabled) callbacks_.setRecordEnabled(true);
}

void AutomaticPage::programmedMode() {
    services_.values.RecordImmediately = false;
    setProgrammedFramesVisible(true);
    lblTimes_->show();
    if (callbacks_.setRecordEnabled) callbacks_.setRecordEnabled(false);
    const QDateTime now = services_.clock.now();
    // A start time already past is replaced through setProgrammedTimesFrom from the current time.
    if (services_.values.StartTime < now) setProgrammedTimesFrom(now, services_.values);
}

void AutomaticPage::message(const char* text) {
    // Every message of the page is an OK-only box titled with kTitle.
    services_.dialogs.messageBox(text, platform::MB_OK, kTitle);
}

void AutomaticPage::startTimeEntry() {
    SharedValues& values = services_.values;
    const std::string answer =
        services_.dialogs.inputBox("Enter start time recording,For example:<2005-05-08  22:39:12>",
                                   "Start time", services_.dates.format(values.StartTime));
    // An empty answer leaves both times unchanged.
    if (answer.empty()) return;
    const std::optional<QDateTime> when = services_.dates.parse(answer);
    if (!when) {
        message("The date/time you entered was not valid!");
        return;
    }
    const QDateTime now = services_.clock.now();
    if (*when < now) {
        message("Recording events in the past is not possible...");
        // A past start becomes now plus kProgrammedOffsetSecs instead of being refused.
        values.StartTime = now.addSecs(kProgrammedOffsetSecs);
    } else {
        values.StartTime = *when;
    }
    // The stop is pushed after the new start only when it would precede it; equal times are kept.
    if (values.StopTime < values.StartTime)
        values.StopTime = values.StartTime.addSecs(kProgrammedOffsetSecs);
}

void AutomaticPage::stopTimeEntry() {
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
    // A stop equal to the start is accepted; only an earlier one is replaced by the start plus
    // five minutes.
    if (*when < values.StartTime) {
        message("The stop time has to be later then the start time!");
        values.StopTime = values.StartTime.addSecs(kStopAfterStartSecs);
    } else {
        values.StopTime = *when;
    }
}

void AutomaticPage::fileNameEntry() {
    // The answer replaces the stored name as it is, so an empty one makes TakesBaseName fall back
    // to the time-based name.
    services_.values.AutoSaveFileName = services_.dialogs.inputBox(
        "Filename: ", "Filename for automatic saving", services_.values.AutoSaveFileName);
}

}  // namespace tarvo
