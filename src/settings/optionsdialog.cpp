/*
 * Builds the options dialog as a tab bar over a stacked widget of four pages (General, Recording,
 * Automatic, Update) and a bottom row with the version label and the MIDI and Close buttons. The
 * recording-source and update parts come from injected makers, and their load steps are collected
 * for later. load() must run after construction: it loads parts and pages, fills the font box,
 * shows page 0 and starts the one-second clock. Most public methods forward to the general or
 * automatic page. The object names set here are how language captions and fonts find the controls.
 */
#include "settings/optionsdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "settings/automaticpage.h"
#include "settings/fonts.h"
#include "settings/generalpage.h"
#include "settings/recordingpage.h"
#include "widgets/formbuilder.h"

namespace tarvo {
namespace {

// Matches the four tab texts and the four pages put into pic_.
constexpr int kPageCount = 4;
// The clock ticks each second, and each tick lets the automatic page show the time.
constexpr int kClockIntervalMs = 1000;
constexpr int kDialogFontPoints = 9;
const QColor kBackground(239, 235, 222);

// The part's widget (nullptr when there is none); its load step joins `loads`.
QWidget* makePart(const std::function<OptionsDialogPart(QWidget*)>& maker, QWidget* parent,
                  std::vector<std::function<void()>>& loads) {
    // A missing maker gives no widget and no load step.
    if (!maker) return nullptr;
    OptionsDialogPart part = maker(parent);
    // Part load steps run first in load(), before the pages' own loads.
    if (part.load) loads.push_back(std::move(part.load));
    return part.widget;
}

}  // namespace

OptionsDialog::OptionsDialog(const OptionsDialogServices& services,
                             OptionsDialogCallbacks callbacks, const OptionsDialogParts& parts,
                             QWidget* parent)
    : QDialog(parent), services_(services), callbacks_(std::move(callbacks)) {
    // The object name lets a caption line address the dialog itself.
    setObjectName("frmOptions");
    // English title; a caption line or translateWindow may replace it.
    setWindowTitle("Options");
    // Fixes the layout font, whose family keepLayoutFonts later keeps on controls Fonts_load does
    // not list.
    setFont(QFont(kLayoutFontName, kDialogFontPoints));
    buildLayout(parts);
    connect(xpWTab_, &QTabBar::currentChanged, this, &OptionsDialog::selectTab);
    connect(cmdClose_, &QPushButton::clicked, this, &QDialog::close);
    connect(cmdMidi_, &QPushButton::clicked, this, &OptionsDialog::chooseMidiFile);
    timClock_.setObjectName("timClock");
    timClock_.setInterval(kClockIntervalMs);
    connect(&timClock_, &QTimer::timeout, this, &OptionsDialog::tickClock);
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::buildLayout(const OptionsDialogParts& parts) {
    auto* root = new QVBoxLayout(this);

    // The tab texts are English; the language file's tab captions replace them by index.
    xpWTab_ = form::named(new QTabBar(this), "xpWTab");
    for (const char* text : {"General", "Recording", "Automatic", "Update"}) xpWTab_->addTab(text);
    xpWTab_->setUsesScrollButtons(false);
    xpWTab_->setExpanding(false);
    xpWTab_->setDrawBase(true);
    root->addWidget(xpWTab_);

    pages_ = form::named(new QStackedWidget(this), "pages");
    // The recording-source part may be nullptr, and GeneralPage gets it as it is.
    QWidget* recordingSource = makePart(parts.recordingSource, pages_, partLoads_);
    QWidget* update = makePart(parts.update, pages_, partLoads_);
    general_ = new GeneralPage(services_.registrations, callbacks_, recordingSource);
    recording_ = new RecordingPage(services_.values);
    automatic_ = new AutomaticPage(services_, callbacks_);
    pic_[0] = general_;
    pic_[1] = recording_;
    pic_[2] = automatic_;
    // Without an update part, an empty widget fills the fourth page so the tab still has a page.
    pic_[3] = update ? update : new QWidget;
    for (int i = 0; i < kPageCount; ++i) {
        // Names run "Pic0" to "Pic3", in tab order.
        pic_[i]->setObjectName(QString("Pic%1").arg(i));
        pages_->addWidget(pic_[i]);
    }
    form::keepPlaceWhenHidden(pages_);
    root->addWidget(pages_, 1);

    auto* bottom = new QHBoxLayout;
    lblVer_ = form::label("lblVer", "", this);
    cmdMidi_ = form::button("cmdMidi", "Open MIDI", this);
    cmdClose_ = form::button("cmdClose", "Close", this);
    bottom->addWidget(lblVer_);
    bottom->addStretch(1);
    bottom->addWidget(cmdMidi_);
    bottom->addWidget(cmdClose_);
    root->addLayout(bottom);
}

void OptionsDialog::load() {
    for (const auto& partLoad : partLoads_) partLoad();
    general_->load();
    recording_->load();
    automatic_->load();
    hidePages();
    general_->setFontList(everySecondFont(services_.dialogs.installedFonts()));
    const std::string& chosen = services_.values.FontName;
    // With no FontName set, the box shows the dialog's own family, the one set from
    // kLayoutFontName in the constructor.
    general_->setFontBoxText(chosen.empty() ? font().family().toStdString() : chosen);
    // TARVO_VERSION must be a string literal, because it is joined to the literal at compile time.
    lblVer_->setText(QStringLiteral("Version: " TARVO_VERSION));
    showPage(0);
    automatic_->setProgrammedFramesVisible(false);
    QPalette background = palette();
    background.setColor(QPalette::Window, kBackground);
    setPalette(background);
    setAutoFillBackground(true);
    // One tick now shows the clock at once instead of after the first second.
    tickClock();
    timClock_.start();
}

std::string OptionsDialog::fontBoxText() const {
    return general_->fontBoxText();
}

void OptionsDialog::setFontBoxText(const std::string& text) {
    general_->setFontBoxText(text);
}

void OptionsDialog::setLanguageFiles(const std::vector<std::string>& names) {
    general_->setLanguageFiles(names);
}

void OptionsDialog::selectImmediateRecording() {
    automatic_->selectImmediateRecording();
}

void OptionsDialog::selectProgrammedRecording() {
    automatic_->selectProgrammedRecording();
}

bool OptionsDialog::immediateRecordingSelected() const {
    return automatic_->immediateRecordingSelected();
}

std::string OptionsDialog::timesLabel() const {
    return automatic_->timesLabel();
}

void OptionsDialog::setTimesLabel(const std::string& text) {
    automatic_->setTimesLabel(text);
}

void OptionsDialog::hideTimesLabel() {
    automatic_->hideTimesLabel();
}

QWidget* OptionsDialog::page(int index) const {
    // Indices outside 0 to 3 give nullptr.
    return index >= 0 && index < kPageCount ? pic_[index] : nullptr;
}

void OptionsDialog::selectTab(int tabIndex) {
    hidePages();
    showPage(tabIndex);
}

void OptionsDialog::hidePages() {
    pages_->hide();
}

void OptionsDialog::showPage(int index) {
    if (index < 0 || index >= kPageCount) return;
    pages_->setCurrentIndex(index);
    pages_->show();
    // Blocks currentChanged, so setting the index from here does not run selectTab and hide and
    // show the pages again.
    const QSignalBlocker block(xpWTab_);
    xpWTab_->setCurrentIndex(index);
}

void OptionsDialog::startTimeEntry() {
    automatic_->startTimeEntry();
}

void OptionsDialog::stopTimeEntry() {
    automatic_->stopTimeEntry();
}

void OptionsDialog::fileNameEntry() {
    automatic_->fileNameEntry();
}

void OptionsDialog::chooseMidiFile() {
    const std::optional<std::string> chosen = services_.dialogs.openFile(
        platform::fileRequest("Midi file (*.mid)|*.mid", "Midi", platform::OFN_FILEMUSTEXIST));
    // A cancelled dialog gives no value and leaves MidiFile as it was.
    if (!chosen) return;
    // The chosen file is stored in the short form that shortPathOf gives.
    services_.values.MidiFile = services_.shortPathOf(*chosen);
}

void OptionsDialog::tickClock() {
    automatic_->showClock();
}

}  // namespace tarvo
